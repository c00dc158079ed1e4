#pragma once

// The colours of the authenticator set-up screen inside the application: the current theme's.

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Color.h"

namespace orv {

class OVCMFASetupColorViewModel {
public:
    virtual ~OVCMFASetupColorViewModel() = default;
    virtual cg::Color tintColor() const { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }
    virtual cg::Color textColor() const { return tintColor(); }
    virtual cg::Color copyTextColor() const { return UIColorOrvane::budgetLightTextColor(); }
    virtual cg::Color keyBackgroundColor() const { return tintColor().colorWithAlphaComponent(0.1); }
    virtual cg::Color separatorColor() const { return tintColor(); }
    virtual cg::Color activityTintColor() const { return tintColor(); }
    virtual cg::Color copiedTextColor() const { return UIColorOrvane::waitViewTextColor(); }
    virtual cg::Color copiedBackgroundColor() const { return UIColorOrvane::waitViewColor(); }
    // Whether the screen follows the theme's appearance (the white set does not).
    virtual bool followsTheme() const { return true; }
};

// The white set for the flow shown right after sign-in: black on white.
class OVCMFASetupWhiteThemeColorViewModel : public OVCMFASetupColorViewModel {
public:
    cg::Color tintColor() const override { return cg::Color::black(); }
    cg::Color copyTextColor() const override { return tintColor().colorWithAlphaComponent(0.5); }
    cg::Color keyBackgroundColor() const override { return tintColor().colorWithAlphaComponent(0.05); }
    cg::Color copiedTextColor() const override { return cg::Color::white(); }
    cg::Color copiedBackgroundColor() const override { return cg::Color(0, 0, 0, 0.7); }
    bool followsTheme() const override { return false; }
};

}  // namespace orv
