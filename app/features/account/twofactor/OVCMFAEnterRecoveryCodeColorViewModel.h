/*
 * Supplies the colours for the code entry screen in two sets, the second derived from the first.
 * The base set asks the current theme on each call and falls back to fixed colours where the theme
 * has none. The derived set replaces the tinted colours with shades of one overridable tint and
 * inherits the rest.
 */
#pragma once

// The colours of the set-up's confirmation code inside the application: the theme's tint on a
// clear background; and the white set (black tint) for the flow shown right after sign-in.

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeColorViewModel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

class OVCMFAEnterRecoveryCodeColorViewModel : public OVCEnterPasswordRecoveryCodeColorViewModel {
public:
    cg::Color backgroundColor() const override { return cg::Color::clear(); }
    // A theme without a placeholder colour gives black at half opacity.
    cg::Color placeholderColor() const override {
        return UIColorOrvane::placeholderColor().value_or(cg::Color(0, 0, 0, 0.5));
    }
    cg::Color navigationBarTintColor() const override { return themeTint(); }
    cg::Color titleTextColor() const override { return themeTint(); }
    cg::Color titleActionColor() const override { return themeTint(); }
    cg::Color disabledTitleColor() const override { return UIColorOrvane::budgetLightTextColor(); }
    cg::Color textFieldPlaceholderColor() const override { return themeTint().colorWithAlphaComponent(0.1); }
    cg::Color textFieldLineColor() const override { return cg::Color::clear(); }

protected:
    // Not virtual: a subclass changes the tinted colours by overriding the getters, not this.
    static cg::Color themeTint() { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }
};

// The background, placeholderColor and the line colour are inherited, so placeholderColor still
// follows the theme here.
class OVCMFAEnterRecoveryCodeWhiteThemeColorViewModel : public OVCMFAEnterRecoveryCodeColorViewModel {
public:
    // Overriding this one method recolours all five getters below.
    virtual cg::Color tintColor() const { return cg::Color::black(); }
    cg::Color navigationBarTintColor() const override { return tintColor(); }
    cg::Color titleTextColor() const override { return tintColor(); }
    cg::Color titleActionColor() const override { return tintColor(); }
    cg::Color disabledTitleColor() const override { return tintColor().colorWithAlphaComponent(0.5); }
    cg::Color textFieldPlaceholderColor() const override { return tintColor().colorWithAlphaComponent(0.1); }
};

}  // namespace orv
