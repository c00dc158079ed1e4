#pragma once

#include "app/kit/uikit/controllers/TransitionAnimators.h"

namespace orv {

// What the chart screen transition asks of the pie and bar report screens on both sides: which
// chart the screen being left shows, and the steps each screen takes to animate its own chart
// before, inside and after the cross-fade. The report screens implement it.
class BarChartTransitionScreen {
public:
    virtual ~BarChartTransitionScreen() = default;

    // Whether the screen shows its pie chart (else its bar chart).
    virtual bool showPieChart() const = 0;

    // The screen being left.
    virtual void prepareFromTransitionForOperation(NavigationOperation operation) = 0;
    virtual void animationBlockFromTransitionForOperation(NavigationOperation operation) = 0;
    virtual void performAfterFromTransitionForOperation(NavigationOperation operation) = 0;

    // The screen being shown.
    virtual void prepareToTransitionForOperation(NavigationOperation operation) = 0;
    virtual void animationBlockToTransitionForOperation(NavigationOperation operation) = 0;
    virtual void performAfterToTransitionForOperation(NavigationOperation operation) = 0;
    virtual void prepareToTransitionWithoutAnimationForOperation(NavigationOperation operation) = 0;
};

}  // namespace orv
