/*
 * Shows one centred hint label whose text, colour and alpha are set again on each call of
 * setEditing, while the label itself is made once in didInit.
 */
#include "app/features/budget/grid/CategoryGridInfoFooter.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/Label.h"

namespace orv {

void CategoryGridInfoFooter::didInit() {
    ui::CollectionReusableView::didInit();
    label_ = ui::create<ui::Label>();
    label_->setNumberOfLines(0);
    label_->setTextAlignment(fnd::TextAlignment::Center);
    label_->setFont(UIFontOrvane::categoryCellFont());
    addSubview(label_);
    // Comes last because it writes to label_, which has to exist by then.
    setEditing(false);
}

void CategoryGridInfoFooter::setEditing(bool editing) {
    editing_ = editing;
    label_->setText(InterfaceLanguage::localizedString("SubCategoryInfoText"));
    label_->setTextColor(UIColorOrvane::budgetLightTextColor());
    label_->setAlpha(editing ? 1 : 0);
}

void CategoryGridInfoFooter::layoutSubviews() {
    ui::CollectionReusableView::layoutSubviews();
    const fnd::Rect b = bounds();
    // Keeps the width from going negative: 20 points wide gives 20 - 32 = -12, so 0 is used.
    label_->setFrame(fnd::Rect(16, 0, std::max(0.0, b.size.width - 32), b.size.height));
}

}  // namespace orv
