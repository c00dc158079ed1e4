#pragma once

// The confirmed screen's colours: the current theme's inside the application, black on white
// right after sign-in.

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Color.h"

namespace orv {

class OVCMFAConfirmedColorViewModel {
public:
    virtual ~OVCMFAConfirmedColorViewModel() = default;
    virtual cg::Color tintColor() const { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }
    virtual cg::Color navigationBarTintColor() const { return tintColor(); }
    virtual cg::Color textColor() const { return tintColor(); }
    virtual cg::Color separatorColor() const { return UIColorOrvane::tableViewCellSeparatorColor(); }
    virtual cg::Color shareButtonColor() const { return tintColor(); }
    virtual cg::Color recoveryKeyInfoTextColor() const { return UIColorOrvane::budgetLightTextColor(); }
    virtual cg::Color activityTintColor() const { return tintColor(); }
    // Whether the screen follows the theme's appearance (the white set does not).
    virtual bool followsTheme() const { return true; }
};

class OVCMFAConfirmedWhiteThemeColorViewModel : public OVCMFAConfirmedColorViewModel {
public:
    cg::Color tintColor() const override { return cg::Color::black(); }
    cg::Color separatorColor() const override { return cg::Color(212 / 255.0, 210 / 255.0, 214 / 255.0, 1); }
    cg::Color recoveryKeyInfoTextColor() const override { return tintColor().colorWithAlphaComponent(0.5); }
    bool followsTheme() const override { return false; }
};

}  // namespace orv
