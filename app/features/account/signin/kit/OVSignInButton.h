#pragma once

// The provider buttons of the newer account screens: an image square at the leading edge and
// the title centred on the whole button when it is one line and narrow enough, else 8 points
// after the image; mirrored in right-to-left layout. Content is inset 4 on every side.

#include "platform/ui/Button.h"

namespace orv {

class OVSignInButton : public ui::Button {
public:
    using ui::Button::Button;

    std::string className() const override { return "OVSignInButton"; }

    // False until its initialiser has finished.
    bool initialized() const { return initialized_; }
    void setInitialized(bool value) { initialized_ = value; }

    fnd::Rect contentRectForBounds(const fnd::Rect& bounds) const;
    fnd::Rect imageRectForContentRect(const fnd::Rect& contentRect) const;
    fnd::Rect titleRectForContentRect(const fnd::Rect& contentRect) const;

    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    void commonInit();
    bool rightToLeft() const;
    // The platform's rectangle for the title in `area`: its fitting size, vertically centred,
    // placed by the content alignment.
    fnd::Rect defaultTitleRect(const fnd::Rect& area) const;

    bool initialized_ = false;
};

}  // namespace orv
