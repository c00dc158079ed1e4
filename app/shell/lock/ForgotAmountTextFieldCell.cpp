/*
 * Builds the amount row of the password reset and turns the text typed into it into a double.
 * normalizedAmountText is the single rule for what may stand in the field: the editing callback
 * uses it to refuse a change and parseAmount uses it to read the result, so both agree on
 * separators. make chooses where the cell comes from, and registerServices has to run first for
 * the layout to be found there. The font follows the state of the field, title-cell while empty
 * and at rest, amount once entry begins.
 */
#include "app/shell/lock/ForgotAmountTextFieldCell.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "app/services/LocaleUtils.h"
#include "app/uikit/cells/CellLayouts.h"
#include "app/uikit/views/UIFontOrvane.h"
#include "app/uikit/views/UIViewLayer.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

// The platform's decimal-pad keyboard.
constexpr int64_t kDecimalPadKeyboard = 8;

// Being local to the function, the factory exists from the first call on, whatever the order of
// start-up. It begins empty, which make takes as none registered.
ForgotAmountTextFieldCell::Factory& registeredFactory() {
    static ForgotAmountTextFieldCell::Factory factory;
    return factory;
}

// The text field row's layout, made with this class: the field 15 points in at the sides and 2
// at top and bottom, directly in the content view.
ui::Layouts::TopLevelObjects buildForgotAmountCellLayout(ui::LayoutContext& context) {
    auto cell = context.make<ForgotAmountTextFieldCell>();
    CellLayouts::buildSwipeRow(context, *cell, false);
    cell->cellContentView->setBackgroundColor(cg::Color::clear());
    auto& content = *cell->contentView();
    auto field = context.make<ui::FloatingLabelTextField>();
    CellLayouts::addConstrained(content, field);
    CellLayouts::activate(field->leadingAnchor().constraintEqualToAnchor(
        content.leadingAnchor(), CellLayouts::kTitleLeading));
    CellLayouts::activate(field->topAnchor().constraintEqualToAnchor(content.topAnchor(), 2));
    // The content view comes first here and in the trailing constraint, so the positive constants
    // push its edges outwards from the field and give an inset.
    CellLayouts::activate(content.bottomAnchor().constraintEqualToAnchor(field->bottomAnchor(), 2));
    cell->setTextFieldRightConstraint(
        CellLayouts::activate(content.trailingAnchor().constraintEqualToAnchor(
            field->trailingAnchor(), CellLayouts::kTitleLeading)));
    cell->setTextField(field);
    return {cell};
}

}  // namespace

// A factory that returns null is not an error: the call falls through to the layout, and then to a
// bare cell, so the caller still gets a row. Methods here check textField() for null, and value
// answers 0 without one.
std::shared_ptr<ForgotAmountTextFieldCell> ForgotAmountTextFieldCell::make() {
    if (const Factory& factory = registeredFactory()) {
        if (auto cell = factory()) {
            return cell;
        }
    }
    auto cell = ui::Layouts::firstOfClass<ForgotAmountTextFieldCell>(kClassName);
    return cell ? cell : ui::create<ForgotAmountTextFieldCell>();
}

void ForgotAmountTextFieldCell::setFactory(Factory factory) {
    registeredFactory() = std::move(factory);
}

void ForgotAmountTextFieldCell::registerServices() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<ForgotAmountTextFieldCell, TextFieldCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, buildForgotAmountCellLayout);
    }
}

void ForgotAmountTextFieldCell::awakeFromNib() {
    TextFieldCell::awakeFromNib();
    if (auto field = textField()) {
        field->setKeyboardType(kDecimalPadKeyboard);
    }
    setFonts();
}

std::string ForgotAmountTextFieldCell::decimalSeparator() const {
    return LocaleUtils::decimalSeparatorFromLocale(LocaleUtils::currentSystemLocale());
}

// Copies digits and writes a point for the separator. With "," as separator, "12,5" gives "12.5",
// "," gives "." and "" gives "", while "1a" gives none. The empty result is a success, which is
// what lets the user clear the field.
std::optional<std::string> ForgotAmountTextFieldCell::normalizedAmountText(
    const std::string& text, const std::string& separator) {
    std::string number;
    bool point = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number += c;
            ++i;
            continue;
        }
        // The separator is matched as a whole string because it may take several bytes in UTF-8;
        // the index then advances by its full size. An empty separator is ruled out first, since
        // it would match everywhere.
        const bool atSeparator =
            !separator.empty() && text.compare(i, separator.size(), separator) == 0;
        // A second separator is refused even when it is of the other kind, so "1.2,3" gives none.
        if (point || (c != '.' && !atSeparator)) {
            return std::nullopt;
        }
        number += '.';
        point = true;
        i += atSeparator ? separator.size() : 1;
    }
    return number;
}

double ForgotAmountTextFieldCell::parseAmount(const std::string& text,
                                              const std::string& separator) {
    const std::optional<std::string> number = normalizedAmountText(text, separator);
    // Texts such as "" and "." pass the normalising step as the start of an amount, yet hold no
    // digit, so they are answered here before strtod sees them.
    if (!number || number->find_first_of("0123456789") == std::string::npos) {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(number->c_str(), &end);
    // strtod reports an out-of-range number through errno and the place it stopped through end.
    // Either an error or unread characters give 0 rather than a partial value; errno is cleared
    // beforehand because strtod does not reset it.
    if (errno != 0 || end != number->c_str() + number->size()) {
        return 0;
    }
    return value;
}

double ForgotAmountTextFieldCell::value() const {
    auto field = textField();
    return field ? parseAmount(field->text(), decimalSeparator()) : 0;
}

void ForgotAmountTextFieldCell::setFonts() {
    auto field = textField();
    if (!field) {
        return;
    }
    field->setFont(field->text().empty() ? UIFontOrvane::titleCellFont()
                                         : UIFontOrvane::amountCellFont());
}

void ForgotAmountTextFieldCell::textFieldButtonTap() {
    auto field = textField();
    if (!field) {
        return;
    }
    // Set directly instead of through setFonts, which would pick the title-cell font while the
    // field is still empty.
    field->setFont(UIFontOrvane::amountCellFont());
    field->becomeFirstResponder();
}

bool ForgotAmountTextFieldCell::textFieldShouldBeginEditing(ui::TextField& field) {
    // The base class is asked first, so a refused edit leaves the font alone.
    if (!TextFieldCell::textFieldShouldBeginEditing(field)) {
        return false;
    }
    field.setFont(UIFontOrvane::amountCellFont());
    return true;
}

bool ForgotAmountTextFieldCell::textFieldShouldChangeCharactersInRange(
    ui::TextField& field, const fnd::Range& range, const std::string& replacement) {
    // Typed or pasted text must still read as an amount (a lone separator is the start of one).
    const std::string text = fnd::UnicodeString::replacing(field.text(), range, replacement);
    // The whole text after the edit is checked, not only the replacement: "," is fine on its own
    // but is refused in "1.5". An accepted change still needs the base class's consent below.
    if (!normalizedAmountText(text, decimalSeparator())) {
        return false;
    }
    return TextFieldCell::textFieldShouldChangeCharactersInRange(field, range, replacement);
}

void ForgotAmountTextFieldCell::layoutSubviews() {
    TextFieldCell::layoutSubviews();
    // Runs after the base class's layout, so this alignment is the last one set in the pass. In
    // left-to-right layouts the alignment is left as it was.
    if (auto field = textField(); field && UIViewLayer::isRightToLeftLayoutDirection(*this)) {
        field->setTextAlignment(fnd::TextAlignment::Right);
    }
}

}  // namespace orv
