/*
 * Holds the figures of one asset account as plain values beside a shared breakdown object, which
 * is created together with the item, so detail() can be used straight away.
 */
#pragma once

#include <memory>
#include <string>

#include "app/domain/reports/engine/DetailAssetsReportItem.h"
#include "platform/foundation/Geometry.h"

namespace orv {

// One asset account in the asset text report, with its breakdown; renaming it renames the
// breakdown too.
class AssetsReportItem {
public:
    AssetsReportItem() = default;
    static std::shared_ptr<AssetsReportItem> create() {
        return std::make_shared<AssetsReportItem>();
    }

    const std::string& name() const { return name_; }
    // Writes through detail_, so the item must hold a breakdown when it is renamed.
    void setName(const std::string& name) {
        name_ = name;
        detail_->itemName = name;
    }
    double currentValue() const { return currentValue_; }
    void setCurrentValue(double value) { currentValue_ = value; }
    double cashFlow() const { return cashFlow_; }
    void setCashFlow(double value) { cashFlow_ = value; }
    const fnd::Rect& rect() const { return rect_; }
    void setRect(const fnd::Rect& rect) { rect_ = rect; }
    const std::shared_ptr<DetailAssetsReportItem>& detail() const { return detail_; }
    // The name is not carried over: a breakdown set after setName keeps its own itemName until the
    // next setName, so set the detail first.
    void setDetail(std::shared_ptr<DetailAssetsReportItem> detail) { detail_ = std::move(detail); }

private:
    std::string name_;
    double currentValue_ = 0;
    double cashFlow_ = 0;
    fnd::Rect rect_;
    std::shared_ptr<DetailAssetsReportItem> detail_ = std::make_shared<DetailAssetsReportItem>();
};

using AssetsReportItemPtr = std::shared_ptr<AssetsReportItem>;

}  // namespace orv
