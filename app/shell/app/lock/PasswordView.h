#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
}

namespace orv {

class PasscodeKeyboard;

// The password entry of the lock screens. In simple mode it shows four digit places and slides
// its own keypad (PasscodeKeyboard) up from the bottom of a host view; in free mode it shows a
// secure text field with an OK button and uses the system keyboard. A complete entry goes to
// the validate handler (four digits 0.15 s after the fourth key, or the field's text on OK or
// Return); every other change runs the letter handler, so the owner can hide its error line.
//
// A digit place always holds "—": with secure entry off it shows the dash (empty), on it draws
// one bullet (filled). The free field is "auth.password.field", the OK button "auth.password.ok".
class PasswordView : public ui::View, public ui::TextFieldDelegate, public ThemeApplying {
public:
    static constexpr const char* kClassName = "PasswordView";
    static constexpr const char* kDigitPlaceholder = "\u2014";
    static constexpr double kDigitStripWidth = 170;
    static constexpr double kDigitWidth = 35;
    static constexpr double kOKButtonWidth = 60;
    static constexpr double kValidationDelay = 0.15;
    // The platform's keyboard types of the free field.
    static constexpr int64_t kKeyboardTypeASCIICapable = 1;
    static constexpr int64_t kKeyboardTypeNumberPad = 4;

    using ValidateHandler = std::function<void(const std::string& text)>;
    using LetterHandler = std::function<void()>;

    using ui::View::View;
    ~PasswordView() override;

    // A new entry view from its layout ("PasswordView").
    static std::shared_ptr<PasswordView> loadFromNib();
    static void registerLayout();

    // MARK: parts
    std::shared_ptr<ui::TextField> passcodeTextField() const { return passcodeTextField_.lock(); }
    std::shared_ptr<ui::View> backDigitView() const { return backDigitView_.lock(); }
    std::shared_ptr<ui::TextField> digitTextField(size_t index) const {
        return index < digits_.size() ? digits_[index].lock() : nullptr;
    }
    std::shared_ptr<ui::TextField> firstDigitTextField() const { return digitTextField(0); }
    std::shared_ptr<ui::TextField> secondDigitTextField() const { return digitTextField(1); }
    std::shared_ptr<ui::TextField> thirdDigitTextField() const { return digitTextField(2); }
    std::shared_ptr<ui::TextField> fourthDigitTextField() const { return digitTextField(3); }
    std::shared_ptr<ui::View> complexPasscodeOverlayView() const { return overlayView_.lock(); }
    std::shared_ptr<ui::Button> OKButton() const { return okButton_.lock(); }
    const std::shared_ptr<PasscodeKeyboard>& keyboard() const { return keyboard_; }

    // The side margins of the entry band and the widths of the digit strip and of one place.
    double leftConstraint() const { return leftMargin_; }
    double rightConstraint() const { return rightMargin_; }
    double backDigitWidthConstraint() const { return kDigitStripWidth; }
    double digitWidthConstraint() const { return kDigitWidth; }

    // MARK: state
    std::shared_ptr<ui::View> viewForKeyboard() const { return viewForKeyboard_.lock(); }
    // The host at whose bottom the keypad slides in; none takes the keypad away from the
    // previous host.
    void setViewForKeyboard(const std::shared_ptr<ui::View>& host);
    bool isSimple() const { return isSimple_; }
    void setIsSimple(bool simple);
    bool secureTextEntry() const { return secureTextEntry_; }
    // All four places filled (true) or empty (false).
    void setSecureTextEntry(bool secure);
    void setValidateHandler(ValidateHandler handler) { validateHandler_ = std::move(handler); }
    void setEnterPasswordLetterHandler(LetterHandler handler) {
        letterHandler_ = std::move(handler);
    }

    // MARK: input
    void beginEditing();
    void endEdinting();
    void resetTextFields();
    // The keypad's frame in the host.
    fnd::Rect keyboardFrame() const;
    void updateViewConstraints();
    void showCustomKeyboard();
    void hideCustomKeyboard(bool focusTextField);
    // The entry changed to `text`; the answer says whether the change is taken.
    bool textDidChanged(const std::string& text);
    void validatePasscode(const std::string& text);
    void okButtonClic();
    void keyboardDidHide();

    bool textFieldShouldChangeCharactersInRange(ui::TextField& field, const fnd::Range& range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(ui::TextField& field) override;

    void awakeFromNib() override;
    void layoutSubviews() override;
    void applyTheme() override;

private:
    friend struct PasswordViewLayout;

    fnd::Rect pinnedKeyboardFrame(const ui::View& host) const;
    cg::Color entryTint() const;

    std::weak_ptr<ui::TextField> passcodeTextField_;
    std::weak_ptr<ui::View> backDigitView_;
    std::array<std::weak_ptr<ui::TextField>, 4> digits_;
    std::weak_ptr<ui::View> overlayView_;
    std::weak_ptr<ui::Button> okButton_;
    std::weak_ptr<ui::View> viewForKeyboard_;
    std::shared_ptr<PasscodeKeyboard> keyboard_;
    bool isSimple_ = false;
    bool secureTextEntry_ = false;
    double leftMargin_ = 0;
    double rightMargin_ = 0;
    ValidateHandler validateHandler_;
    LetterHandler letterHandler_;
    fnd::NotificationObserverToken keyboardObservation_;
};

}  // namespace orv
