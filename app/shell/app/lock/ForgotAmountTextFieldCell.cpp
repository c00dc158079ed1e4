/*
 * Adapts the shared amount row to the reset form by switching its text field between two fonts and
 * fixing its alignment. registerServices makes the class and its layout known under one name, and
 * make builds a row from that layout. The overrides call the base row and add one adjustment each.
 */
#include "app/shell/app/lock/ForgotAmountTextFieldCell.h"

#include "app/kit/ledger/editing/AmountCellLayout.h"
#include "app/kit/ledger/editing/EditorKit.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"

namespace orv {

std::shared_ptr<ForgotAmountTextFieldCell> ForgotAmountTextFieldCell::make() {
    auto cell = ui::Layouts::firstOfClass<ForgotAmountTextFieldCell>(kClassName);
    return cell ? cell : ui::create<ForgotAmountTextFieldCell>();
}

void ForgotAmountTextFieldCell::registerServices() {
    EditorKit::registerServices();
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<ForgotAmountTextFieldCell, AmountTextFieldCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, AmountCellLayout::build<ForgotAmountTextFieldCell>);
    }
}

void ForgotAmountTextFieldCell::setFonts() {
    AmountTextFieldCell::setFonts();
    auto field = textField();
    // A field that already holds an amount keeps the font the base row gave it.
    if (field && field->text().empty()) {
        field->setFont(UIFontOrvane::titleCellFont());
    }
}

void ForgotAmountTextFieldCell::textFieldButtonTap() {
    if (auto field = textField()) {
        field->setFont(UIFontOrvane::amountCellFont());
    }
    AmountTextFieldCell::textFieldButtonTap();
}

void ForgotAmountTextFieldCell::layoutSubviews() {
    AmountTextFieldCell::layoutSubviews();
    // The base layout runs first, so an alignment it sets cannot replace this one.
    if (auto field = textField(); field && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        field->setTextAlignment(fnd::TextAlignment::Right);
    }
}

}  // namespace orv
