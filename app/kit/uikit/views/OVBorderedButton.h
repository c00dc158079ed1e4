#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Object.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Button.h"

namespace orv {

// A button with one look while enabled and another while disabled:
// background colour, corner radius, border colour and width, title colour.
// A disabled look without colours of its own keeps the enabled colours.
// Selected and highlighted buttons look as enabled ones do.
class OVBorderedButton : public ui::Button {
public:
    using ui::Button::Button;

    // The sign-in forms' submit button: the registration green with radius
    // 3 and white titles, faded to 30 % while disabled, no border. Anything
    // but a bordered button is left alone (with a debug message).
    static void applySubmitButtonStyle(const std::shared_ptr<fnd::Object>& object);

    const std::optional<cg::Color>& normalBorderColor() const { return normalBorderColor_; }
    void setNormalBorderColor(std::optional<cg::Color> color);
    const std::optional<cg::Color>& normalBackgroundColor() const { return normalBackgroundColor_; }
    void setNormalBackgroundColor(std::optional<cg::Color> color);
    const std::optional<cg::Color>& disabledBorderColor() const { return disabledBorderColor_; }
    void setDisabledBorderColor(std::optional<cg::Color> color);
    const std::optional<cg::Color>& disabledBackgroundColor() const {
        return disabledBackgroundColor_;
    }
    void setDisabledBackgroundColor(std::optional<cg::Color> color);
    double normalBorderWidth() const { return normalBorderWidth_; }
    void setNormalBorderWidth(double width);
    double normalCornerRadius() const { return normalCornerRadius_; }
    void setNormalCornerRadius(double radius);
    double disabledBorderWidth() const { return disabledBorderWidth_; }
    void setDisabledBorderWidth(double width);
    double disabledCornerRadius() const { return disabledCornerRadius_; }
    void setDisabledCornerRadius(double radius);
    // The button's title colours for the normal and the disabled state.
    std::optional<cg::Color> normalTitleColor() const;
    void setNormalTitleColor(std::optional<cg::Color> color);
    std::optional<cg::Color> disabledTitleColor() const;
    void setDisabledTitleColor(std::optional<cg::Color> color);

    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;

private:
    void applyLook();

    std::optional<cg::Color> normalBorderColor_;
    std::optional<cg::Color> normalBackgroundColor_;
    std::optional<cg::Color> disabledBorderColor_;
    std::optional<cg::Color> disabledBackgroundColor_;
    double normalBorderWidth_ = 0;
    double normalCornerRadius_ = 0;
    double disabledBorderWidth_ = 0;
    double disabledCornerRadius_ = 0;
};

}  // namespace orv
