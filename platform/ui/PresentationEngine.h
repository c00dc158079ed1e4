#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace ui {

// Runs presentations and dismissals for ViewController: finds the
// presentation context, makes the presentation controller, adapts the
// style to the traits, builds the container view and drives the transition
// with the right animator and appearance calls.
class PresentationEngine {
public:
    using Completion = std::function<void()>;

    static void present(ViewController& source, const std::shared_ptr<ViewController>& presented,
                        bool animated, Completion completion);
    static void dismiss(ViewController& caller, bool animated, Completion completion);
    // The presentation controller a controller of the popover style gets
    // before it is presented (so that its anchor can be set).
    static std::shared_ptr<PresentationController> makePopoverController(
        const std::shared_ptr<ViewController>& presented);
    // Dismisses `target` (presented by `presenter` through `controller`);
    // `platformOnly` skips the custom animators (for controllers taken away
    // at once under the one being dismissed).
    static void finishDismissal(const std::shared_ptr<ViewController>& target,
                                const std::shared_ptr<ViewController>& presenter,
                                const std::shared_ptr<PresentationController>& controller,
                                bool animated, bool platformOnly, Completion completion);
    // The traits changed: every presentation in `root`'s chain adapts anew
    // and lays out again.
    static void traitsDidChange(ViewController& root);
};

}  // namespace ui
