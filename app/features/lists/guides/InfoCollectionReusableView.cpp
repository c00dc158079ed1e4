/*
 * Makes a footer whose text is visible only while its grid is being edited. didInit creates the
 * text view with alpha 0, and setEditing fills in the text and switches the alpha.
 */
#include "app/features/lists/guides/InfoCollectionReusableView.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "platform/ui/TextView.h"

namespace orv {

void InfoCollectionReusableView::didInit() {
    ui::CollectionReusableView::didInit();
    // Made by class, without an interface file: the text fills the footer.
    textView_ = ui::create<ui::TextView>(bounds());
    textView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
    textView_->setEditable(false);
    textView_->setBackgroundColor(cg::Color::clear());
    textView_->setAlpha(0);
    addSubview(textView_);
    // Called by hand because no interface file loads this view. It has to come after textView_ is
    // made, or the font step would be skipped.
    awakeFromNib();
}

void InfoCollectionReusableView::awakeFromNib() {
    ui::CollectionReusableView::awakeFromNib();
    if (textView_) {
        textView_->setFont(UIFontOrvane::titleCellFont());
    }
}

void InfoCollectionReusableView::setEditing(bool editing) {
    if (!textView_) {
        return;
    }
    // Text and colour are set on each call, so the view stays empty until the first one.
    textView_->setText(localizedText("SubCategoryInfoText"));
    textView_->setTextColor(UIColorOrvane::budgetLightTextColor());
    textView_->setAlpha(editing ? 1 : 0);
}

}  // namespace orv
