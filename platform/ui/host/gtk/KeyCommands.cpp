/*
 * Turns Tab and Escape into actions on the view tree and the screen stack. Tab takes the list of
 * views ready for key input, finds the first responder in it and asks its neighbours in turn to
 * take the focus. Escape walks from the root to the front screen, then pops a navigation stack or
 * dismisses that screen. No state is kept between calls: each one reads the window afresh.
 */
#include "platform/ui/host/gtk/KeyCommands.h"

#include <algorithm>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui::gtk {
namespace {

// A hidden view ends the walk of its whole branch, so its subviews need no test of their own.
void gatherKeyInputViews(const std::shared_ptr<View>& view,
                         std::vector<std::shared_ptr<View>>& found) {
    if (view->isHidden()) {
        return;
    }
    if (std::dynamic_pointer_cast<KeyInput>(view) && view->canBecomeFirstResponder()) {
        found.push_back(view);
    }
    for (const auto& subview : view->subviews()) {
        gatherKeyInputViews(subview, found);
    }
}

// The navigation stack the user sees in `controller`: itself, its tab's, or a child's.
std::shared_ptr<NavigationController> visibleNavigation(
    const std::shared_ptr<ViewController>& controller) {
    if (!controller) {
        return nullptr;
    }
    if (auto navigation = std::dynamic_pointer_cast<NavigationController>(controller)) {
        return navigation;
    }
    if (auto tabs = std::dynamic_pointer_cast<TabBarController>(controller)) {
        return visibleNavigation(tabs->selectedViewController());
    }
    for (const auto& child : controller->childViewControllers()) {
        if (auto navigation = visibleNavigation(child)) {
            return navigation;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::shared_ptr<View>> KeyCommands::keyInputViews(const Window& window) {
    std::vector<std::shared_ptr<View>> found;
    for (const auto& subview : window.subviews()) {
        gatherKeyInputViews(subview, found);
    }
    return found;
}

// With fields a, b, c and the focus on c, forwards starts at (2 + 1) % 3 = 0, which is a.
bool KeyCommands::focusNextField(Window& window, bool backwards) {
    const auto fields = keyInputViews(window);
    if (fields.empty()) {
        return false;
    }
    const auto responder = window.firstResponder();
    const auto current =
        std::find_if(fields.begin(), fields.end(),
                     [&](const auto& field) { return field.get() == responder.get(); });
    const size_t count = fields.size();
    size_t start;
    if (current == fields.end()) {
        start = backwards ? count - 1 : 0;
    } else {
        const size_t at = static_cast<size_t>(current - fields.begin());
        start = backwards ? (at + count - 1) % count : (at + 1) % count;
    }
    // A field may refuse the focus (its delegate says no): the next one is asked.
    for (size_t tried = 0; tried < count; ++tried) {
        // Adding count before subtracting keeps the unsigned index from wrapping: from 0 of 3
        // backwards it visits 0, 2, 1.
        const size_t index = backwards ? (start + count - tried) % count : (start + tried) % count;
        // Back at the field that has the focus: the others refused, or there are none.
        if (fields[index].get() == responder.get()) {
            return false;
        }
        if (fields[index]->becomeFirstResponder()) {
            return true;
        }
    }
    return false;
}

// The stack in the front screen is popped before that screen itself is dismissed.
bool KeyCommands::closeFrontScreen(Window& window) {
    auto front = window.rootViewController();
    if (!front) {
        return false;
    }
    while (auto presented = front->presentedViewController()) {
        // A screen already on its way out is passed over, so Escape acts on the one beneath.
        if (presented->isBeingDismissed()) {
            break;
        }
        front = presented;
    }
    auto navigation = visibleNavigation(front);
    if (navigation && navigation->viewControllers().size() > 1) {
        navigation->popViewControllerAnimated(true);
        return true;
    }
    if (front->presentingViewController()) {
        front->dismissViewControllerAnimated(true, nullptr);
        return true;
    }
    return false;
}

}  // namespace ui::gtk
