/*
 * Forwards a point's colour accessors to the series it is linked to, so a colour set through one
 * point shows in every other point of that series.
 */
#include "app/domain/reports/engine/FutureBalanceValueReportItem.h"

#include "app/domain/reports/engine/FutureBalanceReportItem.h"

namespace orv {

std::optional<fnd::Color> FutureBalanceValueReportItem::color() const {
    // The locked pointer keeps the series alive until its colour has been copied into the returned
    // optional.
    auto series = balanceReportItem_.lock();
    return series ? series->color() : std::nullopt;
}

void FutureBalanceValueReportItem::setColor(const std::optional<fnd::Color>& color) {
    if (auto series = balanceReportItem_.lock()) {
        series->setColor(color);
    }
}

std::optional<fnd::Color> FutureBalanceValueReportItem::lightColor() const {
    auto series = balanceReportItem_.lock();
    return series ? series->lightColor() : std::nullopt;
}

void FutureBalanceValueReportItem::setLightColor(const std::optional<fnd::Color>& color) {
    if (auto series = balanceReportItem_.lock()) {
        series->setLightColor(color);
    }
}

}  // namespace orv
