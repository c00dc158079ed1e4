/*
 * Runs an amount row: keypad codes, typed strings and deletions go into one Calculator, which
 * holds the value, and updateTextFieldText() formats that value back into the field. On a phone
 * the keypad is the field's input view and the field is first responder; on a tablet the row
 * itself is first responder and docks a shared keypad in a container view. While the base and
 * current currencies differ, the field shows the current one and a second line the base one, and
 * the end of the edit normally converts the amount to the base currency. Layout follows the text,
 * so a redraw also forces a layout pass.
 */
#include "app/kit/ledger/editing/AmountTextFieldCell.h"

#include "app/kit/uikit/cells/BaseTableCell.h"

#include <algorithm>
#include <cmath>

#include "app/core/model/Calculator.h"
#include "app/kit/ledger/editing/AmountCellLayout.h"
#include "app/core/model/Currency.h"
#include "app/core/model/CurrencyFormatter.h"
#include "app/kit/ledger/editing/OVAmountTextFieldCellViewModel.h"
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"
#include "app/kit/uikit/cells/CellLayouts.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIFontOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "app/kit/uikit/views/UIViewTree.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

constexpr double kMinimumAmountWidth = AmountCellLayout::kMinimumAmountWidth;
constexpr double kAmountPadding = 10;
constexpr double kCursorWidth = 2;
constexpr double kSlideDuration = 0.25;
// The amount sits 10 points from top and bottom alone, or 3 and 17 above the second line.
constexpr double kPlainSpace = AmountCellLayout::kPlainSpace;
// 3 and 17 add up to the same 20 points as 10 and 10, so in a row of unchanged height the second
// line moves the amount up by 7 points and leaves its height alone.
constexpr double kTopSpaceWithSecondLine = 3;
constexpr double kBottomSpaceWithSecondLine = 17;

bool amountRowIsPad() {
    return ui::Environment::current().isPad();
}

cg::Color amountRowThemeTint() {
    return UIColorOrvane::tintColor().value_or(cg::Color::black());
}

cg::Color amountRowPlaceholderColour() {
    return UIColorOrvane::placeholderColor().value_or(
        UIColorOrvane::placeholderColorForColor(amountRowThemeTint()));
}

// Comma, point and the Arabic decimal separator all count as the decimal separator, whatever the
// locale; none of them is read as a grouping mark.
bool amountRowIsSeparator(char32_t point) {
    return point == U',' || point == U'.' || point == U'\u066B';
}

}  // namespace

AmountTextFieldCell::~AmountTextFieldCell() = default;

// Both registrations are checked first and separately, so the call can be repeated, and a class
// that is already registered does not keep a missing layout from being added.
void AmountTextFieldCell::registerLayout() {
    if (!fnd::ClassRegistry::shared().classNamed(kClassName)) {
        ui::registerClass<AmountTextFieldCell, TextFieldCell>(kClassName);
    }
    if (!ui::Layouts::contains(kClassName)) {
        ui::Layouts::add(kClassName, AmountCellLayout::build<AmountTextFieldCell>);
    }
}

// Made on first use, so a row can be asked for its value before anything has been set. The value
// lives in this one object: code that changes it must call updateTextFieldText() afterwards, or
// the field keeps showing the old amount.
Calculator& AmountTextFieldCell::calculator() const {
    if (!calculator_) {
        calculator_ = std::make_unique<Calculator>();
    }
    return *calculator_;
}

const std::shared_ptr<ui::View>& AmountTextFieldCell::viewForAvoidKeyboard() const {
    if (!viewForAvoidKeyboard_) {
        viewForAvoidKeyboard_ = ui::create<ui::View>(fnd::Rect(0, 0, 0, 0));
        viewForAvoidKeyboard_->setBackgroundColor(cg::Color::clear());
    }
    return viewForAvoidKeyboard_;
}

// MARK: configuration

double AmountTextFieldCell::value() const {
    return calculator().value();
}

void AmountTextFieldCell::setValue(double value) {
    calculator().setValue(value);
    updateTextFieldText();
}

// Stores both currencies before the redraw, so the field is formatted once with the final pair
// instead of once per setter.
void AmountTextFieldCell::setValue(double value, const std::shared_ptr<Currency>& currency,
                                   const std::shared_ptr<Currency>& baseCurrency) {
    baseCurrency_ = baseCurrency;
    currentCurrency_ = currency;
    calculator().setValue(value);
    updateTextFieldText();
}

void AmountTextFieldCell::setBaseCurrency(const std::shared_ptr<Currency>& currency) {
    baseCurrency_ = currency;
    updateTextFieldText();
}

// The order matters: decimalPlaces() reads the new currency, so that is stored first; then the
// limit is set, and the value is entered again under the new limit before the redraw.
void AmountTextFieldCell::setCurrentCurrency(const std::shared_ptr<Currency>& currency) {
    currentCurrency_ = currency;
    Calculator& calc = calculator();
    calc.setMaxDecimalLenght(decimalPlaces());
    calc.setValue(calc.value());
    updateTextFieldText();
}

// Places set by setDecimalPlaces() win over the currency's. In that case, and without a current
// currency, the calculator's own limit is the answer, so updateTextFieldText() writing it back
// changes nothing.
int AmountTextFieldCell::decimalPlaces() const {
    auto current = currentCurrency();
    if (wasSetCustomDecimalPlaces_ || !current) {
        return calculator().maxDecimalLenght();
    }
    return static_cast<int>(current->decimalPlaces());
}

// Does not redraw: the new limit shows at the next updateTextFieldText().
void AmountTextFieldCell::setDecimalPlaces(int places) {
    calculator().setMaxDecimalLenght(places);
    wasSetCustomDecimalPlaces_ = true;
}

// Filling the row reports nothing back: the setters redraw but do not call the return handlers.
// The currencies go in before the sum, so the sum is entered under the current currency's decimal
// places.
void AmountTextFieldCell::configureForViewModel(const OVAmountTextFieldCellViewModel& viewModel) {
    setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    setUseCustomSelection(false);
    if (auto title = titleLabel()) {
        title->setText(viewModel.title);
    }
    setBaseCurrency(viewModel.baseCurrency);
    setCurrentCurrency(viewModel.currentCurrency);
    setValue(viewModel.sum);
    returnDoubleHandler_ = viewModel.returnDoubleHandler;
    returnEndEditingHandler_ = viewModel.returnEndEditingHandler;
    setBeginEditingHandler(viewModel.onAmountFieldDidSelect);
}

void AmountTextFieldCell::setDisableKeyboard(bool disable) {
    disableKeyboard_ = disable;
    if (auto field = textField(); field && disable) {
        field->setUserInteractionEnabled(false);
    }
    // A tap on this button is what starts an edit through textFieldButtonTap(), so hiding it cuts
    // that way off; dockKeyboard() checks the flag as well.
    if (auto button = textFieldbutton()) {
        button->setHidden(disable);
    }
}

// The button shows exactly when there is a handler. setConverterButton() applies the same rule, so
// handler and button may arrive in either order. The layout pass is needed because the detail
// label ends at the converter when it shows and at the amount when it does not.
void AmountTextFieldCell::setConverterHandler(Handler handler) {
    converterHandler_ = std::move(handler);
    if (auto button = converterButton()) {
        button->setHidden(!converterHandler_);
    }
    setNeedsLayout();
}

void AmountTextFieldCell::converterTap() {
    if (converterHandler_) {
        converterHandler_();
    }
}

// Until active() has stored a colour, the theme's tint is read afresh at each call.
cg::Color AmountTextFieldCell::textColor() const {
    return textColor_.value_or(amountRowThemeTint());
}

// The colour is stored as well as applied, because setFonts() runs in each layout pass and would
// otherwise paint an inactive row in the full tint again.
void AmountTextFieldCell::active(bool isActive) {
    const cg::Color tint = amountRowThemeTint();
    textColor_ = isActive ? tint : tint.colorWithAlphaComponent(0.5);
    if (auto title = titleLabel()) {
        title->setTextColor(*textColor_);
    }
    if (auto field = textField()) {
        field->setTextColor(*textColor_);
    }
    setDisableKeyboard(!isActive);
}

void AmountTextFieldCell::applyTheme() {
    TextFieldCell::applyTheme();
    const cg::Color tint = amountRowThemeTint();
    if (auto field = textField()) {
        field->setTintColor(tint);
    }
    if (cursor_) {
        cursor_->setBackgroundColor(tint);
    }
    setFonts();
}

// Resets the title to the row's normal colour, and layoutSubviews() calls it at the start of each
// pass. A different title colour, such as the placeholder colour of an empty row, therefore has to
// be applied again after this call.
void AmountTextFieldCell::setFonts() {
    const cg::Color colour = textColor();
    if (auto title = titleLabel()) {
        title->setFont(UIFontOrvane::titleCellFont());
        title->setTextColor(colour);
    }
    if (auto detail = detailLabel()) {
        detail->setFont(UIFontOrvane::titleCellFont());
    }
    if (auto field = textField()) {
        field->setFont(UIFontOrvane::amountCellFont());
        field->setTextColor(colour);
    }
    if (otherCurrencyAmountLabel_) {
        otherCurrencyAmountLabel_->setFont(UIFontOrvane::smallAmountCellFont());
        otherCurrencyAmountLabel_->setTextColor(amountRowPlaceholderColour());
    }
}

// MARK: input

void AmountTextFieldCell::handleKeyboardItem(uint64_t code) {
    Calculator& calc = calculator();
    const double before = calc.value();
    switch (code) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            calc.acceptDigit(static_cast<double>(code));
            break;
        case UICalculatorKeyboard::kSeparator:
            calc.addSeparator();
            break;
        case UICalculatorKeyboard::kDone:
            calc.doOperation();
            // On a tablet the row, not its field, is first responder, so resigning the field does
            // not end the edit there and the close handler is called as well.
            if (auto field = textField()) {
                field->resignFirstResponder();
            }
            if (amountRowIsPad() && returnCloseHandler_) {
                returnCloseHandler_();
            }
            break;
        case UICalculatorKeyboard::kDelete:
            calc.removeDigit();
            break;
        case UICalculatorKeyboard::kSign:
            calc.invert();
            break;
        case UICalculatorKeyboard::kPlus:
            calc.acceptOperation(Calculator::Add);
            break;
        case UICalculatorKeyboard::kMinus:
            calc.acceptOperation(Calculator::Subtract);
            break;
        case UICalculatorKeyboard::kMultiply:
            calc.acceptOperation(Calculator::Multiply);
            break;
        case UICalculatorKeyboard::kDivide:
            calc.acceptOperation(Calculator::Divide);
            break;
        case UICalculatorKeyboard::kEquals:
            calc.doOperation();
            break;
        case UICalculatorKeyboard::kCurrency:
            if (selectCurrencyHandler_) {
                // With a new currency about to be picked, an edit that ends meanwhile must not
                // turn the amount into the base currency. The next textFieldDidBeginEditing()
                // switches conversion on again.
                needConvert_ = false;
                selectCurrencyHandler_();
            }
            break;
        default:
            break;
    }
    // If the limit were 1000, a 5 typed after 999 would make 9995, so 999 is put back, while a
    // product of 1500 would become 1000. Both ends are checked because the sign key and
    // subtraction reach negative values. NaN is left as it is, having no place in the range.
    const double after = calc.value();
    if (!std::isnan(after) && (after > kValueLimit || after < -kValueLimit)) {
        // A digit that would pass the limit is taken back; anything else stops at the limit.
        calc.setValue(code <= 9 ? before : std::clamp(after, -kValueLimit, kValueLimit));
    }
    updateTextFieldText();
    notifyValueDidChanged();
}

// An operator counts when it is the whole string. A longer text such as "1+2" goes to the digit
// reader, which takes the 1 and stops at the plus. A line break acts like the equals sign, so
// Return finishes the pending operation.
void AmountTextFieldCell::handleInputString(const std::string& text) {
    Calculator& calc = calculator();
    if (text == "+") {
        calc.acceptOperation(Calculator::Add);
    } else if (text == "-") {
        calc.acceptOperation(Calculator::Subtract);
    } else if (text == "*") {
        calc.acceptOperation(Calculator::Multiply);
    } else if (text == "/") {
        calc.acceptOperation(Calculator::Divide);
    } else if (text == "=" || text == "\n") {
        calc.doOperation();
    } else {
        acceptDigitsOrSeparatorFromString(calc, text);
    }
    updateTextFieldText();
    notifyValueDidChanged();
}

// Feeds the first number found in the text to the calculator, digit by digit. "ab12,,50x" skips
// "ab", enters 1 and 2, one separator, then 5 and 0, and stops at the x. A minus sign before the
// number is skipped like other characters. Code points are used so that U+066B counts as one
// character.
void AmountTextFieldCell::acceptDigitsOrSeparatorFromString(Calculator& calculator,
                                                            const std::string& text) {
    const std::u32string points = fnd::UnicodeString::codePoints(text);
    size_t i = 0;
    auto digitAt = [&points](size_t index) {
        return fnd::UnicodeString::decimalDigitValue(points[index]);
    };
    while (i < points.size() && !digitAt(i) && !amountRowIsSeparator(points[i])) {
        ++i;
    }
    auto acceptDigits = [&] {
        for (; i < points.size(); ++i) {
            const std::optional<int> digit = digitAt(i);
            if (!digit) {
                return;
            }
            calculator.acceptDigit(*digit);
        }
    };
    // Enters nothing when the text starts with a separator, so ".5" gives a separator and then 5.
    acceptDigits();
    if (i < points.size() && amountRowIsSeparator(points[i])) {
        // A run of separators is entered as a single one.
        while (i < points.size() && amountRowIsSeparator(points[i])) {
            ++i;
        }
        calculator.addSeparator();
        acceptDigits();
    }
}

// Together with deleteBackward(), this serves typing that reaches the row itself, as when the row
// rather than its field is first responder.
void AmountTextFieldCell::insertText(const std::string& text) {
    handleInputString(text);
}

void AmountTextFieldCell::deleteBackward() {
    handleKeyboardItem(UICalculatorKeyboard::kDelete);
}

// Returns false because the calculator owns the value and the field's text is only its formatted
// output; an edit applied by the field itself would leave the two out of step. The range is not
// used to place anything: a deletion of whatever length removes one digit, and typing over a
// selection counts as plain typing.
bool AmountTextFieldCell::textFieldShouldChangeCharactersInRange(ui::TextField& /*field*/,
                                                                 const fnd::Range& range,
                                                                 const std::string& replacement) {
    if (range.length > 0 && replacement.empty()) {
        handleKeyboardItem(UICalculatorKeyboard::kDelete);
    } else {
        handleInputString(replacement);
    }
    return false;
}

// The 0 goes to one handler, the end-editing one if it is set, in the same order of preference as
// at the end of an edit. It needs no conversion, being 0 in either currency.
bool AmountTextFieldCell::textFieldShouldClear(ui::TextField& /*field*/) {
    calculator().clear();
    if (returnEndEditingHandler_) {
        returnEndEditingHandler_(0);
    } else if (returnDoubleHandler_) {
        returnDoubleHandler_(0);
    }
    updateTextFieldText();
    return true;
}

// MARK: editing

void AmountTextFieldCell::setKeyboard(const std::shared_ptr<UICalculatorKeyboard>& keyboard) {
    keyboard_ = keyboard;
    if (!keyboard) {
        return;
    }
    if (!amountRowIsPad()) {
        if (auto field = textField()) {
            field->setInputView(keyboard);
        }
    }
    // The keypad lives as long as its field (or the application); it must not keep the row.
    std::weak_ptr<AmountTextFieldCell> weakSelf = self<AmountTextFieldCell>();
    keyboard->setKeyboardItemHandler([weakSelf](uint64_t code) {
        if (auto row = weakSelf.lock()) {
            row->handleKeyboardItem(code);
        }
    });
}

void AmountTextFieldCell::setInputViewIfNeed() {
    auto field = textField();
    // A field that already has a keypad keeps it, so starting another edit does not load a new
    // one.
    if (field && std::dynamic_pointer_cast<UICalculatorKeyboard>(field->inputView())) {
        return;
    }
    // A tablet row docks the shared keypad instead of making its field's input view: while it
    // holds that keypad it needs no other.
    if (amountRowIsPad() && keyboard()) {
        return;
    }
    if (auto keyboard = UICalculatorKeyboard::loadFromNib()) {
        setKeyboard(keyboard);
    }
}

void AmountTextFieldCell::textFieldButtonTap() {
    if (amountRowIsPad()) {
        dockKeyboard();
        return;
    }
    if (auto field = textField()) {
        field->becomeFirstResponder();
    }
}

// Starts an edit on a tablet. The delegate can refuse it first; after that the row takes the
// shared keypad, begins editing, becomes first responder and brings the keypad to the bottom of
// the container. The matching clean-up is in resignFirstResponder().
void AmountTextFieldCell::dockKeyboard() {
    if (auto delegate = editDelegate();
        delegate && !delegate->canEditAmmountTextFiledOnCell(*this)) {
        return;
    }
    setShowCursor(true);
    auto container = containerForKeyboardView();
    // With nowhere to dock, whatever is first responder in the window gives that up, and the check
    // below ends the call.
    if (!container) {
        if (auto w = window()) {
            if (auto responder = UIViewTree::findFirstResponder(*w)) {
                responder->resignFirstResponder();
            }
        }
    }
    // isEditing_ stays set until the row resigns, so a second tap on a row being edited does not
    // dock again.
    if (disableKeyboard_ || !container || isEditing_) {
        return;
    }
    auto keyboard = std::dynamic_pointer_cast<UICalculatorKeyboard>(
        UIKitEnvironment::shared()->calculatorKeyboard());
    if (!keyboard) {
        return;
    }
    isEditing_ = true;
    stopEdit_ = false;
    // Must come before the begin call, which sets the keypad's currency key through keyboard() and
    // would load a separate keypad if the row held none.
    setKeyboard(keyboard);
    if (auto field = textField()) {
        textFieldDidBeginEditing(*field);
    }

    // In a container 768 wide and 1024 high, a keypad 300 high gets its target at y 724 with the
    // full width of 768; a keypad that has to slide in starts at y 1024, just below the visible
    // area.
    const fnd::Rect area = container->bounds();
    const double height = keyboard->frame().height();
    const fnd::Rect target(0, area.height() - height, area.width(), height);
    auto table = currentTableView();
    auto row = table ? table->indexPathForCell(*this) : std::nullopt;
    if (keyboard->superview() == container && keyboard->frame() == target) {
        // Another row has it: take it over where it is; that row's resign leaves it there.
        keyboard->setBlocked(true);
        // The block has to be set before this call: the row that had the keypad resigns during it,
        // finds the block, clears it and skips hideKeyboard().
        becomeFirstResponder();
        // No slide runs on this path, so the redraw that its completion would do is done here,
        // once the row is first responder and shows the editing form.
        updateTextFieldText();
        if (table && row) {
            table->scrollToRowAtIndexPath(*row, ui::TableViewScrollPosition::Bottom, true);
        }
        return;
    }
    becomeFirstResponder();
    keyboard->setFrame(fnd::Rect(0, area.height(), area.width(), height));
    keyboard->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                  ui::Autoresizing::FlexibleTopMargin);
    container->addSubview(keyboard);
    slideKeyboard(keyboard, target);
    if (table && row) {
        table->scrollToRowAtIndexPath(*row, ui::TableViewScrollPosition::Bottom, false);
    }
}

// The animation holds the keypad but not the row, so a row that goes away meanwhile is simply not
// redrawn. The completion redraws whether or not the slide finished.
void AmountTextFieldCell::slideKeyboard(const std::shared_ptr<UICalculatorKeyboard>& keyboard,
                                        const fnd::Rect& frame) {
    std::weak_ptr<AmountTextFieldCell> weakSelf = self<AmountTextFieldCell>();
    ui::View::animateWithDuration(
        kSlideDuration, 0, ui::AnimationOption::CurveEaseOut,
        [keyboard, frame] { keyboard->setFrame(frame); },
        [weakSelf](bool) {
            if (auto row = weakSelf.lock()) {
                row->updateTextFieldText();
            }
        });
}

// Moves the keypad below the container's bottom edge but leaves it as a subview. That is why
// dockKeyboard() compares the frame as well as the superview before it treats the keypad as
// already in place.
void AmountTextFieldCell::hideKeyboard() {
    auto keyboard = this->keyboard();
    auto container = containerForKeyboardView();
    if (!keyboard || !container) {
        return;
    }
    const fnd::Rect frame = keyboard->frame();
    slideKeyboard(keyboard,
                  fnd::Rect(0, container->bounds().height(), frame.width(), frame.height()));
}

void AmountTextFieldCell::setShowCursor(bool show) {
    if (!cursor_) {
        return;
    }
    // Stops a blink that is still running, so showing the cursor twice does not stack animations
    // and hiding it ends them.
    cursor_->layer()->removeAllAnimations();
    if (!show) {
        cursor_->setHidden(true);
        return;
    }
    cursor_->setHidden(false);
    // The blink animates alpha to 0, so it is put back to 1 before a new one starts.
    cursor_->setAlpha(1);
    auto cursor = cursor_;
    ui::View::animateWithDuration(
        0.5, 0.6,
        ui::AnimationOption::Repeat | ui::AnimationOption::Autoreverse |
            ui::AnimationOption::CurveEaseInOut,
        [cursor] { cursor->setAlpha(0); }, nullptr);
}

// On a tablet the field takes no touches and the row stands in for it as first responder, so the
// row has to accept that role and be able to give it up.
bool AmountTextFieldCell::canBecomeFirstResponder() const {
    return amountRowIsPad() ? true : TextFieldCell::canBecomeFirstResponder();
}

bool AmountTextFieldCell::canResignFirstResponder() const {
    return amountRowIsPad() ? true : TextFieldCell::canResignFirstResponder();
}

// On a phone this is the base behaviour. On a tablet it ends the edit that dockKeyboard() began:
// the keypad slides away, or stays if another row has blocked it, and then the end-editing work
// runs.
bool AmountTextFieldCell::resignFirstResponder() {
    if (!amountRowIsPad()) {
        return TextFieldCell::resignFirstResponder();
    }
    // A row that does not hold the keypad has no keyboard reference (dropped at its last
    // resign, or never set), so its resign leaves the keypad where it is.
    if (containerForKeyboardView()) {
        setShowCursor(false);
        isEditing_ = false;
        auto keyboard = this->keyboard();
        if (keyboard && keyboard->blocked()) {
            keyboard->setBlocked(false);
        } else {
            hideKeyboard();
        }
        // Dropped after hideKeyboard(), which still needs the reference. stopEdit_ is set before
        // the end call because the row is still first responder here, and showsEditingForm() would
        // otherwise keep the amount in its editing form.
        keyboard_.reset();
        stopEdit_ = true;
        if (auto field = textField()) {
            textFieldDidEndEditing(*field);
        }
    }
    TextFieldCell::resignFirstResponder();
    return true;
}

// The row's own input view is an empty, zero-sized one, so that no system keyboard comes up beside
// the docked keypad when the row is first responder.
std::shared_ptr<ui::View> AmountTextFieldCell::inputView() const {
    return viewForAvoidKeyboard();
}

void AmountTextFieldCell::showSecondLine(bool show) {
    if (otherCurrencyAmountLabel_) {
        otherCurrencyAmountLabel_->setHidden(!show);
    }
    if (auto top = topSpaceConstraint()) {
        top->setConstant(show ? kTopSpaceWithSecondLine : kPlainSpace);
    }
    if (auto bottom = bottomSpaceConstraint()) {
        bottom->setConstant(show ? kBottomSpaceWithSecondLine : kPlainSpace);
    }
}

// Called by the field on a phone and directly by dockKeyboard() on a tablet. The keypad is seen to
// first, so that its currency key can be set; that key is offered when there is a base currency to
// convert to.
void AmountTextFieldCell::textFieldDidBeginEditing(ui::TextField& /*field*/) {
    needConvert_ = true;
    setInputViewIfNeed();
    auto base = baseCurrency();
    auto current = currentCurrency();
    if (auto keyboard = this->keyboard()) {
        keyboard->buttonCurrency()->setTitle(current ? std::optional(current->key()) : std::nullopt,
                                             ui::ControlStates::Normal);
        keyboard->setCurrencyKeyboard(base != nullptr);
    }
    // Needs both currencies, unlike currenciesDiffer(), which also answers true when one is
    // missing.
    showSecondLine(base && current && base->key() != current->key());
    updateTextFieldText();
    if (const Handler& begin = beginEditingHandler()) {
        begin();
    }
    if (auto title = titleLabel()) {
        // Brings back the normal colour in case the title was dimmed for an empty amount.
        title->setTextColor(textColor());
    }
}

// Finishes a pending operation first, so 5 + 3 left without the equals key ends as 8. Conversion
// comes before the handlers, which therefore get the base amount unless needConvert_ was switched
// off by the currency key.
void AmountTextFieldCell::textFieldDidEndEditing(ui::TextField& /*field*/) {
    Calculator& calc = calculator();
    calc.doOperation();
    auto base = baseCurrency();
    auto current = currentCurrency();
    if (base && current && base->key() != current->key() && needConvert_) {
        // An amount typed in another currency is kept in the row's own.
        const double converted = base->convertSum(calc.value(), *current);
        // The base currency's places are set before the converted value is entered. Making the
        // base the current currency then ends the difference, so a later end of editing does not
        // convert the amount a second time.
        calc.setMaxDecimalLenght(static_cast<int32_t>(base->decimalPlaces()));
        calc.setValue(converted);
        setCurrentCurrency(base);
        showSecondLine(false);
    }
    updateTextFieldText();
    if (returnEndEditingHandler_) {
        returnEndEditingHandler_(calc.value());
    } else if (returnDoubleHandler_) {
        returnDoubleHandler_(calc.value());
    }
    if (showDisabledTitleWhenEmpty_ && calc.value() == 0) {
        if (auto title = titleLabel()) {
            title->setTextColor(amountRowPlaceholderColour());
        }
    }
    // Runs after the value has been handed over, so this handler can rely on the new amount having
    // been reported.
    if (const Handler& end = endEditingHandler()) {
        end();
    }
}

// MARK: output

bool AmountTextFieldCell::currenciesDiffer() const {
    auto base = baseCurrency();
    auto current = currentCurrency();
    return !base || !current || base->key() != current->key();
}

bool AmountTextFieldCell::showsEditingForm() const {
    auto field = textField();
    if (field && field->isFirstResponder()) {
        return true;
    }
    // On a tablet the field is not the responder, so the row's own state decides; stopEdit_ covers
    // the moment when the edit is over but the row has not yet resigned.
    return amountRowIsPad() && isFirstResponder() && !stopEdit_;
}

std::string AmountTextFieldCell::formatted(double value, const std::string& symbol, int maxDecimals,
                                           int minDecimals) const {
    auto formatter = CurrencyFormatter::numberFormatterWithCurrencySymbol(symbol, maxDecimals);
    // The minimum is cut to the maximum, so a request for 2 decimals in a currency that has none
    // becomes 0 instead of contradicting the limit.
    formatter->setMinimumFractionDigits(std::min(minDecimals, maxDecimals));
    formatter->setAlwaysShowsDecimalSeparator(calculator().needShowSeparator());
    std::string text = formatter->stringFromNumber(value);
    // The formatter is the thread's shared one: leave it as others expect it.
    formatter->setAlwaysShowsDecimalSeparator(false);
    return text;
}

// Writes the calculator's value to the field, and to the second line when the currencies differ.
// With one currency, an amount being edited has no symbol and as many decimals as the calculator
// asks for, while at rest it has the symbol and the full places: 12.5 while typing, 12.50 with the
// symbol afterwards.
void AmountTextFieldCell::updateTextFieldText() {
    Calculator& calc = calculator();
    const int places = decimalPlaces();
    calc.setMaxDecimalLenght(places);
    auto field = textField();
    const double value = calc.value();
    if (!currenciesDiffer()) {
        auto base = baseCurrency();
        const bool editing = showsEditingForm();
        const std::string symbol = editing ? std::string() : base->symbol();
        const int minimum =
            editing ? calc.minimumFractionDigits() : static_cast<int>(base->decimalPlaces());
        if (field) {
            field->setText(formatted(value, symbol, places, minimum));
        }
    } else {
        auto current = currentCurrency();
        if (field) {
            field->setText(formatted(value, current ? current->symbol() : std::string(), places,
                                     calc.minimumFractionDigits()));
        }
        auto base = baseCurrency();
        if (base && otherCurrencyAmountLabel_) {
            // Without a current currency the value is taken to be in the base currency already.
            const double converted = current ? base->convertSum(value, *current) : value;
            const int baseplaces = static_cast<int>(base->decimalPlaces());
            otherCurrencyAmountLabel_->setText(
                formatted(converted, base->symbol(), baseplaces, baseplaces));
        }
    }
    // The field's width is computed from its text in layoutSubviews(), so new text needs a new
    // pass.
    updateLayoutForce();
}

// Reports while typing, in the base currency, although the calculator goes on holding the amount
// as typed. With a currency missing or both the same, the value goes out unconverted. The
// end-editing handler is not called from here.
void AmountTextFieldCell::notifyValueDidChanged() {
    if (!returnDoubleHandler_) {
        return;
    }
    const double value = calculator().value();
    auto base = baseCurrency();
    auto current = currentCurrency();
    if (base && current && base->key() != current->key()) {
        returnDoubleHandler_(base->convertSum(value, *current));
        return;
    }
    returnDoubleHandler_(value);
}

// A pass that is already due runs first and then another is forced, because layoutSubviews() works
// out the title's width from the frame the previous pass gave it. One more pass is requested on
// the main queue's next turn, if the row still exists.
void AmountTextFieldCell::updateLayoutForce() {
    layoutIfNeeded();
    setNeedsLayout();
    layoutIfNeeded();
    std::weak_ptr<AmountTextFieldCell> weakSelf = self<AmountTextFieldCell>();
    fnd::DispatchQueue::main().async([weakSelf] {
        if (auto row = weakSelf.lock()) {
            row->setNeedsLayout();
        }
    });
}

// MARK: outlets and layout

void AmountTextFieldCell::setTextFieldbutton(const std::shared_ptr<ui::Button>& button) {
    textFieldbutton_ = button;
    if (!button) {
        return;
    }
    std::weak_ptr<AmountTextFieldCell> weakSelf = self<AmountTextFieldCell>();
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto row = weakSelf.lock()) {
            row->textFieldButtonTap();
        }
    });
}

void AmountTextFieldCell::setConverterButton(const std::shared_ptr<ui::Button>& button,
                                             const ui::LayoutConstraintPtr& gap) {
    converterButton_ = button;
    // Kept as a weak reference: once the constraint is gone, updateConverterGap() does nothing.
    converterGapConstraint_ = gap;
    if (!button) {
        return;
    }
    button->setHidden(!converterHandler_);
    std::weak_ptr<AmountTextFieldCell> weakSelf = self<AmountTextFieldCell>();
    button->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto row = weakSelf.lock()) {
            row->converterTap();
        }
    });
}

// Keeps the converter clear of the overlay button, which can reach past the amount. With the
// amount at x 200 and the overlay at x 188, the gap becomes 12, or the minimum if that is larger;
// right to left, the right edges are compared. It reads frames, so it must run after a layout
// pass, and it returns true just when the constant changed.
bool AmountTextFieldCell::updateConverterGap() {
    auto gap = converterGapConstraint_.lock();
    auto field = textField();
    auto overlay = textFieldbutton();
    if (!gap || !field || !overlay) {
        return false;
    }
    const fnd::Rect amount = field->frame();
    const fnd::Rect reach = overlay->frame();
    const double overlayReach = UIViewLayer::isRightToLeftLayoutDirection(*this)
                                    ? cg::maxX(reach) - cg::maxX(amount)
                                    : amount.origin.x - reach.origin.x;
    const double wanted = std::max(AmountCellLayout::kMinimumConverterGap, overlayReach);
    if (gap->constant() == wanted) {
        return false;
    }
    gap->setConstant(wanted);
    return true;
}

// A text measuring 63.4 points gives 63 + 10 = 73, and a short one gets the minimum width.
double AmountTextFieldCell::amountWidth(const std::string& text, const fnd::Font& font) {
    return std::max(kMinimumAmountWidth,
                    std::round(BaseTableCell::measuredTextWidth(text, font)) + kAmountPadding);
}

void AmountTextFieldCell::awakeFromNib() {
    TextFieldCell::awakeFromNib();
    auto field = textField();
    if (field) {
        // The amount sits against the trailing edge, which is the left one in right-to-left
        // layouts.
        field->setTextAlignment(UIViewLayer::isRightToLeftLayoutDirection(*this)
                                    ? fnd::TextAlignment::Left
                                    : fnd::TextAlignment::Right);
    }
    // Taps must reach the overlay button, which docks the shared keypad; a field that took them
    // would become first responder itself.
    if (amountRowIsPad()) {
        if (field) {
            field->setUserInteractionEnabled(false);
        }
        if (auto button = textFieldbutton()) {
            button->setHidden(false);
        }
    }
    if (auto detail = detailLabel()) {
        detail->setTextAlignment(UIViewLayer::isRightToLeftLayoutDirection(*this)
                                     ? fnd::TextAlignment::Left
                                     : fnd::TextAlignment::Right);
    }
    if (auto converter = converterButton()) {
        if (auto image = cg::Image::imageNamed("exchange")) {
            // As a template image the icon is drawn in the button's tint instead of its own
            // colours.
            converter->setImage(
                image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                ui::ControlStates::Normal);
        }
    }
    // Starts hidden and without height; layoutSubviews() gives it the field's height and position.
    cursor_ = ui::create<ui::View>(fnd::Rect(0, 0, kCursorWidth, 0));
    cursor_->setHidden(true);
    cursor_->setBackgroundColor(amountRowThemeTint());
    contentView()->addSubview(cursor_);
    setFonts();
}

// The order counts: fonts first, since the widths are measured with them; then the width
// constants, which the base pass turns into frames; then the converter gap and the cursor, which
// read those frames.
void AmountTextFieldCell::layoutSubviews() {
    setFonts();
    auto field = textField();
    namePartsAfter(*this, {{field.get(), ".field"},
                           {textFieldbutton().get(), ".currency"},
                           {converterButton().get(), ".converter"}});
    const double contentWidth = contentView()->bounds().width();
    double fieldWidth = kMinimumAmountWidth;
    if (field) {
        fieldWidth = amountWidth(field->text(), field->font());
        if (auto width = textFieldWidthConstraint()) {
            width->setConstant(fieldWidth);
        }
    }
    if (auto width = textLabelWidthConstraint()) {
        // From the title's leading edge to the amount's: the row less the title's place, the
        // amount's inset and the amount (the title of a row with an icon starts after it).
        double titleStart = CellLayouts::kTitleLeading;
        if (auto title = titleLabel(); title && title->frame().size.width > 0) {
            const fnd::Rect frame = title->frame();
            titleStart = UIViewLayer::isRightToLeftLayoutDirection(*this)
                             ? contentWidth - cg::maxX(frame)
                             : frame.origin.x;
        }
        // With a content width of 320, a title leading of 15, an amount of 80 and a title starting
        // at 15, the title gets 320 - 15 - 80 - 15 = 210. An amount too wide for the row would
        // make this negative, hence the floor of 0.
        width->setConstant(
            std::max(0.0, contentWidth - CellLayouts::kTitleLeading - fieldWidth - titleStart));
    }
    if (otherCurrencyAmountLabel_) {
        if (auto width = otherLabelWidthConstraint()) {
            width->setConstant(
                amountWidth(otherCurrencyAmountLabel_->text(), otherCurrencyAmountLabel_->font()));
        }
    }
    if (auto detail = detailLabel()) {
        detail->setHidden(detail->text().empty());
        auto converter = converterButton();
        const bool beforeConverter = converter && !converter->isHidden();
        // One of the two constraints is active at a time: the detail ends at the converter when
        // that shows, otherwise at the amount.
        if (detailBeforeAmountConstraint_ && detailBeforeConverterConstraint_) {
            detailBeforeAmountConstraint_->setActive(!beforeConverter);
            detailBeforeConverterConstraint_->setActive(beforeConverter);
        }
    }
    // Has to follow setFonts() above, which has just given the title its normal colour.
    if (showDisabledTitleWhenEmpty_ && value() == 0 && !(field && field->isFirstResponder())) {
        if (auto title = titleLabel()) {
            title->setTextColor(amountRowPlaceholderColour());
        }
    }
    TextFieldCell::layoutSubviews();
    contentView()->layoutIfNeeded();
    // The second pass runs just when the gap has changed, so a settled row is laid out once.
    if (updateConverterGap()) {
        contentView()->setNeedsLayout();
        contentView()->layoutIfNeeded();
    }
    if (!cursor_ || !field) {
        return;
    }
    const fnd::Rect frame = field->frame();
    // Left to right, the text is right-aligned and ends at the field's right edge. Right to left,
    // it is left-aligned, so the cursor goes after the measured text: a field at x 20 with 50
    // points of text puts it at 72.
    const double x =
        UIViewLayer::isRightToLeftLayoutDirection(*this)
            ? frame.origin.x + BaseTableCell::measuredTextWidth(field->text(), field->font()) + 2
            : cg::maxX(frame);
    cursor_->setFrame(fnd::Rect(x, frame.origin.y, kCursorWidth, frame.height()));
}

}  // namespace orv
