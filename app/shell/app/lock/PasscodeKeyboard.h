#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
}

namespace orv {

// The digit keypad of the code entry: keys 0 to 9 and delete, laid out in four rows of three
// above the bottom safe-area inset (on a phone). It keeps at most four digits; every accepted
// key reports the new text to the change handler. A key's tag is its meaning: 0 to 9 the digit,
// 10 (or more) delete. Keys carry the accessibility identifiers "keypad.0" to "keypad.9" and
// "keypad.delete".
class PasscodeKeyboard : public ui::View, public ThemeApplying {
public:
    static constexpr const char* kClassName = "PasscodeKeyboard";
    static constexpr int64_t kDeleteTag = 10;
    static constexpr size_t kMaximumLength = 4;

    using ChangeHandler = std::function<void(const std::string& text)>;

    using ui::View::View;
    ~PasscodeKeyboard() override;

    // A new keypad from its layout.
    static std::shared_ptr<PasscodeKeyboard> loadFromNib();
    static void registerLayout();

    const std::string& text() const { return text_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    std::shared_ptr<ui::View> backgroundView() const { return backgroundView_.lock(); }
    // The space kept free under the keys: the window's bottom safe-area inset on a phone.
    double keyboardBottomInset() const { return bottomInset_; }
    void setKeyboardBottomInset(double inset);
    const fnd::Rect& cachedBounds() const { return cachedBounds_; }
    // Whether the keypad is in a view hierarchy.
    bool isVisible() const { return superview() != nullptr; }

    void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

    // Every key's action: appends a digit (up to four), deletes the last one, or does nothing.
    void buttonClick(int64_t tag);
    void clearText() { text_.clear(); }

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

private:
    friend struct PasscodeKeyboardLayout;

    std::string text_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::weak_ptr<ui::View> backgroundView_;
    double bottomInset_ = 0;
    fnd::Rect cachedBounds_;
    ChangeHandler changeHandler_;
};

}  // namespace orv
