/*
 * Adds popovers, localisation, theming, bar handling, device checks and reported navigation to
 * view controllers from the outside. Per-controller state sits in a ControllerExtras attached to
 * the controller: setters go through extras(), while const getters read shared defaults when
 * nothing is attached. Setting a localisation handler starts an observation of language changes,
 * which calls localize() to run the stored handlers. Dismissals and pops hand their completions to
 * the platform, and the user-action forms report to UIKitEnvironment from there. The storyboard
 * hook has to be registered before the views it should fill are loaded.
 */
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"

#include <algorithm>

#include "app/core/foundation/log/Logger.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/UIScreenExtension.h"
#include "app/kit/uikit/views/UIViewLayer.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/View.h"

namespace orv {

namespace {

// Lets a read of an untouched controller answer with defaults without attaching anything to it.
// The static instance is shared by all such controllers, so it is handed out only as const.
const ControllerExtras& controllerExtrasOrDefault(const ui::ViewController& controller) {
    static const ControllerExtras kNone;
    const auto* extras = controller.attachedIfPresent<ControllerExtras>();
    return extras ? *extras : kNone;
}

// Keeps at most one language observation per controller, alive while either handler is set.
// `added` tells whether the handler just stored is non-empty. Clearing one handler while the other
// remains matches neither branch and leaves the observation running; clearing the last one ends
// it.
void updateLanguageObservation(ui::ViewController& controller, bool added) {
    auto& extras = UIViewControllerOrvane::extras(controller);
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (added) {
        if (extras.languageObservation) {
            // Without this a second handler would leave two observations, and each language change
            // would run localize() twice.
            center.removeObserver(extras.languageObservation);
        }
        // Weak, because the block is held by the notification centre: a strong pointer there would
        // keep the controller alive for as long as it observes.
        std::weak_ptr<ui::ViewController> weak = controller.self<ui::ViewController>();
        extras.languageObservation =
            center.addObserver("changeLanguage", [weak](const fnd::Notification&) {
                if (auto strong = weak.lock()) {
                    UIViewControllerOrvane::localize(*strong);
                }
            });
        // Runs both stored handlers, not only the one that was just set.
        UIViewControllerOrvane::localize(controller);
    } else if (!extras.localizeHandler && !extras.tabbarLocalizeHandler &&
               extras.languageObservation) {
        center.removeObserver(extras.languageObservation);
        extras.languageObservation.reset();
    }
}

// A null item, or one that is not a bar button item, fails the cast and is skipped.
void setBarItemEnabled(const ui::BarItemPtr& item, bool enabled) {
    if (auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(item)) {
        button->setEnabled(enabled);
    }
}

void reportUserAction(int32_t userAction, bool cancelled) {
    auto environment = UIKitEnvironment::shared();
    if (cancelled) {
        environment->handleCancelAction(userAction);
    } else {
        environment->handleAction(userAction);
    }
}

// Runs `navigation` inside an animation transaction whose completion is
// `completion`: it runs once every animation the navigation started ended.
template <typename Navigation>
auto inCompletionTransaction(std::function<void()> completion, Navigation navigation) {
    // The completion has to be set inside the open transaction and before the navigation runs, so
    // that it waits for the animations navigation() starts. The result is held across the commit
    // and then returned.
    ui::Transaction::begin();
    ui::Transaction::setCompletionBlock(std::move(completion));
    auto result = navigation();
    ui::Transaction::commit();
    return result;
}

}  // namespace

ControllerExtras& UIViewControllerOrvane::extras(ui::ViewController& controller) {
    return controller.attached<ControllerExtras>();
}

// Only the presence of a value counts, not the value: setCanPopBySwipe(controller, false) stores
// false, has_value() becomes true and this returns false. Allowing the swipe again empties the
// optional.
bool UIViewControllerOrvane::canPopBySwipe(const ui::ViewController& controller) {
    return !controllerExtrasOrDefault(controller).canPopBySwipeRefusal.has_value();
}

void UIViewControllerOrvane::setCanPopBySwipe(ui::ViewController& controller, bool can) {
    if (can) {
        extras(controller).canPopBySwipeRefusal.reset();
    } else {
        extras(controller).canPopBySwipeRefusal = false;
    }
}

bool UIViewControllerOrvane::showOnPopover(const ui::ViewController& controller) {
    return controllerExtrasOrDefault(controller).showOnPopover;
}

void UIViewControllerOrvane::setShowOnPopover(ui::ViewController& controller, bool show) {
    extras(controller).showOnPopover = show;
}

fnd::Rect UIViewControllerOrvane::popoverRect(const ui::ViewController& controller) {
    return controllerExtrasOrDefault(controller).popoverRect;
}

std::shared_ptr<ui::PopoverPresentationController> UIViewControllerOrvane::ovPopoverController(
    const ui::ViewController& controller) {
    return controllerExtrasOrDefault(controller).ovPopoverController;
}

void UIViewControllerOrvane::setOvPopoverController(
    ui::ViewController& controller, std::shared_ptr<ui::PopoverPresentationController> popover) {
    extras(controller).ovPopoverController = std::move(popover);
}

bool UIViewControllerOrvane::isNavigationBarHidden(const ui::ViewController& controller) {
    return controllerExtrasOrDefault(controller).isNavigationBarHidden;
}

bool UIViewControllerOrvane::needFixNavigationBarWhenTransitionAnimation(
    const ui::ViewController& controller) {
    return controllerExtrasOrDefault(controller).needFixNavigationBarWhenTransitionAnimation;
}

// ControllerAnswering is separate from ViewController, so the cast looks at the controller's
// dynamic type. The fallback has to stay equal to the base class's answer: true here, 0 in
// controllerUserActionType().
bool UIViewControllerOrvane::canClose(const ui::ViewController& controller) {
    const auto* answers = dynamic_cast<const ControllerAnswering*>(&controller);
    return answers ? answers->canClose() : true;
}

int32_t UIViewControllerOrvane::controllerUserActionType(const ui::ViewController& controller) {
    const auto* answers = dynamic_cast<const ControllerAnswering*>(&controller);
    return answers ? answers->controllerUserActionType() : 0;
}

// MARK: popovers

namespace {

std::shared_ptr<ui::PopoverPresentationController> preparePopover(
    const std::shared_ptr<ui::ViewController>& presented, ui::PopoverArrowDirection arrows,
    std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate) {
    // The popover style comes before the request for the popover controller, which is configured
    // at once and so has to exist by then.
    presented->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto popover = presented->popoverPresentationController();
    popover->setPermittedArrowDirections(arrows);
    popover->setDelegate(std::move(delegate));
    popover->setBackgroundColor(UIColorOrvane::popoverColor());
    return popover;
}

}  // namespace

void UIViewControllerOrvane::presentPopover(
    ui::ViewController& presenting, const std::shared_ptr<ui::ViewController>& presented,
    const std::shared_ptr<ui::View>& sourceView, const fnd::Rect& sourceRect,
    ui::PopoverArrowDirection arrows,
    std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate, bool animated,
    std::function<void()> completion) {
    // The anchor is set before presenting, so the popover has its place when it is shown. The
    // presenting controller then keeps the popover controller, replacing one kept from an earlier
    // call.
    auto popover = preparePopover(presented, arrows, std::move(delegate));
    popover->setSourceView(sourceView);
    popover->setSourceRect(sourceRect);
    presenting.presentViewController(presented, animated, std::move(completion));
    setOvPopoverController(presenting, popover);
}

void UIViewControllerOrvane::presentPopover(
    ui::ViewController& presenting, const std::shared_ptr<ui::ViewController>& presented,
    const std::shared_ptr<ui::BarButtonItem>& item, ui::PopoverArrowDirection arrows,
    std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate, bool animated,
    std::function<void()> completion) {
    auto popover = preparePopover(presented, arrows, std::move(delegate));
    popover->setBarButtonItem(item);
    presenting.presentViewController(presented, animated, std::move(completion));
    setOvPopoverController(presenting, popover);
}

// MARK: dismissal

void UIViewControllerOrvane::dismissHandlingUserAction(ui::ViewController& controller,
                                                       bool animated,
                                                       std::function<void()> completion,
                                                       int32_t userAction) {
    // The block owns its action and completion, since it may run after this call has returned. The
    // report goes first, so the environment already knows of the action when the completion runs.
    controller.dismissViewControllerAnimated(animated,
                                             [userAction, completion = std::move(completion)] {
                                                 reportUserAction(userAction, false);
                                                 if (completion) {
                                                     completion();
                                                 }
                                             });
}

void UIViewControllerOrvane::dismissHandlingCancelUserAction(ui::ViewController& controller,
                                                             bool animated,
                                                             std::function<void()> completion,
                                                             int32_t userAction) {
    // Differs from dismissHandlingUserAction() only in the true flag, which sends the action to
    // handleCancelAction().
    controller.dismissViewControllerAnimated(animated,
                                             [userAction, completion = std::move(completion)] {
                                                 reportUserAction(userAction, true);
                                                 if (completion) {
                                                     completion();
                                                 }
                                             });
}

// MARK: localisation and theme

void UIViewControllerOrvane::setLocalizeHandler(ui::ViewController& controller,
                                                std::function<void()> handler) {
    // Taken before the move, after which the parameter's state is unspecified. The handler is
    // stored before the update, because the update reads the stored handlers both to run them and
    // to decide whether the observation may end.
    const bool set = static_cast<bool>(handler);
    extras(controller).localizeHandler = std::move(handler);
    updateLanguageObservation(controller, set);
}

void UIViewControllerOrvane::setTabbarLocalizeHandler(ui::ViewController& controller,
                                                      std::function<void()> handler) {
    // Both handlers share one observation, so an empty handler here ends it only if the
    // localisation handler is unset too.
    const bool set = static_cast<bool>(handler);
    extras(controller).tabbarLocalizeHandler = std::move(handler);
    updateLanguageObservation(controller, set);
}

void UIViewControllerOrvane::localize(ui::ViewController& controller) {
    // Copies: a handler may replace itself.
    const auto localizeHandler = controllerExtrasOrDefault(controller).localizeHandler;
    if (localizeHandler) {
        localizeHandler();
    }
    // Fetched only now, so a change the first handler made to the tab bar handler counts in this
    // run.
    const auto tabbarHandler = controllerExtrasOrDefault(controller).tabbarLocalizeHandler;
    if (tabbarHandler) {
        tabbarHandler();
    }
}

// Calling this again replaces the observation instead of adding a second. Unlike setting a
// language handler, it applies nothing at once and waits for the next theme notification.
void UIViewControllerOrvane::addThemeTarget(ui::ViewController& controller) {
    auto& state = extras(controller);
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (state.themeObservation) {
        center.removeObserver(state.themeObservation);
    }
    std::weak_ptr<ui::ViewController> weak = controller.self<ui::ViewController>();
    state.themeObservation =
        center.addObserver("ThemeManagerThemeChanged", [weak](const fnd::Notification&) {
            auto strong = weak.lock();
            // One check covers two cases: a controller that is gone gives a null pointer, and one
            // that is not a ControllerAnswering fails the cast. `strong` holds the controller
            // until applyTheme() returns.
            if (auto* answers = dynamic_cast<ControllerAnswering*>(strong.get())) {
                answers->applyTheme();
            }
        });
}

void UIViewControllerOrvane::removeThemeTarget(ui::ViewController& controller) {
    // Looks without creating, so a controller that has no extras gains none.
    auto* state = controller.attachedIfPresent<ControllerExtras>();
    if (state && state->themeObservation) {
        fnd::NotificationCenter::defaultCenter().removeObserver(state->themeObservation);
        state->themeObservation.reset();
    }
}

// MARK: bars

void UIViewControllerOrvane::setBarButtonItemsEnabled(ui::ViewController& controller,
                                                      bool enabled) {
    auto item = controller.navigationItem();
    // The single items and the lists are both covered; an item found in both just gets the same
    // value again.
    setBarItemEnabled(item->leftBarButtonItem(), enabled);
    setBarItemEnabled(item->rightBarButtonItem(), enabled);
    for (const auto& each : item->leftBarButtonItems()) {
        setBarItemEnabled(each, enabled);
    }
    for (const auto& each : item->rightBarButtonItems()) {
        setBarItemEnabled(each, enabled);
    }
}

void UIViewControllerOrvane::setFadeView(ui::ViewController& controller, bool fade,
                                         std::function<void()> completion) {
    if (!ui::Environment::current().isPad()) {
        return;
    }
    const double alpha = fade ? 0.5 : 1.0;
    // Null without a navigation controller; the fade then touches only the tab bar, if there is
    // one.
    auto navigationView =
        controller.navigationController() ? controller.navigationController()->view() : nullptr;
    auto tabBar = UIKitEnvironment::shared()->currentTabBar();
    ui::View::animateWithDuration(
        0.25,
        [navigationView, tabBar, alpha] {
            if (navigationView) {
                navigationView->setAlpha(alpha);
            }
            if (tabBar) {
                tabBar->setAlpha(alpha);
            }
        },
        [completion = std::move(completion)](bool) {
            // The animation's flag is ignored, so the completion does not learn whether the fade
            // ran to its end.
            if (completion) {
                completion();
            }
        });
}

void UIViewControllerOrvane::customShowTabBar(ui::ViewController& controller) {
    if (auto tabs = controller.tabBarController()) {
        tabs->tabBar()->setHidden(false);
        // setFadeView() may have left a tab bar at 0.5, so showing it also restores full opacity.
        tabs->tabBar()->setAlpha(1.0);
    }
}

std::shared_ptr<ui::BarButtonItem> UIViewControllerOrvane::customBackNavigationItem(
    ui::ViewController& controller, std::function<void()> action) {
    // Decides both the picture and the sign of the inset: -16 left to right, 16 right to left. It
    // is read once, so a finished item does not follow a later change of direction.
    const bool rightToLeft = UIViewLayer::isRightToLeftLayoutDirection(*controller.view());
    auto item = ui::create<ui::BarButtonItem>();
    item->setImage(rightToLeft ? UIImageOrvane::leftBackNavigationImage()
                               : cg::Image::imageNamed("arrow_nav"));
    item->setStyle(ui::BarButtonItemStyle::Plain);
    // The headless host taps it by this identifier.
    item->setAccessibilityIdentifier("nav.back");
    item->setWidth(47);
    item->setImageInsets(cg::EdgeInsets{0, rightToLeft ? 16.0 : -16.0, 0, 0});
    item->setAction([action = std::move(action)](ui::BarButtonItem&) {
        // With an empty action a tap does nothing, where calling an empty std::function would
        // throw.
        if (action) {
            action();
        }
    });
    return item;
}

// MARK: device models

namespace {

struct MainScreenSides {
    double shortSide;
    double longSide;
};

// Sorting the sides makes the checks below independent of rotation: 1366 × 1024 and 1024 × 1366
// both give 1024 and 1366.
MainScreenSides mainScreenSides() {
    const fnd::Size size = UIScreenExtension::customMainScreen()->bounds().size;
    return {std::min(size.width, size.height), std::max(size.width, size.height)};
}

}  // namespace

bool UIViewControllerOrvane::isiPadPro10() {
    if (!ui::Environment::current().isPad()) {
        return false;
    }
    const auto sides = mainScreenSides();
    // For example, 834 × 1112 and 834 × 1194 match, while 820 × 1180 fails on the short side.
    return sides.shortSide == 834 && sides.longSide >= 1112 && sides.longSide <= 1194;
}

bool UIViewControllerOrvane::isiPadPro() {
    if (!ui::Environment::current().isPad() || isiPadPro10()) {
        return false;
    }
    const auto sides = mainScreenSides();
    // A 1024 × 1366 screen matches; 768 × 1024 fails on the short side, and a square of 1024 fails
    // because the long side has to be greater.
    return sides.shortSide >= 1024 && sides.longSide > 1024 && sides.longSide != 1080;
}

bool UIViewControllerOrvane::isiPadGen7() {
    if (!ui::Environment::current().isPad()) {
        return false;
    }
    const auto sides = mainScreenSides();
    // The sides are matched as pairs, so 810 × 1180 is not accepted.
    return (sides.longSide == 1080 && sides.shortSide == 810) ||
           (sides.longSide == 1180 && sides.shortSide == 820);
}

int64_t UIViewControllerOrvane::orientationFromTransform(const cg::AffineTransform& t) {
    const auto current =
        static_cast<int64_t>(ui::Application::sharedApplication()->statusBarOrientation());
    // True for a 90-degree rotation either way without translation. The comparison is exact: the
    // identity fails with a = d = 1, and so does a value merely close to 0 or 1.
    const bool quarterTurn = t.a == 0 && t.d == 0 && t.tx == 0 && t.ty == 0 &&
                             ((t.b == 1 && t.c == -1) || (t.b == -1 && t.c == 1));
    if (!quarterTurn) {
        return current;
    }
    // Which way the transform turns does not matter, only the orientation before it: 1 or 2 gives
    // 4, and 3 or 4 gives 1.
    return (current == 1 || current == 2) ? 4 : 1;
}

void UIViewControllerOrvane::registerLoadViewHook() {
    static bool registered = false;
    // A second call would add a second hook, and each layout would be loaded twice.
    if (registered) {
        return;
    }
    registered = true;
    ui::ViewController::addLoadViewHook([](ui::ViewController& controller) {
        // Looks without creating, so the hook leaves controllers without extras as they are.
        // madeFromStoryboard has to be set before the view loads, or the layout is skipped.
        const auto* state = controller.attachedIfPresent<ControllerExtras>();
        if (!state || !state->madeFromStoryboard) {
            return;
        }
        const std::string name = controller.className();
        // A class with no layout under its own name keeps the view it already has.
        if (ui::Layouts::contains(name)) {
            ui::Layouts::instantiate(name, controller.self<fnd::Object>());
        }
    });
}

// MARK: navigation controller

std::shared_ptr<ui::ViewController> UINavigationControllerOrvane::popViewControllerAnimated(
    ui::NavigationController& navigation, bool animated, Completion completion) {
    return inCompletionTransaction(std::move(completion),
                                   [&] { return navigation.popViewControllerAnimated(animated); });
}

std::vector<std::shared_ptr<ui::ViewController>> UINavigationControllerOrvane::popToViewController(
    ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& target,
    bool animated, Completion completion) {
    return inCompletionTransaction(
        std::move(completion), [&] { return navigation.popToViewController(target, animated); });
}

std::vector<std::shared_ptr<ui::ViewController>>
UINavigationControllerOrvane::popToRootViewControllerAnimated(ui::NavigationController& navigation,
                                                              bool animated,
                                                              Completion completion) {
    return inCompletionTransaction(std::move(completion), [&] {
        return navigation.popToRootViewControllerAnimated(animated);
    });
}

void UINavigationControllerOrvane::pushViewController(
    ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& controller,
    bool animated, Completion completion) {
    inCompletionTransaction(std::move(completion), [&] {
        navigation.pushViewController(controller, animated);
        // inCompletionTransaction() stores the result in a variable, which cannot be void, so a
        // dummy value is returned here and dropped.
        return 0;
    });
}

std::shared_ptr<ui::ViewController>
UINavigationControllerOrvane::popViewControllerHandlingUserAction(
    ui::NavigationController& navigation, bool animated, int32_t userAction, bool cancelled) {
    // The popped controller is returned directly, while the report waits for the transaction's
    // completion. The values are captured by copy because that may come after this call has
    // returned.
    return popViewControllerAnimated(
        navigation, animated, [userAction, cancelled] { reportUserAction(userAction, cancelled); });
}

std::vector<std::shared_ptr<ui::ViewController>>
UINavigationControllerOrvane::popToViewControllerHandlingUserAction(
    ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& target,
    bool animated, int32_t userAction, bool cancelled) {
    // Reports once for the whole pop, however many controllers it removes.
    return popToViewController(navigation, target, animated, [userAction, cancelled] {
        reportUserAction(userAction, cancelled);
    });
}

std::vector<std::shared_ptr<ui::ViewController>>
UINavigationControllerOrvane::popToRootViewControllerHandlingUserAction(
    ui::NavigationController& navigation, bool animated, int32_t userAction, bool cancelled) {
    return popToRootViewControllerAnimated(
        navigation, animated, [userAction, cancelled] { reportUserAction(userAction, cancelled); });
}

}  // namespace orv
