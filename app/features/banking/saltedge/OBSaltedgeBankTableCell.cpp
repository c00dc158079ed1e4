/*
 * Keeps the row in one given colour. applyCustomTintColor stores the colour and paints it at once;
 * a later theme pass lets the base class draw first and then paints the stored colour over it.
 */
#include "app/features/banking/saltedge/OBSaltedgeBankTableCell.h"

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"

namespace orv {

void OBSaltedgeBankTableCell::applyCustomTintColor(const cg::Color& color) {
    customTint_ = color;
    paint(color);
}

void OBSaltedgeBankTableCell::applyTheme() {
    OBBankTableCell::applyTheme();
    // Until a colour is given, the row keeps what the theme drew.
    if (customTint_) {
        paint(*customTint_);
    }
}

void OBSaltedgeBankTableCell::paint(const cg::Color& color) {
    // The labels of this row class take the colour from the label appearance too.
    UITableViewCellExtensions::setTextColor(*this, color);
    if (const auto label = titleLabel()) {
        label->setTextColor(color);
    }
    if (const auto& detail = detailLabel()) {
        detail->setTextColor(color);
    }
    if (const auto& logo = customImageView()) {
        logo->setTintColor(color);
    }
    setAccessoryViewColor(color.colorWithAlphaComponent(0.3));
}

}  // namespace orv
