#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/AffineTransform.h"
#include "platform/ui/PopoverPresentationController.h"

namespace ui {
class BarButtonItem;
class NavigationController;
class View;
class ViewController;
}  // namespace ui

namespace orv {

// The answers every screen of the application may override. Controllers
// that are not ControllerAnswering answer as this base does.
class ControllerAnswering {
public:
    virtual ~ControllerAnswering() = default;
    // Whether a finished swipe back may pop this screen.
    virtual bool canClose() const { return true; }
    // The user action the screen stands for (0: none).
    virtual int32_t controllerUserActionType() const { return 0; }
    // Takes the current theme again.
    virtual void applyTheme() {}
    // The action of close buttons.
    virtual void closeButtonClick() {}
};

// What the application keeps on every view controller, in the controller's
// attached state: it lives and dies with the controller.
struct ControllerExtras {
    // Stored as "set" or nothing.
    bool showOnPopover = false;
    fnd::Rect popoverRect;
    std::shared_ptr<ui::View> popoverView;
    std::shared_ptr<ui::View> anchorPopoverView;
    std::shared_ptr<ui::ViewController> actionSheetController;
    std::shared_ptr<ui::PopoverPresentationController> ovPopoverController;
    std::function<void()> localizeHandler;
    std::function<void()> tabbarLocalizeHandler;
    bool isNavigationBarHidden = false;
    bool needFixNavigationBarWhenTransitionAnimation = false;
    // Swiping back is allowed unless a "no" is stored: nothing means yes.
    std::optional<bool> canPopBySwipeRefusal;
    // Made by a storyboard: its class-named layout is loaded after its view.
    bool madeFromStoryboard = false;
    fnd::NotificationObserverToken languageObservation;
    fnd::NotificationObserverToken themeObservation;
};

// The application's additions to every view controller.
class UIViewControllerOrvane {
public:
    static ControllerExtras& extras(ui::ViewController& controller);

    static bool canPopBySwipe(const ui::ViewController& controller);
    static void setCanPopBySwipe(ui::ViewController& controller, bool can);
    static bool showOnPopover(const ui::ViewController& controller);
    static void setShowOnPopover(ui::ViewController& controller, bool show);
    static fnd::Rect popoverRect(const ui::ViewController& controller);
    static std::shared_ptr<ui::PopoverPresentationController> ovPopoverController(
        const ui::ViewController& controller);
    static void setOvPopoverController(ui::ViewController& controller,
                                       std::shared_ptr<ui::PopoverPresentationController> popover);
    static bool isNavigationBarHidden(const ui::ViewController& controller);
    static bool needFixNavigationBarWhenTransitionAnimation(const ui::ViewController& controller);

    // The overridable answers, for any controller.
    static bool canClose(const ui::ViewController& controller);
    static int32_t controllerUserActionType(const ui::ViewController& controller);

    // MARK: popovers
    // Shows `presented` as a popover from `presenting`, pointing at
    // `sourceRect` of `sourceView`, on the theme's popover colour, and keeps
    // its popover controller as the presenting controller's ovPopoverController.
    static void presentPopover(ui::ViewController& presenting,
                               const std::shared_ptr<ui::ViewController>& presented,
                               const std::shared_ptr<ui::View>& sourceView,
                               const fnd::Rect& sourceRect, ui::PopoverArrowDirection arrows,
                               std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate,
                               bool animated, std::function<void()> completion);
    // The same, pointing at a bar button item.
    static void presentPopover(ui::ViewController& presenting,
                               const std::shared_ptr<ui::ViewController>& presented,
                               const std::shared_ptr<ui::BarButtonItem>& item,
                               ui::PopoverArrowDirection arrows,
                               std::weak_ptr<ui::PopoverPresentationControllerDelegate> delegate,
                               bool animated, std::function<void()> completion);

    // MARK: dismissal that reports the user action
    // Dismisses through the controller's own dismissal; once it finished the
    // handler hears the action was carried out, then `completion` runs.
    static void dismissHandlingUserAction(ui::ViewController& controller, bool animated,
                                          std::function<void()> completion, int32_t userAction);
    // The same, reporting the action as abandoned.
    static void dismissHandlingCancelUserAction(ui::ViewController& controller, bool animated,
                                                std::function<void()> completion,
                                                int32_t userAction);

    // MARK: localisation and theme hooks
    // A set handler makes the controller follow "changeLanguage" with
    // localize() and runs localize() at once; with both handlers unset the
    // observation ends.
    static void setLocalizeHandler(ui::ViewController& controller, std::function<void()> handler);
    static void setTabbarLocalizeHandler(ui::ViewController& controller,
                                         std::function<void()> handler);
    // Runs the localisation handler, then the tab bar's, each when set.
    static void localize(ui::ViewController& controller);
    // Follows "ThemeManagerThemeChanged" with the controller's applyTheme.
    static void addThemeTarget(ui::ViewController& controller);
    static void removeThemeTarget(ui::ViewController& controller);

    // MARK: bars
    static void setBarButtonItemsEnabled(ui::ViewController& controller, bool enabled);
    // On a tablet, fades the navigation controller's view and the current tab
    // bar to 0.5 (or back to 1) over 0.25 s, then runs the completion. On a
    // phone nothing happens, and the completion never runs.
    static void setFadeView(ui::ViewController& controller, bool fade,
                            std::function<void()> completion = {});
    static void customShowTabBar(ui::ViewController& controller);
    // A plain 47-point back item whose action reaches `action`; its picture
    // and inset follow the view's layout direction.
    static std::shared_ptr<ui::BarButtonItem> customBackNavigationItem(
        ui::ViewController& controller, std::function<void()> action);

    // MARK: device models, from the main screen's bounds (tablets only)
    static bool isiPadPro10();
    static bool isiPadPro();
    static bool isiPadGen7();
    // Landscape left (4) after a quarter turn from portrait (1) or upside
    // down (2), else portrait; the current orientation for other transforms.
    static int64_t orientationFromTransform(const cg::AffineTransform& transform);

    // The class-named layout of controllers made from storyboards, loaded
    // with the controller as owner right after the platform made its view.
    // Called once at start-up.
    static void registerLoadViewHook();
};

// The navigation controller's additions: navigation that runs a completion
// once the transition's animations have ended (at the end of the
// transaction when nothing animates), and the forms that then report the
// user action.
class UINavigationControllerOrvane {
public:
    using Completion = std::function<void()>;

    static std::shared_ptr<ui::ViewController> popViewControllerAnimated(
        ui::NavigationController& navigation, bool animated, Completion completion);
    static std::vector<std::shared_ptr<ui::ViewController>> popToViewController(
        ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& target,
        bool animated, Completion completion);
    static std::vector<std::shared_ptr<ui::ViewController>> popToRootViewControllerAnimated(
        ui::NavigationController& navigation, bool animated, Completion completion);
    static void pushViewController(ui::NavigationController& navigation,
                                   const std::shared_ptr<ui::ViewController>& controller,
                                   bool animated, Completion completion);

    // `cancelled` picks the report: abandoned (true) or carried out (false).
    static std::shared_ptr<ui::ViewController> popViewControllerHandlingUserAction(
        ui::NavigationController& navigation, bool animated, int32_t userAction, bool cancelled);
    static std::vector<std::shared_ptr<ui::ViewController>> popToViewControllerHandlingUserAction(
        ui::NavigationController& navigation, const std::shared_ptr<ui::ViewController>& target,
        bool animated, int32_t userAction, bool cancelled);
    static std::vector<std::shared_ptr<ui::ViewController>>
    popToRootViewControllerHandlingUserAction(ui::NavigationController& navigation, bool animated,
                                              int32_t userAction, bool cancelled);
};

}  // namespace orv
