#pragma once

#include <memory>

#include "app/kit/uikit/controllers/TransitionAnimators.h"

namespace orv {

// From a picker holding a picked value to the transaction editor: the picker slides away to the
// right while it fades, the editor fades in, and the picked tile's parts fly onto the editor's
// category row, all over T easing in and out. The flight's overlay goes 0.1 s after the end.
class CategoryToTransactionAnimator
    : public BaseTransitionAnimator,
      public std::enable_shared_from_this<CategoryToTransactionAnimator> {
public:
    static constexpr float kDuration = 0.3f;
    static constexpr double kOverlayDelay = 0.1;

    CategoryToTransactionAnimator() { setDuration(kDuration); }
    void setDefaults() override { setDuration(kDuration); }
    void animateTransition(ui::TransitionContext& context) override;
};

}  // namespace orv
