#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NumberFormatter.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class Label;
class LayoutConstraint;
}  // namespace ui

namespace orv::today {

// The quick-add panel's calculator: digits, the locale's decimal separator, the four operators,
// equals, sign, delete and Done, working left to right directly on the text of the amount bar's
// label. Loaded from the layout "Keyboard"; two arrangements, expanded (five columns) and
// compact (two rows).
class Keyboard : public ui::View {
public:
    static constexpr const char* kClassName = "Keyboard";
    // The pending operation (`operation`) and the codes of `acceptOperation`.
    enum Operation : int32_t {
        kAdd = 0,
        kSubtract = 1,
        kMultiply = 2,
        kDivide = 3,
        kEvaluate = 4,
        kNone = 5,
    };
    // Digits stop here while the text has no separator.
    static constexpr size_t kMaximumWholeLength = 12;
    // The largest box a key's picture is centred in, and its proportion.
    static constexpr double kContentWidth = 63;
    static constexpr double kContentHeight = 53;

    using ui::View::View;

    // The label whose text is the amount; the panel's, not the keyboard's own.
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }
    void setAmountLabel(std::shared_ptr<ui::Label> label) { amountLabel_ = std::move(label); }
    const std::function<void()>& saveHandler() const { return saveHandler_; }
    void setSaveHandler(std::function<void()> handler) { saveHandler_ = std::move(handler); }
    bool isCompactMode() const { return isCompactMode_; }
    // Rearranges the keys; nothing when the mode is unchanged.
    void setIsCompactMode(bool compact);
    const std::optional<std::string>& currencySymbol() const { return currencySymbol_; }
    // Re-renders the amount as a currency amount with the account's places, or without a symbol
    // as a plain number with at most those places.
    void setCurrencySymbol(std::optional<std::string> symbol);
    int32_t currencyDecimalPlaces() const { return currencyDecimalPlaces_; }
    // The fraction digits the amount takes; the label is not re-rendered.
    void setCurrencyDecimalPlaces(int32_t places);

    std::shared_ptr<ui::Button> buttonPlus() const { return buttonPlus_.lock(); }
    std::shared_ptr<ui::Button> buttonMinus() const { return buttonMinus_.lock(); }
    std::shared_ptr<ui::Button> buttonMultiply() const { return buttonMultiply_.lock(); }
    std::shared_ptr<ui::Button> buttonDivide() const { return buttonDivide_.lock(); }
    // The digit keys, 0 to 9.
    std::shared_ptr<ui::Button> buttonDigit(int digit) const;
    std::shared_ptr<ui::Button> buttonSeparator() const { return buttonSeparator_.lock(); }
    std::shared_ptr<ui::Button> buttonDone() const { return buttonDone_.lock(); }
    std::shared_ptr<ui::Button> buttonSign() const { return buttonSign_.lock(); }
    std::shared_ptr<ui::Button> buttonEqual() const { return buttonEqual_.lock(); }
    std::shared_ptr<ui::Button> buttonDelete() const { return buttonDelete_.lock(); }
    // All 19 keys.
    std::vector<std::shared_ptr<ui::Button>> keys() const;

    // The locale's decimal separator.
    const std::string& separator() const { return separator_; }
    const fnd::NumberFormatter& numberFormatter() const { return numberFormatter_; }
    double oldValue() const { return oldValue_; }
    bool isNewValue() const { return isNewValue_; }
    int32_t operation() const { return operation_; }
    const std::shared_ptr<ui::View>& customView() const { return customView_; }

    // Loads the layout "Keyboard" into itself; the separator key's picture, the formatter and
    // the Done key's title follow the current locale.
    void awakeFromNib() override;
    // Sizes the keys for the arrangement, lays them out, then `updateButtons`.
    void layoutSubviews() override;
    // Stores the theme on the view, then colours the keys: action keys (operators, Done), digit
    // keys (digits, separator) and the others (sign, equals, delete).
    void setTheme(int64_t theme);
    int64_t theme() const;
    // Centres each key's picture (except Done's) in a box of at most 63 × 53 in that
    // proportion; clears the pending operation.
    void updateButtons();
    // The value of the amount text (grouping removed); 0 when it does not parse.
    double amount() const;
    // What a key does; every key first plays the input click.
    void buttonClick(ui::Button& key);
    // An operator (0 to 3) or evaluation (4) of the pending operation.
    void acceptOperation(int32_t code);

    std::string className() const override { return kClassName; }

    static void registerLayout();

private:
    friend struct KeyboardLayout;

    std::string amountText() const;
    void setAmountText(const std::string& text);
    std::string render(double value) const;
    void showValue(double value);
    void typeDigit(int64_t digit);
    void deleteLast();
    void installArrangement(bool compact);
    // The key sizes of the arrangement for the keyboard's size.
    void sizeKeys();

    std::shared_ptr<ui::Label> amountLabel_;
    std::function<void()> saveHandler_;
    bool isCompactMode_ = false;
    std::optional<std::string> currencySymbol_;
    int32_t currencyDecimalPlaces_ = 0;
    std::weak_ptr<ui::Button> buttonPlus_;
    std::weak_ptr<ui::Button> buttonMinus_;
    std::weak_ptr<ui::Button> buttonMultiply_;
    std::weak_ptr<ui::Button> buttonDivide_;
    std::vector<std::weak_ptr<ui::Button>> digits_ = std::vector<std::weak_ptr<ui::Button>>(10);
    std::weak_ptr<ui::Button> buttonSeparator_;
    std::weak_ptr<ui::Button> buttonDone_;
    std::weak_ptr<ui::Button> buttonSign_;
    std::weak_ptr<ui::Button> buttonEqual_;
    std::weak_ptr<ui::Button> buttonDelete_;
    std::string separator_ = ".";
    fnd::NumberFormatter numberFormatter_;
    double oldValue_ = 0;
    bool isNewValue_ = false;
    // None until the first layout pass would set it; a key before that changes nothing odd.
    int32_t operation_ = kNone;
    std::shared_ptr<ui::View> customView_;
    // The size constraints of the keys, whose constants follow the arrangement.
    std::vector<std::weak_ptr<ui::LayoutConstraint>> keyWidths_;
    std::vector<std::weak_ptr<ui::LayoutConstraint>> keyHeights_;
    std::weak_ptr<ui::LayoutConstraint> doneWidth_;
};

}  // namespace orv::today
