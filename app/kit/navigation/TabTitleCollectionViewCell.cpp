/*
 * Builds a tab title cell from a centred label and a tinted underline shown as the selected
 * background, and keeps the underline's colour in step with the tint.
 */
#include "app/kit/navigation/TabTitleCollectionViewCell.h"

namespace orv {

void TabTitleCollectionViewCell::didInit() {
    ui::CollectionViewCell::didInit();
    const fnd::Rect area = bounds();
    // The inset is taken from both sides, hence twice from the width.
    label_ = ui::create<ui::Label>(fnd::Rect(area.origin.x + kTextInset, area.origin.y,
                                             area.size.width - 2 * kTextInset, area.size.height));
    label_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    label_->setTextAlignment(fnd::TextAlignment::Center);
    contentView()->addSubview(label_);

    // The selected background is an underline: a clear view holding the tinted bottom strip.
    auto background = ui::create<ui::View>(area);
    background->setBackgroundColor(cg::Color::clear());
    underline_ = ui::create<ui::View>(
        fnd::Rect(0, area.size.height - kUnderlineHeight, area.size.width, kUnderlineHeight));
    // The flexible top margin with a fixed height keeps the strip at the bottom edge when the cell
    // grows.
    underline_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleTopMargin);
    underline_->setBackgroundColor(tintColor());
    background->addSubview(underline_);
    setSelectedBackgroundView(background);
}

void TabTitleCollectionViewCell::tintColorDidChange() {
    ui::CollectionViewCell::tintColorDidChange();
    // Guards against a tint change that arrives before didInit has made the strip.
    if (underline_) {
        underline_->setBackgroundColor(tintColor());
    }
}

}  // namespace orv
