#pragma once

// The white colour set of the grouped-code entry screen for the steps shown right after a
// sign-in: black text on white, the field's box a faint grey, no field line.

#include "app/features/account/password/OVCEnterPasswordRecoveryCodeColorViewModel.h"

namespace orv {

class OVMFAEnterCodeColorViewModel : public OVCEnterPasswordRecoveryCodeColorViewModel {
public:
    virtual cg::Color tintColor() const { return cg::Color::black(); }
    cg::Color backgroundColor() const override { return cg::Color::white(); }
    cg::Color placeholderColor() const override { return cg::Color(0, 0, 0, 0.5); }
    cg::Color navigationBarTintColor() const override { return cg::Color::black(); }
    cg::Color titleTextColor() const override { return tintColor(); }
    cg::Color titleActionColor() const override { return tintColor(); }
    cg::Color disabledTitleColor() const override { return tintColor().colorWithAlphaComponent(0.7); }
    cg::Color textFieldPlaceholderColor() const override { return tintColor().colorWithAlphaComponent(0.05); }
    cg::Color textFieldLineColor() const override { return cg::Color::clear(); }
};

}  // namespace orv
