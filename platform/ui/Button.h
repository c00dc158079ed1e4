/*
 * Declares a button that stores its looks in one map per kind of value, keyed by control state.
 * The current values are looked up from state() at each call rather than cached; the label and
 * image view hold the last ones shown and are brought up to date by updateContent. Subclasses can
 * hook into building, state changes, layout and drawing through the overrides.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/AttributedString.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

// The numbers are explicit and leave out 6, so they do not follow from position. Button treats
// just two kinds apart: Custom has a white default title where the others use the tint, and System
// has a smaller font and a minimum height.
enum class ButtonType : int64_t {
    Custom = 0,
    System = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5,
    Close = 7,
};

// A control with a title and an image over a background picture, each kept
// per control state. A value not set for the current state falls back to
// the one for the normal state.
class Button : public Control {
public:
    explicit Button(const fnd::Rect& frame = {}, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type);

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, ControlState state);
    // Includes the fallback to Normal, so a result does not prove that the state has a title of
    // its own.
    std::optional<std::string> titleForState(ControlState state) const;
    void setTitleColor(std::optional<cg::Color> color, ControlState state);
    std::optional<cg::Color> titleColorForState(ControlState state) const;
    void setAttributedTitle(std::optional<fnd::AttributedString> title, ControlState state);
    std::optional<fnd::AttributedString> attributedTitleForState(ControlState state) const;
    void setImage(std::shared_ptr<const cg::Image> image, ControlState state);
    std::shared_ptr<const cg::Image> imageForState(ControlState state) const;
    void setBackgroundImage(std::shared_ptr<const cg::Image> image, ControlState state);
    std::shared_ptr<const cg::Image> backgroundImageForState(ControlState state) const;

    // The values for the current state.
    std::optional<std::string> currentTitle() const { return titleForState(state()); }
    // Not optional, unlike titleColorForState: a default by type fills in when no colour is set.
    cg::Color currentTitleColor() const;
    std::optional<fnd::AttributedString> currentAttributedTitle() const {
        return attributedTitleForState(state());
    }
    std::shared_ptr<const cg::Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<const cg::Image> currentBackgroundImage() const {
        return backgroundImageForState(state());
    }

    // The label and image view that show the title and image.
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    // Null until buildParts has run. A picture set directly on the view lasts only until the next
    // updateContent, which puts the button's own back.
    const std::shared_ptr<ImageView>& imageView() const { return imageView_; }

    const cg::EdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    void setContentEdgeInsets(const cg::EdgeInsets& insets);
    const cg::EdgeInsets& titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(const cg::EdgeInsets& insets);
    const cg::EdgeInsets& imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(const cg::EdgeInsets& insets);
    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool adjusts) { adjustsImageWhenHighlighted_ = adjusts; }

    fnd::Size intrinsicContentSize() const override;
    fnd::Size sizeThatFits(const fnd::Size& size) const override;
    void layoutSubviews() override;
    void draw(cg::Context& context, const fnd::Rect& rect) override;
    void tintColorDidChange() override;
    void describeForDump(DumpAttributes& attributes) const override;

protected:
    void buildParts() override;
    void stateDidChange() override;
    // Shows the current state's title and image in the label and image view.
    void updateContent();

private:
    // The body is in Button.cpp, which is enough because only the members defined there call it.
    template <typename T>
    static std::optional<T> lookup(const std::map<ControlState, T>& values, ControlState state);
    // The title's natural size; layoutSubviews may cut it to the room left.
    fnd::Size titleSize() const;
    fnd::Size imageSize() const;

    // Fixed at construction: buildParts picks the title font from it once.
    ButtonType type_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    // Each key is a complete state, so a combination such as Disabled | Selected is an entry of
    // its own.
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, cg::Color> titleColors_;
    std::map<ControlState, fnd::AttributedString> attributedTitles_;
    std::map<ControlState, std::shared_ptr<const cg::Image>> images_;
    std::map<ControlState, std::shared_ptr<const cg::Image>> backgroundImages_;
    // These surround image and title together and count in the intrinsic size; the two below
    // affect layout only.
    cg::EdgeInsets contentEdgeInsets_;
    cg::EdgeInsets titleEdgeInsets_;
    cg::EdgeInsets imageEdgeInsets_;
    bool adjustsImageWhenHighlighted_ = true;
};

}  // namespace ui
