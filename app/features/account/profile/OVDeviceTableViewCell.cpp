/*
 * Builds, fills and lays out a device row in code. The registered layout creates the subviews and
 * hands them to the cell, awakeFromNib gives them fonts, colours and the tap action, and
 * configureForDeviceViewModel copies a view model into them. Which labels are visible then decides
 * the frames in layoutSubviews, so a change of content has to ask for a new layout.
 */
#include "app/features/account/profile/OVDeviceTableViewCell.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Layouts.h"

namespace orv {

void OVDeviceTableViewCell::registerLayout() {
    ui::Layouts::add(kClassName, [](ui::LayoutContext& context) {
        auto cell = context.make<OVDeviceTableViewCell>();
        cell->setFrame({0, 0, 320, 50});
        auto& content = *cell->contentView();
        auto name = context.make<ui::Label>();
        auto detail = context.make<ui::Label>();
        auto button = context.make<ui::Button>(fnd::Rect(0, 0, kButtonSide, kButtonSide));
        content.addSubview(name);
        content.addSubview(detail);
        content.addSubview(button);
        // The content view owns the subviews and the cell refers to them weakly, which is why the
        // other methods lock each one before use.
        cell->nameLabel = name;
        cell->detailLabel = detail;
        cell->deleteButton = button;
        return ui::Layouts::TopLevelObjects{cell};
    });
}

void OVDeviceTableViewCell::awakeFromNib() {
    BaseTableCell::awakeFromNib();
    if (auto name = nameLabel.lock()) {
        name->setFont(UIFontOrvane::titleCellFont());
        name->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    }
    if (auto detail = detailLabel.lock()) {
        detail->setFont(UIFontOrvane::detailCellFont());
        detail->setTextColor(UIColorOrvane::budgetLightTextColor());
    }
    if (auto button = deleteButton.lock()) {
        if (auto image = cg::Image::imageNamed("remove-icon"))
            button->setImage(image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate), ui::ControlStates::Normal);
        else
            button->setTitle(std::string("\u2212"), ui::ControlStates::Normal);
        button->setTintColor(UIColorOrvane::tintColor());
        button->setTitleColor(UIColorOrvane::tintColor(), ui::ControlStates::Normal);
        // The button belongs to the cell and keeps this action, so a strong capture would form a
        // cycle and neither would be freed. The handler is looked up at the tap, so it may be set
        // or replaced after the cell wakes.
        std::weak_ptr<OVDeviceTableViewCell> weak = self<OVDeviceTableViewCell>();
        button->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            auto cell = weak.lock();
            if (cell && cell->buttonClickHandler_) cell->buttonClickHandler_();
        });
    }
}

void OVDeviceTableViewCell::configureForDeviceViewModel(const OVDeviceCellViewModel& viewModel) {
    if (auto name = nameLabel.lock()) name->setText(viewModel.name());
    if (auto detail = detailLabel.lock()) {
        detail->setHidden(viewModel.detailString().empty());
        detail->setText(viewModel.detailString());
    }
    if (auto button = deleteButton.lock()) button->setHidden(!viewModel.canDelete());
    // A row that gains or loses its detail needs different frames for the name.
    setNeedsLayout();
}

void OVDeviceTableViewCell::layoutSubviews() {
    BaseTableCell::layoutSubviews();
    const fnd::Rect bounds = contentView()->bounds();
    const double leading = 15;
    // For a width of 320 this is 320 - 15 - 30 - 8 = 267, so the labels are 252 wide and the
    // button starts at 275. The button's space is kept even when it is hidden, so names end at the
    // same place in all rows.
    const double right = bounds.size.width - leading - kButtonSide - 8;
    auto detail = detailLabel.lock();
    const bool withDetail = detail && !detail->isHidden();
    // The table's label look reaches the row as it joins a window; the row keeps its own colours.
    if (auto name = nameLabel.lock()) name->setTextColor(UIColorOrvane::tintColor().value_or(cg::Color::black()));
    if (detail) detail->setTextColor(UIColorOrvane::budgetLightTextColor());
    // With a detail the name takes 5 to 27 and the detail 27 to 45; without one the name fills the
    // height. The lower bound of zero keeps a very narrow row from getting a negative width.
    if (auto name = nameLabel.lock())
        name->setFrame(fnd::Rect(leading, withDetail ? 5 : 0, std::max(0.0, right - leading), withDetail ? 22 : bounds.size.height));
    if (withDetail) detail->setFrame(fnd::Rect(leading, 27, std::max(0.0, right - leading), 18));
    if (auto button = deleteButton.lock())
        button->setFrame(fnd::Rect(bounds.size.width - leading - kButtonSide, (bounds.size.height - kButtonSide) / 2, kButtonSide, kButtonSide));
}

}  // namespace orv
