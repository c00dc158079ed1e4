/*
 * Keeps the chart's current pair of row layout names behind a mutex and gives bar rows a shared
 * way to colour themselves.
 */
#include "app/kit/charts/BalanceChartRows.h"

#include <mutex>

#include "app/kit/charts/BalanceChartBarCell.h"
#include "app/kit/charts/BalanceChartLegendCell.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

std::mutex& lock() {
    static std::mutex shared;
    return shared;
}

BalanceChartRows& registered() {
    static BalanceChartRows rows = BalanceChartRows::standIns();
    return rows;
}

}  // namespace

void ReportFactRow::setBarColor(const cg::Color& fill) {
    if (auto bar = barView()) {
        bar->setBackgroundColor(fill);
    }
    // Text on a see-through fill is read against what lies behind it, so its colour is left alone.
    if (fill.alpha() < 1) {
        return;
    }
    const cg::Color onBar = cg::readableTextColorOn(fill);
    for (const auto& label : {nameLabel(), sumLabel()}) {
        if (label) {
            label->setTextColor(onBar);
        }
    }
}

BalanceChartRows BalanceChartRows::standIns() {
    return {BalanceChartLegendCell::kClassName, BalanceChartBarCell::kClassName};
}

BalanceChartRows BalanceChartRows::current() {
    std::lock_guard<std::mutex> guard(lock());
    // The copy is made under the lock, so a caller cannot get one name from an old pair and one
    // from a new pair.
    return registered();
}

void BalanceChartRows::setCurrent(BalanceChartRows rows) {
    std::lock_guard<std::mutex> guard(lock());
    registered() = std::move(rows);
}

}  // namespace orv
