/*
 * Supplies the recovery-key screen with colours through one abstract interface that has two
 * stateless implementations. The text and placeholder colours derive from the tint in the base
 * class, and both implementations derive further colours from it. These go through the virtual
 * tintColor(), so changing a tint changes them as well.
 */
#pragma once

// The recovery-key screen's colours: the current theme's inside the application, black on white
// right after sign-in. Every colour is read when asked.

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Color.h"

namespace orv {

class OVMFARecoveryCodeColorViewModelProtocol {
public:
    virtual ~OVMFARecoveryCodeColorViewModelProtocol() = default;
    virtual cg::Color tintColor() const = 0;
    virtual cg::Color textColor() const { return tintColor(); }
    virtual cg::Color hintTextColor() const = 0;
    virtual cg::Color separatorColor() const = 0;
    virtual cg::Color accessoryCellViewColor() const = 0;
    virtual cg::Color linkColor() const = 0;
    virtual cg::Color backgroundColor() const = 0;
    // Keeps the tint's hue and replaces its opacity: a solid black tint gives black at alpha 0.1.
    virtual cg::Color recoveryCodePlaceholderColor() const { return tintColor().colorWithAlphaComponent(0.1); }
    virtual bool useAppearance() const = 0;
};

class OVMFARecoveryCodeCurrentThemeColorViewModel : public OVMFARecoveryCodeColorViewModelProtocol {
public:
    // The theme may have no tint. Black then stands in, also for the text, accessory, link and
    // placeholder colours that follow the tint.
    cg::Color tintColor() const override { return UIColorOrvane::tintColor().value_or(cg::Color::black()); }
    cg::Color hintTextColor() const override { return UIColorOrvane::budgetLightTextColor(); }
    cg::Color separatorColor() const override { return UIColorOrvane::tableViewCellSeparatorColor(); }
    cg::Color accessoryCellViewColor() const override { return tintColor(); }
    cg::Color linkColor() const override { return tintColor(); }
    // Alpha 0 is a signal as well as a colour: the controller tests for it and paints the theme's
    // screen colour instead.
    cg::Color backgroundColor() const override { return cg::Color::clear(); }
    bool useAppearance() const override { return true; }
};

class OVMFARecoveryCodeWhiteColorViewModel : public OVMFARecoveryCodeColorViewModelProtocol {
public:
    cg::Color tintColor() const override { return cg::Color::black(); }
    cg::Color hintTextColor() const override { return tintColor().colorWithAlphaComponent(0.7); }
    cg::Color separatorColor() const override { return tintColor().colorWithAlphaComponent(0.4); }
    // Follows the separator, so it is black at alpha 0.4 and not the solid tint.
    cg::Color accessoryCellViewColor() const override { return separatorColor(); }
    cg::Color linkColor() const override { return cg::Color(0, 0.48, 1, 1); }
    cg::Color backgroundColor() const override { return cg::Color::white(); }
    bool useAppearance() const override { return false; }
};

}  // namespace orv
