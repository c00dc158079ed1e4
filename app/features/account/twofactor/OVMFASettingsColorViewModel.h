/*
 * Supplies the settings screen's colours through one interface with two implementations, so the
 * controller can paint its views without knowing which set it holds. The theme version gets its
 * colours from UIColorOrvane, while the white version derives its hint, separator and accessory
 * colours from its own black tint. Neither keeps any state of its own.
 */
#pragma once

// The two-factor settings screen's colours: the current theme's inside the application, black on
// white right after sign-in (which also leaves the theme's appearance alone). Every colour is
// read when asked.

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Color.h"

namespace orv {

class OVMFASettingsColorViewModelProtocol {
public:
    virtual ~OVMFASettingsColorViewModelProtocol() = default;
    virtual cg::Color tintColor() const = 0;
    // Neither implementation below overrides this, so text follows the tint in both.
    virtual cg::Color textColor() const { return tintColor(); }
    virtual cg::Color hintTextColor() const = 0;
    virtual cg::Color switchOnTintColor() const = 0;
    virtual cg::Color separatorColor() const = 0;
    virtual cg::Color accessoryCellViewColor() const = 0;
    virtual cg::Color backgroundColor() const = 0;
    // True makes the controller use the theme's screen background; false makes it paint
    // backgroundColor and ignore the appearance.
    virtual bool useAppearance() const = 0;
};

class OVMFASettingsCurrentThemeColorViewModel : public OVMFASettingsColorViewModelProtocol {
public:
    // The theme's tint is optional, and black stands in when there is none.
    cg::Color tintColor() const override { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }
    cg::Color hintTextColor() const override { return UIColorOrvane::budgetLightTextColor(); }
    cg::Color switchOnTintColor() const override { return UIColorOrvane::transactionStateRegisteredColor(); }
    cg::Color separatorColor() const override { return UIColorOrvane::tableViewCellSeparatorColor(); }
    cg::Color accessoryCellViewColor() const override { return UIColorOrvane::tableViewCellDisclosureIndicatorColor(); }
    cg::Color backgroundColor() const override { return cg::Color::clear(); }
    bool useAppearance() const override { return true; }
};

class OVMFASettingsWhiteColorViewModel : public OVMFASettingsColorViewModelProtocol {
public:
    cg::Color tintColor() const override { return cg::Color::black(); }
    cg::Color hintTextColor() const override { return tintColor().colorWithAlphaComponent(0.7); }
    cg::Color switchOnTintColor() const override { return UIColorOrvane::buttonColorForAwsRegistration(); }
    // Black at 40% opacity; the accessory colour below reuses it, so a change here alters both.
    cg::Color separatorColor() const override { return tintColor().colorWithAlphaComponent(0.4); }
    cg::Color accessoryCellViewColor() const override { return separatorColor(); }
    cg::Color backgroundColor() const override { return cg::Color::white(); }
    bool useAppearance() const override { return false; }
};

}  // namespace orv
