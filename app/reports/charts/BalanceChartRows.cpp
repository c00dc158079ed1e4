#include "app/reports/charts/BalanceChartRows.h"

#include <mutex>

#include "app/reports/charts/BalanceChartBarCell.h"
#include "app/reports/charts/BalanceChartLegendCell.h"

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

BalanceChartRows BalanceChartRows::standIns() {
    return {BalanceChartLegendCell::kClassName, BalanceChartBarCell::kClassName};
}

BalanceChartRows BalanceChartRows::current() {
    std::lock_guard<std::mutex> guard(lock());
    // The copy is made under the lock, so a later setCurrent does not change what the caller
    // holds.
    return registered();
}

void BalanceChartRows::setCurrent(BalanceChartRows rows) {
    std::lock_guard<std::mutex> guard(lock());
    registered() = std::move(rows);
}

}  // namespace orv
