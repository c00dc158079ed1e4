#pragma once

#include <functional>
#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace ui {
class ActivityIndicatorView;
class Button;
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv {

// A row of the profile list: the profile's name (the base cell's title) with its sharing line
// under it, the check mark of the current profile on the leading side, and on the trailing side
// the spinner of a profile still arriving, the news badge and the button that opens the
// profile's editor. The layout keeps the title between the check mark and whatever shows on
// the trailing side (see layoutSubviews).
class ProfileTableCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ProfileTableCell";
    // Space between the title and the trailing parts, and after the check mark.
    static constexpr double kRightInset = 5;
    static constexpr double kCheckMarkSpace = 7;
    // The badge's height and how far it reaches under the editor button.
    static constexpr double kBadgeHeight = 18;
    static constexpr double kBadgeOverlap = 6;

    using BaseTableCell::BaseTableCell;

    // Registers the class and its layout.
    static void registerLayout();

    const std::shared_ptr<ui::ActivityIndicatorView>& indicator() const { return indicator_; }
    void setIndicator(std::shared_ptr<ui::ActivityIndicatorView> view) { indicator_ = view; }
    const std::shared_ptr<ui::Button>& accessoryButton() const { return accessoryButton_; }
    void setAccessoryButton(std::shared_ptr<ui::Button> button) { accessoryButton_ = button; }
    const std::shared_ptr<ui::Label>& detailLabel() const { return detailLabel_; }
    void setDetailLabel(std::shared_ptr<ui::Label> label) { detailLabel_ = label; }
    const std::shared_ptr<ui::ImageView>& checkMarkView() const { return checkMarkView_; }
    void setCheckMarkView(std::shared_ptr<ui::ImageView> view) { checkMarkView_ = view; }
    const std::shared_ptr<ui::LayoutConstraint>& titleRightContraint() const {
        return titleRightContraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& titleLeftContraint() const {
        return titleLeftContraint_;
    }
    const std::shared_ptr<ui::LayoutConstraint>& titleTopConstraint() const {
        return titleTopConstraint_;
    }
    void setTitleConstraints(std::shared_ptr<ui::LayoutConstraint> right,
                             std::shared_ptr<ui::LayoutConstraint> left,
                             std::shared_ptr<ui::LayoutConstraint> top) {
        titleRightContraint_ = std::move(right);
        titleLeftContraint_ = std::move(left);
        titleTopConstraint_ = std::move(top);
    }

    // Called with the editor button's tag when the button is tapped.
    void setEditorButtonAction(std::function<void(int64_t tag)> action) {
        editorButtonAction_ = std::move(action);
    }

    // Spinner shown and turning, check mark hidden, the title grey.
    void showActivityIndicator();
    // The title white, the spinner stopped and hidden.
    void hideActivityIndicator();
    // Hides the check mark for false, then lays the cell out at once.
    void setShowCheckMark(bool show);

    void awakeFromNib() override;
    void applyTheme() override;
    void layoutSubviews() override;
    bool placesOwnBadge() const override { return true; }

    std::string className() const override { return kClassName; }

private:
    void takeTint();

    std::shared_ptr<ui::ActivityIndicatorView> indicator_;
    std::shared_ptr<ui::Button> accessoryButton_;
    std::shared_ptr<ui::Label> detailLabel_;
    std::shared_ptr<ui::ImageView> checkMarkView_;
    std::shared_ptr<ui::LayoutConstraint> titleRightContraint_;
    std::shared_ptr<ui::LayoutConstraint> titleLeftContraint_;
    std::shared_ptr<ui::LayoutConstraint> titleTopConstraint_;
    std::function<void(int64_t)> editorButtonAction_;
};

}  // namespace orv
