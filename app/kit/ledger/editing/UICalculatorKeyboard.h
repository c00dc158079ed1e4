#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class LayoutContext;
}  // namespace ui

namespace orv {

// The keypad of amount entry. It computes nothing: every key plays the input click and hands
// its code (the button's tag) to keyboardItemHandler. The codes are the contract with the
// amount rows: 0-9 digits, 10 decimal separator, 11 done, 12 delete, 13 sign, 14 plus,
// 15 minus, 16 multiply, 17 divide, 18 equals, 19 currency. Each key's accessibility
// identifier is "calc.<code>" and follows the code when the layout switches.
//
// Made from the layout "UICalculatorKeyboard" (kClassName): one per amount row on a phone,
// one shared by the process on a tablet. On a phone it takes the main screen's width and a
// height of the bottom safe-area inset plus round(width × 0.69), or × 0.75 on screens of at
// most 320 points.
class UICalculatorKeyboard : public ui::View, public ThemeApplying {
public:
    static constexpr const char* kClassName = "UICalculatorKeyboard";
    using ItemHandler = std::function<void(uint64_t code)>;

    enum KeyCode : int64_t {
        kSeparator = 10,
        kDone = 11,
        kDelete = 12,
        kSign = 13,
        kPlus = 14,
        kMinus = 15,
        kMultiply = 16,
        kDivide = 17,
        kEquals = 18,
        kCurrency = 19,
    };

    using ui::View::View;
    ~UICalculatorKeyboard() override;

    // A new keypad from its layout; null when the layout is not registered.
    static std::shared_ptr<UICalculatorKeyboard> loadFromNib();
    static void registerLayout();
    // The phone keypad's height for a screen width and bottom inset.
    static double heightForWidth(double width, double bottomInset);

    bool blocked() const { return blocked_; }
    void setBlocked(bool blocked) { blocked_ = blocked; }
    bool currencyKeyboard() const { return currencyKeyboard_; }
    // YES: the currency key sends 19 (no picture; the row titles it with the currency's code)
    // and the done key becomes delete ("calcBack"). NO: the delete key becomes done
    // ("calcDone") and the currency key's place deletes ("calcBack").
    void setCurrencyKeyboard(bool currencyKeyboard);

    const ItemHandler& keyboardItemHandler() const { return keyboardItemHandler_; }
    void setKeyboardItemHandler(ItemHandler handler) { keyboardItemHandler_ = std::move(handler); }

    // The action of every key: the input click, then the handler (when set) with the tag.
    void buttonClick(const ui::Button& sender);
    // The first key carrying `code`, or null.
    std::shared_ptr<ui::Button> keyWithCode(int64_t code) const;
    // Moves the button up by half a point and makes it half a point wider and taller.
    static void changeButtonFrame(ui::Button& button);

    // Outlets.
    const std::shared_ptr<ui::Button>& buttonPlus() const { return buttonPlus_; }
    const std::shared_ptr<ui::Button>& buttonMinus() const { return buttonMinus_; }
    const std::shared_ptr<ui::Button>& buttonMultiply() const { return buttonMultiply_; }
    const std::shared_ptr<ui::Button>& buttonDivide() const { return buttonDivide_; }
    // The digit keys 0 to 9, by digit.
    const std::vector<std::shared_ptr<ui::Button>>& digitButtons() const { return digits_; }
    const std::shared_ptr<ui::Button>& buttonSeparator() const { return buttonSeparator_; }
    const std::shared_ptr<ui::Button>& buttonCurrency() const { return buttonCurrency_; }
    const std::shared_ptr<ui::Button>& buttonSign() const { return buttonSign_; }
    const std::shared_ptr<ui::Button>& buttonEqual() const { return buttonEqual_; }
    const std::shared_ptr<ui::Button>& buttonDelete() const { return buttonDelete_; }
    std::shared_ptr<ui::View> backgroundView() const { return backgroundView_.lock(); }
    // The space kept under the keys (its constant): the bottom safe-area inset on a phone.
    const ui::LayoutConstraintPtr& keyboardBottomConstraint() const {
        return keyboardBottomConstraint_;
    }

    void awakeFromNib() override;
    void applyTheme() override;
    void applyColors();
    void didMoveToSuperview() override;
    void layoutSubviews() override;

private:
    friend struct UICalculatorKeyboardLayout;

    void setCode(ui::Button& button, int64_t code);
    void setKeyImage(ui::Button& button, const char* name);
    void sizeForScreen();

    bool blocked_ = false;
    bool currencyKeyboard_ = false;
    ItemHandler keyboardItemHandler_;
    std::shared_ptr<ui::Button> buttonPlus_;
    std::shared_ptr<ui::Button> buttonMinus_;
    std::shared_ptr<ui::Button> buttonMultiply_;
    std::shared_ptr<ui::Button> buttonDivide_;
    std::vector<std::shared_ptr<ui::Button>> digits_;
    std::shared_ptr<ui::Button> buttonSeparator_;
    std::shared_ptr<ui::Button> buttonCurrency_;
    std::shared_ptr<ui::Button> buttonSign_;
    std::shared_ptr<ui::Button> buttonEqual_;
    std::shared_ptr<ui::Button> buttonDelete_;
    std::weak_ptr<ui::View> backgroundView_;
    ui::LayoutConstraintPtr keyboardBottomConstraint_;
    // The keys in their places: a grid of five columns and four rows.
    struct Place {
        std::weak_ptr<ui::Button> key;
        int column;
        int row;
        int rows;
    };
    std::vector<Place> places_;
};

}  // namespace orv
