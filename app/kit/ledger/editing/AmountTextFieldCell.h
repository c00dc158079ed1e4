#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/model/Calculator.h"
#include "app/kit/ledger/editing/AmountTextFieldCellDelegate.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "platform/ui/Responder.h"

namespace fnd {
class NumberFormatter;
}

namespace orv {

class Currency;
class UICalculatorKeyboard;
struct OVAmountTextFieldCellViewModel;

// The row in which an amount is entered: a title on one side, the amount on the other. Input
// never edits the text: keys of the calculator keyboard and typed characters go to a
// Calculator (strictly left to right, within ±1e12 for keys) and the text is rebuilt from its
// value every time.
//
// Two currencies: the amount is typed in currentCurrency and kept in baseCurrency. While they
// differ the amount shows the current currency's symbol and a second line shows it converted
// into the base currency; ending the edit converts the value into the base currency unless the
// currency key was pressed meanwhile. Values leave the row through the handlers, converted into
// the base currency when the two differ.
//
// On a phone the keypad is the text field's input view (one per row). On a tablet a screen
// names a container (setContainerForKeyboardView); a tap on the row docks the process's one
// keypad at the container's bottom, the row itself becomes first responder (an empty input
// view keeps the system keyboard away) and shows a blinking cursor of its own. Tapping another
// row hands the keypad over without moving it.
//
// The row is its text field's delegate and accepts hardware-keyboard text itself. Main thread.
class AmountTextFieldCell : public TextFieldCell, public ui::KeyInput {
public:
    static constexpr const char* kClassName = "AmountTextFieldCell";
    static constexpr double kValueLimit = 1e12;
    using DoubleHandler = std::function<void(double)>;

    using TextFieldCell::TextFieldCell;
    ~AmountTextFieldCell() override;

    // Registers the class and the layout "AmountTextFieldCell".
    static void registerLayout();

    // MARK: configuration

    double value() const;
    void setValue(double value);
    // Stores both currencies as given (no decimal update), takes the value, rebuilds the text.
    void setValue(double value, const std::shared_ptr<Currency>& currency,
                  const std::shared_ptr<Currency>& baseCurrency);
    std::shared_ptr<Currency> baseCurrency() const { return baseCurrency_.lock(); }
    void setBaseCurrency(const std::shared_ptr<Currency>& currency);
    std::shared_ptr<Currency> currentCurrency() const { return currentCurrency_.lock(); }
    // Also re-cuts the value to the currency's decimal places.
    void setCurrentCurrency(const std::shared_ptr<Currency>& currency);
    // The calculator's places once set here (wasSetCustomDecimalPlaces) or without a current
    // currency; otherwise the current currency's.
    int decimalPlaces() const;
    void setDecimalPlaces(int places);
    void configureForViewModel(const OVAmountTextFieldCellViewModel& viewModel);

    bool showDisabledTitleWhenEmpty() const { return showDisabledTitleWhenEmpty_; }
    void setShowDisabledTitleWhenEmpty(bool show) { showDisabledTitleWhenEmpty_ = show; }
    bool disableKeyboard() const { return disableKeyboard_; }
    void setDisableKeyboard(bool disable);
    bool isFirstResponderCell() const { return isFirstResponderCell_; }
    void setIsFirstResponderCell(bool first) { isFirstResponderCell_ = first; }
    bool needConvert() const { return needConvert_; }
    bool stopEdit() const { return stopEdit_; }
    bool isEditing() const { return isEditing_; }
    bool wasSetCustomDecimalPlaces() const { return wasSetCustomDecimalPlaces_; }

    std::shared_ptr<AmountTextFieldCellDelegate> editDelegate() const {
        return editDelegate_.lock();
    }
    void setEditDelegate(const std::shared_ptr<AmountTextFieldCellDelegate>& delegate) {
        editDelegate_ = delegate;
    }
    void setReturnDoubleHandler(DoubleHandler handler) {
        returnDoubleHandler_ = std::move(handler);
    }
    void setReturnEndEditingHandler(DoubleHandler handler) {
        returnEndEditingHandler_ = std::move(handler);
    }
    // The converter button shows exactly while a handler is set.
    void setConverterHandler(Handler handler);
    void setSelectCurrencyHandler(Handler handler) { selectCurrencyHandler_ = std::move(handler); }
    void setReturnCloseHandler(Handler handler) { returnCloseHandler_ = std::move(handler); }
    // The converter button's action: calls the converter handler when set.
    void converterTap();

    std::shared_ptr<ui::View> containerForKeyboardView() const {
        return containerForKeyboardView_.lock();
    }
    void setContainerForKeyboardView(const std::shared_ptr<ui::View>& container) {
        containerForKeyboardView_ = container;
    }

    // The row's text colour: the theme tint, or the tint at half alpha while inactive.
    cg::Color textColor() const;
    // Active: the tint colour and input allowed; inactive: half alpha and no input.
    void active(bool isActive) override;
    void applyTheme() override;
    // The fonts of the title, amount, second line and detail, and the row's text colours.
    virtual void setFonts();

    // MARK: input

    // One key of the calculator keyboard, by code (see UICalculatorKeyboard).
    void handleKeyboardItem(uint64_t code);
    // One run of typed or pasted text.
    void handleInputString(const std::string& text);
    // Feeds the one number at the start of `text` (after anything that is neither a digit of
    // any script nor a separator) to `calculator`: its digits, one separator for a run of ",",
    // "." or U+066B, then the digits after it; the rest is ignored.
    static void acceptDigitsOrSeparatorFromString(Calculator& calculator, const std::string& text);

    bool hasText() const override { return true; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    // MARK: editing

    std::shared_ptr<UICalculatorKeyboard> keyboard() const { return keyboard_.lock(); }
    // Attaches the keypad: its keys now reach this row; on a phone it is also the text field's
    // input view.
    void setKeyboard(const std::shared_ptr<UICalculatorKeyboard>& keyboard);
    // Loads a keypad of the row's own when the text field has none yet.
    void setInputViewIfNeed();
    // Starts amount entry: the text field becomes first responder on a phone; a tablet docks
    // the shared keypad.
    virtual void textFieldButtonTap();
    // Slides the docked keypad out of sight.
    void hideKeyboard();
    void setShowCursor(bool show);

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool resignFirstResponder() override;
    std::shared_ptr<ui::View> inputView() const override;

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    bool textFieldShouldClear(ui::TextField& field) override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

    // MARK: output

    // Rebuilds the amount text and the second line, then lays the row out.
    void updateTextFieldText();
    // Tells returnDoubleHandler the value, converted into the base currency when they differ.
    void notifyValueDidChanged();
    // Lays the row out now, and again on the next turn of the main queue.
    void updateLayoutForce();

    // MARK: outlets

    std::shared_ptr<ui::Button> textFieldbutton() const { return textFieldbutton_.lock(); }
    void setTextFieldbutton(const std::shared_ptr<ui::Button>& button);
    // The button before the amount that calls converterTap.
    std::shared_ptr<ui::Button> converterButton() const { return converterButton_.lock(); }
    // `gap`: the constraint from the button's trailing edge to the amount.
    void setConverterButton(const std::shared_ptr<ui::Button>& button,
                            const ui::LayoutConstraintPtr& gap);
    // A detail text in the title font, right-aligned in the title's span before the amount (or
    // before the converter button while that shows); hidden while it has no text.
    std::shared_ptr<ui::Label> detailLabel() const { return detailLabel_.lock(); }
    void setDetailLabel(const std::shared_ptr<ui::Label>& label) { detailLabel_ = label; }
    // The detail label's trailing edge: before the amount, or before the converter button;
    // layout keeps the one that applies active.
    void setDetailTrailingConstraints(const ui::LayoutConstraintPtr& beforeAmount,
                                      const ui::LayoutConstraintPtr& beforeConverter) {
        detailBeforeAmountConstraint_ = beforeAmount;
        detailBeforeConverterConstraint_ = beforeConverter;
    }
    const std::shared_ptr<ui::Label>& otherCurrencyAmountLabel() const {
        return otherCurrencyAmountLabel_;
    }
    void setOtherCurrencyAmountLabel(std::shared_ptr<ui::Label> label) {
        otherCurrencyAmountLabel_ = std::move(label);
    }
    ui::LayoutConstraintPtr topSpaceConstraint() const { return topSpaceConstraint_.lock(); }
    ui::LayoutConstraintPtr bottomSpaceConstraint() const { return bottomSpaceConstraint_.lock(); }
    ui::LayoutConstraintPtr textFieldWidthConstraint() const {
        return textFieldWidthConstraint_.lock();
    }
    ui::LayoutConstraintPtr textLabelWidthConstraint() const {
        return textLabelWidthConstraint_.lock();
    }
    ui::LayoutConstraintPtr otherLabelWidthConstraint() const {
        return otherLabelWidthConstraint_.lock();
    }
    void setSpaceConstraints(const ui::LayoutConstraintPtr& top,
                             const ui::LayoutConstraintPtr& bottom) {
        topSpaceConstraint_ = top;
        bottomSpaceConstraint_ = bottom;
    }
    void setWidthConstraints(const ui::LayoutConstraintPtr& textField,
                             const ui::LayoutConstraintPtr& textLabel,
                             const ui::LayoutConstraintPtr& otherLabel) {
        textFieldWidthConstraint_ = textField;
        textLabelWidthConstraint_ = textLabel;
        otherLabelWidthConstraint_ = otherLabel;
    }
    const std::shared_ptr<ui::View>& cursor() const { return cursor_; }
    // The empty, zero-sized input view of the row itself, made on first use.
    const std::shared_ptr<ui::View>& viewForAvoidKeyboard() const;

    Calculator& calculator() const;

    void awakeFromNib() override;
    void layoutSubviews() override;

    // The width an amount text takes in its label or field: its measured width rounded to the
    // nearest point, plus 10, at least 60.
    static double amountWidth(const std::string& text, const fnd::Font& font);

protected:
    // Whether the text shows in its editing form (no symbol, the typed decimals).
    bool showsEditingForm() const;
    // Docking on a tablet (the tap on the overlay button).
    void dockKeyboard();
    // The second line shown (spacing 3 above, 17 below) or hidden (10 and 10).
    void showSecondLine(bool show);

private:
    // Keeps the converter button out of the overlay button's reach (the rows size the overlay
    // differently); answers whether the gap changed.
    bool updateConverterGap();
    std::string formatted(double value, const std::string& symbol, int maxDecimals,
                          int minDecimals) const;
    bool currenciesDiffer() const;
    void slideKeyboard(const std::shared_ptr<UICalculatorKeyboard>& keyboard,
                       const fnd::Rect& frame);

    bool showDisabledTitleWhenEmpty_ = false;
    bool disableKeyboard_ = false;
    bool isFirstResponderCell_ = false;
    bool needConvert_ = false;
    bool stopEdit_ = false;
    bool isEditing_ = false;
    bool wasSetCustomDecimalPlaces_ = false;
    std::weak_ptr<AmountTextFieldCellDelegate> editDelegate_;
    std::weak_ptr<Currency> baseCurrency_;
    std::weak_ptr<Currency> currentCurrency_;
    DoubleHandler returnDoubleHandler_;
    DoubleHandler returnEndEditingHandler_;
    Handler converterHandler_;
    Handler selectCurrencyHandler_;
    Handler returnCloseHandler_;
    std::weak_ptr<ui::Button> textFieldbutton_;
    std::weak_ptr<UICalculatorKeyboard> keyboard_;
    std::weak_ptr<ui::Label> detailLabel_;
    std::weak_ptr<ui::Button> converterButton_;
    std::weak_ptr<ui::LayoutConstraint> converterGapConstraint_;
    // Both held here: the inactive one has no other owner (constraints hold their views weakly).
    ui::LayoutConstraintPtr detailBeforeAmountConstraint_;
    ui::LayoutConstraintPtr detailBeforeConverterConstraint_;
    std::shared_ptr<ui::Label> otherCurrencyAmountLabel_;
    std::weak_ptr<ui::LayoutConstraint> topSpaceConstraint_;
    std::weak_ptr<ui::LayoutConstraint> bottomSpaceConstraint_;
    std::weak_ptr<ui::View> containerForKeyboardView_;
    mutable std::unique_ptr<Calculator> calculator_;
    std::weak_ptr<ui::LayoutConstraint> textFieldWidthConstraint_;
    std::weak_ptr<ui::LayoutConstraint> textLabelWidthConstraint_;
    std::weak_ptr<ui::LayoutConstraint> otherLabelWidthConstraint_;
    std::shared_ptr<ui::View> cursor_;
    mutable std::shared_ptr<ui::View> viewForAvoidKeyboard_;
    std::optional<cg::Color> textColor_;
};

}  // namespace orv
