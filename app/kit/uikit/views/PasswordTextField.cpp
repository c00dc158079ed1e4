/*
 * Ties the right view of a text field to its text and its secure-entry state. Typing, through the
 * editing-changed action, and the setters here for text and secure entry end in
 * updateShowHideButton, which picks the icon and attaches or removes the button. Setup is called
 * from both didInit and awakeFromNib, so it has to bear being repeated.
 */
#include "app/kit/uikit/views/PasswordTextField.h"

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"

namespace orv {

void PasswordTextField::didInit() {
    ui::TextField::didInit();
    setUpPasswordField();
}

void PasswordTextField::awakeFromNib() {
    ui::TextField::awakeFromNib();
    setUpPasswordField();
}

void PasswordTextField::setUpPasswordField() {
    // Calls the base setter, because this class's own would also refresh the button, which the
    // last step here does anyway.
    ui::TextField::setSecureTextEntry(true);
    setRightViewMode(ui::TextFieldViewMode::WhileEditing);
    eyesColor_ =
        UIColorOrvane::tintColor().value_or(cg::Color::black()).colorWithAlphaComponent(0.5);
    if (showHideButton_) {
        showHideButton_->setTintColor(eyesColor_);
    }
    // Keeps a repeated setup from registering the action twice, which would refresh the button
    // twice for each edit.
    if (!setUp_) {
        setUp_ = true;
        std::weak_ptr<PasswordTextField> weakSelf = self<PasswordTextField>();
        addAction(ui::ControlEvent::EditingChanged, [weakSelf] {
            if (auto field = weakSelf.lock()) {
                field->updateShowHideButton();
            }
        });
    }
    updateShowHideButton();
}

std::shared_ptr<ui::Button> PasswordTextField::showHideButton() {
    if (showHideButton_) {
        return showHideButton_;
    }
    showHideButton_ = ui::create<ui::Button>(fnd::Rect(0, 0, kButtonSize, kButtonSize));
    showHideButton_->setAccessibilityIdentifier("password.showHide");
    showHideButton_->setImageEdgeInsets(cg::EdgeInsets{5, 5, 5, 5});
    showHideButton_->setTintColor(eyesColor_);
    std::weak_ptr<PasswordTextField> weakSelf = self<PasswordTextField>();
    showHideButton_->addAction(ui::ControlEvent::TouchUpInside, [weakSelf] {
        if (auto field = weakSelf.lock()) {
            field->showHideButtonClick();
        }
    });
    return showHideButton_;
}

void PasswordTextField::setEyesColor(const cg::Color& color) {
    eyesColor_ = color;
    // Going through the accessor creates the button if need be, even while the text is empty.
    showHideButton()->setTintColor(color);
}

void PasswordTextField::setText(std::string text) {
    ui::TextField::setText(std::move(text));
    updateShowHideButton();
}

void PasswordTextField::replaceTextBytes(size_t from, size_t count, std::string_view replacement) {
    ui::TextField::replaceTextBytes(from, count, replacement);
    updateShowHideButton();
}

void PasswordTextField::setSecureTextEntry(bool secure) {
    ui::TextField::setSecureTextEntry(secure);
    updateShowHideButton();
}

void PasswordTextField::showHideButtonClick() {
    setSecureTextEntry(!isSecureTextEntry());
}

void PasswordTextField::updateShowHideButton() {
    // An empty text drops the right view but keeps the button and its container, which are used
    // again once there is text.
    if (text().empty()) {
        setRightView(nullptr);
        return;
    }
    auto button = showHideButton();
    auto image = cg::Image::imageNamed(isSecureTextEntry() ? "showPassword" : "hidePassword");
    // Template rendering lets the button's tint, and so the eye colour, decide the icon's colour.
    button->setImage(
        image ? image->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate) : nullptr,
        ui::ControlStates::Normal);
    if (!buttonContainer_) {
        buttonContainer_ = ui::create<ui::View>(fnd::Rect(0, 0, kButtonSize, kButtonSize));
        buttonContainer_->addSubview(button);
    }
    if (rightView() != buttonContainer_) {
        setRightView(buttonContainer_);
    }
}

}  // namespace orv
