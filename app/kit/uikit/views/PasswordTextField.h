#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TextField.h"

namespace ui {
class Button;
}

namespace orv {

// A text field for passwords with a show/hide button: secure entry at first; while editing a
// non-empty text, a 35 × 35 button at the trailing side ("showPassword" while the text is
// hidden, "hidePassword" while it shows, drawn in `eyesColor`) toggles secure entry.
class PasswordTextField : public ui::TextField {
public:
    static constexpr const char* kClassName = "PasswordTextField";
    static constexpr double kButtonSize = 35;

    using ui::TextField::TextField;

    // The button, made on first use.
    std::shared_ptr<ui::Button> showHideButton();
    const cg::Color& eyesColor() const { return eyesColor_; }
    void setEyesColor(const cg::Color& color);

    void setText(std::string text) override;
    void replaceTextBytes(size_t from, size_t count, std::string_view replacement) override;
    // Hides or shows the text and keeps the button current.
    void setSecureTextEntry(bool secure);
    void showHideButtonClick();

    void awakeFromNib() override;

protected:
    void didInit() override;

private:
    void setUpPasswordField();
    void updateShowHideButton();

    std::shared_ptr<ui::Button> showHideButton_;
    std::shared_ptr<ui::View> buttonContainer_;
    cg::Color eyesColor_;
    bool setUp_ = false;
};

}  // namespace orv
