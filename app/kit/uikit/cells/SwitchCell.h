#pragma once

#include <functional>
#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Switch.h"

namespace orv {

// A form row of a title and a switch that reports every flip. While a
// change is being applied the screen shows the activity indicator in the
// switch's place; the title always ends before whichever of the two shows.
class SwitchCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "SwitchCell";
    using ReturnHandler = std::function<void(bool on)>;

    using BaseTableCell::BaseTableCell;

    void setReturnHandler(ReturnHandler handler) { returnHandler_ = std::move(handler); }
    // The switch's value-changed action.
    void switchValueChange();

    // Outlets.
    std::shared_ptr<ui::Switch> switchControl() const { return switchControl_.lock(); }
    void setSwitchControl(const std::shared_ptr<ui::Switch>& control);
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator() const {
        return activityIndicator_.lock();
    }
    void setActivityIndicator(const std::shared_ptr<ui::ActivityIndicatorView>& view) {
        activityIndicator_ = view;
    }

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

private:
    ReturnHandler returnHandler_;
    std::weak_ptr<ui::Switch> switchControl_;
    std::weak_ptr<ui::ActivityIndicatorView> activityIndicator_;
};

}  // namespace orv
