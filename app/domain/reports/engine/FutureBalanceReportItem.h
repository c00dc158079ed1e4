#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Color.h"

namespace orv {

class Balance;
class FutureBalanceValueReportItem;

// One account's series in the balance-series reports: its points in date order and the colours
// every point of it is drawn in. The series owns its points; each point refers back weakly.
class FutureBalanceReportItem {
public:
    FutureBalanceReportItem() = default;
    static std::shared_ptr<FutureBalanceReportItem> create() {
        return std::make_shared<FutureBalanceReportItem>();
    }

    const std::shared_ptr<Balance>& item() const { return item_; }
    void setItem(std::shared_ptr<Balance> account) { item_ = std::move(account); }
    const std::vector<std::shared_ptr<FutureBalanceValueReportItem>>& valueArray() const {
        return valueArray_;
    }
    void setValueArray(std::vector<std::shared_ptr<FutureBalanceValueReportItem>> points) {
        valueArray_ = std::move(points);
    }
    const std::optional<fnd::Color>& color() const { return color_; }
    void setColor(const std::optional<fnd::Color>& color) { color_ = color; }
    const std::optional<fnd::Color>& lightColor() const { return lightColor_; }
    void setLightColor(const std::optional<fnd::Color>& color) { lightColor_ = color; }
    bool isChecked() const { return isChecked_; }
    void setIsChecked(bool checked) { isChecked_ = checked; }

private:
    std::shared_ptr<Balance> item_;
    std::vector<std::shared_ptr<FutureBalanceValueReportItem>> valueArray_;
    std::optional<fnd::Color> color_;
    std::optional<fnd::Color> lightColor_;
    bool isChecked_ = false;
};

using FutureBalanceReportItemPtr = std::shared_ptr<FutureBalanceReportItem>;

}  // namespace orv
