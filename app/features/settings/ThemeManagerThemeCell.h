#pragma once

#include <memory>
#include <string>

#include "app/kit/uikit/cells/BaseTableCell.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"

namespace orv {

// One theme on the theme screen: its name, the check mark of the current theme and the
// activity indicator that turns while the theme is being switched to. The check mark is a
// template picture, so it takes the theme's tint.
//
// Made from the layout named after the class (ThemeManagerThemeCell::registerLayout).
class ThemeManagerThemeCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ThemeManagerThemeCell";

    using BaseTableCell::BaseTableCell;

    // Registers the class and its layout: a 50-point row, the title 15 points in, the check
    // mark 15 points from the trailing edge and the indicator centred on it.
    static void registerLayout();

    // MARK: outlets
    std::shared_ptr<ui::ImageView> checkmarkView() const { return checkmarkView_; }
    void setCheckmarkView(std::shared_ptr<ui::ImageView> view) { checkmarkView_ = std::move(view); }
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator() const {
        return activityIndicator_;
    }
    void setActivityIndicator(std::shared_ptr<ui::ActivityIndicatorView> indicator) {
        activityIndicator_ = std::move(indicator);
    }

    // The check mark as a template picture; the cell's and the indicator's tint the theme's.
    void initialize();
    // Shows a theme: its name in the tint, the check mark when it is the current theme, the
    // indicator stopped, the custom selection, and the separator under every row of a package
    // but the last.
    void showTheme(const std::string& name, bool current, bool lastOfPackage);

    void awakeFromNib() override;
    void prepareForReuse() override;
    void applyTheme() override;

private:
    std::shared_ptr<ui::ImageView> checkmarkView_;
    std::shared_ptr<ui::ActivityIndicatorView> activityIndicator_;
};

}  // namespace orv
