#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/kit/uikit/cells/BaseTableCell.h"

namespace orv {

class OVButtonCellViewModel;

// A form row holding one button in one of three colour styles, aligned to
// the leading edge, the centre or the trailing edge, optionally pinned to
// the row's top or bottom, which reports taps through buttonTap.
//
// Styles: 0 delete (its title becomes "DeleteShortButtonTitle"), 1 restore,
// 2 and 3 neutral; any other value is only stored. The style is applied
// again when the theme changes.
class ButtonCell : public BaseTableCell {
public:
    static constexpr const char* kClassName = "ButtonCell";
    enum Alignment : int64_t { Leading = 0, Centred = 1, Trailing = 2 };

    using BaseTableCell::BaseTableCell;

    void configureForViewModel(const OVButtonCellViewModel& viewModel);

    int32_t style() const { return style_; }
    void setStyle(int32_t style);
    int64_t aligment() const { return aligment_; }
    void setAligment(int64_t alignment);
    bool bottomVerticallyAlignment() const { return bottomVerticallyAlignment_; }
    void setBottomVerticallyAlignment(bool align);
    bool topVerticallyAlignment() const { return topVerticallyAlignment_; }
    void setTopVerticallyAlignment(bool align);
    void setButtonTap(Handler handler) { buttonTap_ = std::move(handler); }
    // The button's touch action.
    void buttonTap();

    // The width the title needs, with the button's content insets.
    double buttonWidth() const;
    // Widens the button to `width` (never narrows it); screens give several
    // button rows the width of the widest title this way.
    void setButtonWidth(double width);

    // Outlets.
    std::shared_ptr<ui::Button> button() const { return button_.lock(); }
    void setButton(const std::shared_ptr<ui::Button>& button);
    ui::LayoutConstraintPtr buttonWidthConstraint() const { return buttonWidthConstraint_.lock(); }
    void setButtonWidthConstraint(const ui::LayoutConstraintPtr& c) { buttonWidthConstraint_ = c; }

    void awakeFromNib() override;
    void applyTheme() override;
    void updateConstraints() override;

private:
    void applyStyle();
    void alignHorizontally(ui::Button& button, ui::View& superview);
    void pinVertically(ui::Button& button, ui::View& superview, ui::LayoutAttribute edge);

    int32_t style_ = -1;
    int64_t aligment_ = Centred;
    bool bottomVerticallyAlignment_ = false;
    bool topVerticallyAlignment_ = false;
    Handler buttonTap_;
    std::weak_ptr<ui::Button> button_;
    std::weak_ptr<ui::LayoutConstraint> buttonWidthConstraint_;
};

}  // namespace orv
