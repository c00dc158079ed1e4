#pragma once

// The colours of the grouped-code entry screen: fixed, not the theme's. Subclasses (the white
// set of the two-factor steps) override some of them.

#include "platform/graphics/Color.h"

namespace orv {

class OVCEnterPasswordRecoveryCodeColorViewModel {
public:
    virtual ~OVCEnterPasswordRecoveryCodeColorViewModel() = default;
    virtual cg::Color backgroundColor() const { return cg::Color::white(); }
    virtual cg::Color placeholderColor() const { return cg::Color(0, 0, 0, 0.5); }
    virtual cg::Color navigationBarTintColor() const { return cg::Color(90 / 255.0, 89 / 255.0, 81 / 255.0, 1); }
    virtual cg::Color titleTextColor() const { return cg::Color(0, 0, 0, 0.4); }
    virtual cg::Color titleActionColor() const { return cg::Color(0, 0, 0, 0.6); }
    virtual cg::Color disabledTitleColor() const { return cg::Color(0, 0, 0, 0.3); }
    // The set's own background.
    virtual cg::Color textFieldPlaceholderColor() const { return backgroundColor(); }
    virtual cg::Color textFieldLineColor() const { return cg::Color(0, 0, 0, 0.15); }
};

}  // namespace orv
