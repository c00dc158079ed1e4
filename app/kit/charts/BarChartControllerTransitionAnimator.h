#pragma once

#include "app/kit/uikit/controllers/TransitionAnimators.h"

namespace orv {

// The push and pop between two pie and bar report screens: a cross-fade of the two screens in
// which each screen animates its own chart through its `BarChartTransitionScreen` steps. From a
// pie the fade waits for the pie to empty (half the duration, or the whole of it while the user
// drives the transition); from bars it runs as two key frames, the bars first. Screens that do
// not take the steps get the ordinary slide. Main thread only.
class BarChartControllerTransitionAnimator : public DefaultNavigationControllerTransitionAnimator {
public:
    static constexpr double kDuration = 1;

    explicit BarChartControllerTransitionAnimator(NavigationOperation operation);

    void setDefaults() override { setDuration(kDuration); }
    void animateTransition(ui::TransitionContext& context) override;
};

}  // namespace orv
