/*
 * Keeps two sets of look values, normal and disabled, and shows the one that fits the enabled
 * state. Each setter and each overridden state change ends in applyLook, which writes the
 * background to the view and the border and radius to the layer. Title colours are the exception:
 * they are kept by the base button per control state, not in members here.
 */
#include "app/kit/uikit/views/OVBorderedButton.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

void OVBorderedButton::applySubmitButtonStyle(const std::shared_ptr<fnd::Object>& object) {
    // The cast gives null both for an object of another class and for a null pointer, so the check
    // below covers the two cases.
    auto button = std::dynamic_pointer_cast<OVBorderedButton>(object);
    if (!button) {
        OV_LOG_DEBUG("Try to configure not OVBorderedButton");
        return;
    }
    const cg::Color green = UIColorOrvane::buttonColorForAwsRegistration();
    button->setNormalBackgroundColor(green);
    button->setNormalCornerRadius(3);
    // The normal border colour is cleared as well because the disabled look falls back to it.
    button->setNormalBorderColor(std::nullopt);
    button->setNormalBorderWidth(0);
    button->setNormalTitleColor(cg::Color::white());
    // The same green at lower alpha; the white disabled title set below is not faded with it.
    button->setDisabledBackgroundColor(green.colorWithAlphaComponent(0.3f));
    button->setDisabledCornerRadius(3);
    button->setDisabledBorderColor(std::nullopt);
    button->setDisabledBorderWidth(0);
    button->setDisabledTitleColor(cg::Color::white());
}

void OVBorderedButton::setNormalBorderColor(std::optional<cg::Color> color) {
    normalBorderColor_ = std::move(color);
    applyLook();
}

void OVBorderedButton::setNormalBackgroundColor(std::optional<cg::Color> color) {
    normalBackgroundColor_ = std::move(color);
    applyLook();
}

void OVBorderedButton::setDisabledBorderColor(std::optional<cg::Color> color) {
    disabledBorderColor_ = std::move(color);
    applyLook();
}

void OVBorderedButton::setDisabledBackgroundColor(std::optional<cg::Color> color) {
    disabledBackgroundColor_ = std::move(color);
    applyLook();
}

void OVBorderedButton::setNormalBorderWidth(double width) {
    normalBorderWidth_ = width;
    applyLook();
}

void OVBorderedButton::setNormalCornerRadius(double radius) {
    normalCornerRadius_ = radius;
    applyLook();
}

void OVBorderedButton::setDisabledBorderWidth(double width) {
    disabledBorderWidth_ = width;
    applyLook();
}

void OVBorderedButton::setDisabledCornerRadius(double radius) {
    disabledCornerRadius_ = radius;
    applyLook();
}

std::optional<cg::Color> OVBorderedButton::normalTitleColor() const {
    return titleColorForState(ui::ControlStates::Normal);
}

void OVBorderedButton::setNormalTitleColor(std::optional<cg::Color> color) {
    setTitleColor(std::move(color), ui::ControlStates::Normal);
    applyLook();
}

std::optional<cg::Color> OVBorderedButton::disabledTitleColor() const {
    return titleColorForState(ui::ControlStates::Disabled);
}

void OVBorderedButton::setDisabledTitleColor(std::optional<cg::Color> color) {
    setTitleColor(std::move(color), ui::ControlStates::Disabled);
    applyLook();
}

void OVBorderedButton::setEnabled(bool enabled) {
    // The base class must take the new state first, since applyLook chooses the look by
    // isEnabled().
    ui::Button::setEnabled(enabled);
    applyLook();
}

void OVBorderedButton::setSelected(bool selected) {
    ui::Button::setSelected(selected);
    applyLook();
}

void OVBorderedButton::setHighlighted(bool highlighted) {
    ui::Button::setHighlighted(highlighted);
    applyLook();
}

// Writes the whole look afresh from the stored values, so calling it repeatedly is harmless and
// setters may come in any order.
void OVBorderedButton::applyLook() {
    const auto& buttonLayer = layer();
    if (isEnabled()) {
        // With no colour stored, the view's present background is left as it is and not cleared.
        if (normalBackgroundColor_) {
            setBackgroundColor(normalBackgroundColor_);
        }
        buttonLayer->setCornerRadius(normalCornerRadius_);
        buttonLayer->setBorderColor(normalBorderColor_);
        buttonLayer->setBorderWidth(normalBorderWidth_);
        return;
    }
    // The disabled colour wins, then the normal one; with neither, the background stays untouched.
    if (disabledBackgroundColor_ || normalBackgroundColor_) {
        setBackgroundColor(disabledBackgroundColor_ ? disabledBackgroundColor_
                                                    : normalBackgroundColor_);
    }
    buttonLayer->setCornerRadius(disabledCornerRadius_);
    // Only the colour falls back to the normal look. Width and radius do not, so a button with a
    // normal width of 1 and no disabled width loses its border while disabled.
    buttonLayer->setBorderColor(disabledBorderColor_ ? disabledBorderColor_ : normalBorderColor_);
    buttonLayer->setBorderWidth(disabledBorderWidth_);
}

}  // namespace orv
