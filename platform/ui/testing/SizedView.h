#pragma once

#include "platform/ui/View.h"

namespace ui::testing {

// A view with a fixed intrinsic size, changed on demand.
class Sized : public View {
public:
    explicit Sized(fnd::Size natural = {}) : natural_(natural) {}
    fnd::Size intrinsicContentSize() const override { return natural_; }
    void setNatural(fnd::Size natural) {
        natural_ = natural;
        invalidateIntrinsicContentSize();
    }

private:
    fnd::Size natural_;
};

}  // namespace ui::testing
