#pragma once

#include <memory>
#include <vector>

#include "platform/ui/PageViewController.h"

namespace orv {

// A page controller that can change its pages with a cross-fade instead of
// a page turn.
class CustomPageViewController : public ui::PageViewController {
public:
    // How long the fade from the shown page to the new one takes.
    static constexpr double kFadeDuration = 0.25;

    using ui::PageViewController::PageViewController;

    // Shows `controllers`. When a page shows, its view cross-dissolves into
    // the view of the last new controller; once the fade ended that view
    // leaves the hierarchy again and the pages are set without animation
    // (forward), with the completion. When none shows yet, the pages are set
    // at once, forward and animated, with the completion.
    void setViewControllersWithFaidInAnimation(
        std::vector<std::shared_ptr<ui::ViewController>> controllers, PageCompletion completion);
};

}  // namespace orv
