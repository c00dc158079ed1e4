/*
 * Gives screens a shared base for their look, previewing, dismissal and permission to load data.
 * When the view loads, the navigation stack may be wrapped in an appearance container and split
 * screen changes are observed; each appearance then sets up the window and bar and ends in
 * applyTheme. The container class, if one is set, decides both the wrapping and the tint, while
 * ignoreAppearance_ switches the styling steps off. Dismissal picks one of several ways out,
 * depending on how the screen was shown, and passes the user action along as done or cancelled. A
 * small list base at the end feeds a table from one array.
 */
#include "app/kit/uikit/controllers/ViewController.h"

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/StatementImportKitScreen.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

bool screenIsPad() {
    return ui::Environment::current().isPad();
}

// A null item, or one that is not a bar button, is passed over, so callers can hand in an empty
// slot. A custom view is given the tint itself in addition to its button.
void tintBarItem(const ui::BarItemPtr& item, const cg::Color& tint) {
    auto button = std::dynamic_pointer_cast<ui::BarButtonItem>(item);
    if (!button) {
        return;
    }
    button->setTintColor(tint);
    if (button->customView()) {
        button->customView()->setTintColor(tint);
    }
}

}  // namespace

// The notification center holds these observations apart from the screen, so they have to be
// removed here.
ViewController::~ViewController() {
    if (splitScreenObservation_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(splitScreenObservation_);
    }
    // Looks only at a record that already exists, so a screen that never used the extras does not
    // get one while being destroyed.
    if (auto* extras = attachedIfPresent<ControllerExtras>()) {
        if (extras->languageObservation) {
            fnd::NotificationCenter::defaultCenter().removeObserver(extras->languageObservation);
        }
        if (extras->themeObservation) {
            fnd::NotificationCenter::defaultCenter().removeObserver(extras->themeObservation);
        }
        extras->localizeHandler = nullptr;
    }
}

void ViewController::didInit() {
    ui::ViewController::didInit();
    initialize();
}

void ViewController::initialize() {
    // A preferred size is given on a tablet only; elsewhere the controller keeps the default.
    if (screenIsPad()) {
        setPreferredContentSize(fnd::Size(kPadPreferredWidth, kPadPreferredHeight));
    }
}

void ViewController::loadView() {
    // A screen without a layout of its own takes the one named after its
    // class, when there is one.
    const std::string name = className();
    // A nib name given explicitly takes precedence, and the lookup by class name is skipped.
    if (nibName().empty() && ui::Layouts::contains(name)) {
        auto objects = ui::Layouts::instantiate(name, self<fnd::Object>());
        // The layout receives this screen as its owner and may have set the view itself. If it has
        // not, the first view among the top-level objects is taken: for an object that is no view,
        // then view X, then view Y, the screen gets X.
        if (objects && !isViewLoaded()) {
            for (const auto& object : *objects) {
                if (auto view = std::dynamic_pointer_cast<ui::View>(object)) {
                    setView(view);
                    break;
                }
            }
        }
        // A layout that failed or held no view leaves nothing loaded, and the standard loading
        // below then supplies the view.
        if (isViewLoaded()) {
            return;
        }
    }
    ui::ViewController::loadView();
}

// MARK: life cycle

void ViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Clearing the background comes before the wrapping so that the container's look shows through
    // the screen's own view.
    if (!ignoreAppearance_) {
        view()->setBackgroundColor(cg::Color::clear());
        applyNavigationControllerAppiarance();
    }
    updateRegisterationForPreviewing();
    const int32_t action = controllerUserActionType();
    // Action 0 stands for no action, so such a screen reports no start.
    if (action != 0) {
        UIKitEnvironment::shared()->handleStartAction(action);
    }
}

void ViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Stays false until viewDidAppear, so code that reads the flag during the transition does not
    // take the screen for visible.
    viewAppeared_ = false;
    setEdgesForExtendedLayout(ui::RectEdges::Bottom);
    if (!ignoreAppearance_) {
        if (auto window = UIKitEnvironment::shared()->window()) {
            // The window is shared by all screens in it, so each one puts its own tint in place
            // when it is about to appear.
            window->setTintColor(tintColor());
        }
        const auto container = containerClass();
        auto navigation = navigationController();
        if (navigation) {
            // The bar takes what the appearance registry holds for bars in
            // the container class; a presented stack on a phone whose view
            // is not such a container would not get it from the registry.
            const auto values = AppearanceView::navigationBarValues(container);
            const auto& bar = navigation->navigationBar();
            if (navigationControllerWasPresented() && !screenIsPad() &&
                !container.isInstance(*navigation->view())) {
                AppearanceView::applyNavigationBarLook(
                    *bar, values.appearance.value_or(NavigationBarAppearance()), false);
            }
            // This tint is provisional: applyTheme at the end of the method sets the bar's tint
            // again from tintColor().
            bar->setTintColor(values.tintColor);
            if (screenIsPad()) {
                bar->setTitleTextAttributes(
                    values.appearance.value_or(NavigationBarAppearance()).titleTextAttributes);
                auto& barSubviews = bar->subviews();
                // back() on an empty list is undefined, so a bar without subviews has to be left
                // out.
                if (!barSubviews.empty()) {
                    barSubviews.back()->setTintColor(tintColor());
                }
                // The popover mark may sit on the screen or on its stack, so both are asked.
                const bool onPopover = UIViewControllerOrvane::showOnPopover(*this) ||
                                       UIViewControllerOrvane::showOnPopover(*navigation);
                if (onPopover && !container.isInstance(*navigation->view())) {
                    // Loading wraps a presented stack already; this covers one marked as on a
                    // popover that is not yet in a container. The instance check keeps later
                    // appearances from wrapping it again.
                    replaceViewOnAppiarence(classAppearanceView_, *navigation);
                }
            }
        }
        updateViewBackgroundColor();
    }
    if (commitFromPreviewing_) {
        // A screen opened from a preview stays invisible during its transition. viewDidAppear
        // brings it back to full alpha.
        view()->setAlpha(0);
    }
    applyTheme();
}

void ViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    viewAppeared_ = true;
    if (commitFromPreviewing_) {
        // The reveal is queued, so it runs after the current appearance work has finished. The
        // weak pointer means the queue does not keep a closed screen alive, and the flag is
        // cleared together with the alpha so that the next appearance does not hide the view
        // again.
        std::weak_ptr<ViewController> weak = self<ViewController>();
        fnd::DispatchQueue::main().async([weak] {
            if (auto strong = weak.lock()) {
                strong->commitFromPreviewing_ = false;
                strong->view()->setAlpha(1.0);
            }
        });
    }
}

void ViewController::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    viewAppeared_ = false;
    if (previewing_) {
        if (auto window = UIKitEnvironment::shared()->window()) {
            window->setTintColor(tintColor());
        }
    }
}

void ViewController::traitCollectionDidChange(const std::optional<ui::TraitCollection>& previous) {
    ui::ViewController::traitCollectionDidChange(previous);
    // Force touch is part of the traits and can come or go while the screen lives, so the
    // registration is checked again here.
    updateRegisterationForPreviewing();
}

void ViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Layout passes are frequent, so the method called here has to be repeatable: it creates a
    // button only when the slot is empty.
    if (screenIsPad() && popoverMultitasking_) {
        createLeftBarButtonItemIfNeededForHorizontalSizeClass(
            traitCollection().horizontalSizeClass);
    }
}

ui::StatusBarStyle ViewController::preferredStatusBarStyle() const {
    // The theme keeps the style as a plain value, which has to match the numbering of
    // ui::StatusBarStyle for this cast to be right.
    return static_cast<ui::StatusBarStyle>(ThemeSource::shared().statusBarStyle());
}

// MARK: look

AppearanceView::Receiver ViewController::containerClass() const {
    // The choice runs from specific to general: the class set on this screen, then the type of
    // container the stack is already in, then the plain AppearanceView.
    if (classAppearanceView_) {
        return *classAppearanceView_;
    }
    auto navigation = navigationController();
    if (navigation && navigation->isViewLoaded()) {
        // The navigation controller's own container, when it has one.
        if (dynamic_cast<AppearanceView*>(navigation->view().get())) {
            // typeid on the dereferenced view gives its actual type, not the declared one. The
            // lambda may keep a reference because type_info objects last until the program ends.
            // It compares exact types, so a subclass of the container does not count as an
            // instance.
            const auto& type = typeid(*navigation->view());
            return AppearanceView::Receiver{
                type,
                [&type](const ui::Object& o) { return typeid(o) == type; },
                &AppearanceView::tintColor,
                &AppearanceView::applyNavigationBarAppearanceFor,
            };
        }
    }
    return AppearanceView::receiver<AppearanceView>();
}

bool ViewController::navigationControllerWasPresented() const {
    auto navigation = navigationController();
    return navigation && navigation->presentingViewController() != nullptr;
}

cg::Color ViewController::tintColor() const {
    std::optional<cg::Color> tint =
        classAppearanceView_ ? classAppearanceView_->tintColor() : UIColorOrvane::tintColor();
    // Without a tint from the container class or the theme, the result is the clear colour, so
    // callers need no case for a missing value.
    return tint.value_or(cg::Color::clear());
}

void ViewController::replaceViewOnAppiarence(
    const std::optional<AppearanceView::Receiver>& receiver, ui::ViewController& controller) {
    // Holding the old view here keeps it alive between setView, which replaces it as the
    // controller's view, and addSubview, which gives it its new parent.
    auto old = controller.view();
    // A receiver without a make function, or no receiver at all, yields a plain AppearanceView.
    auto container = receiver && receiver->make ? receiver->make() : ui::create<AppearanceView>();
    container->setFrame(old->frame());
    // The mask has to be copied before the old view receives its new one below. The container then
    // resizes in its parent just as the old view did.
    container->setAutoresizingMask(old->autoresizingMask());
    // A view already on screen (a tab's stack, a presented stack) gives the
    // container its place among its superview's subviews; otherwise moving it
    // into the container below would take the controller off the screen.
    if (const auto superview = old->superview()) {
        superview->insertSubviewAbove(container, old.get());
    }
    controller.setView(container);
    // The old view fills the container and follows its size, wherever the
    // container is placed and however it is sized later.
    old->setFrame(container->bounds());
    old->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    container->addSubview(old);
}

void ViewController::applyNavigationControllerAppiarance() {
    auto navigation = navigationController();
    // Only a presented stack on a tablet gets the popover treatment; a pushed stack or a phone
    // skips to the container class below.
    if (screenIsPad() && navigation && navigationControllerWasPresented() && !ignoreAppearance_) {
        const auto container = containerClass();
        if (!container.isInstance(*navigation->view())) {
            replaceViewOnAppiarence(classAppearanceView_, *navigation);
        }
        // Asked after the possible replacement, so this is the parent of the container. Clipping
        // is needed for the rounded corners to cut off the content of the subviews too.
        if (auto superview = navigation->view()->superview()) {
            superview->setBackgroundColor(UIColorOrvane::popoverColor());
            superview->layer()->setCornerRadius(5.0);
            superview->setClipsToBounds(true);
        }
        navigation->view()->setBackgroundColor(UIColorOrvane::popoverColor());
    }
    // A stack already held in a container of the class (an earlier screen of
    // the same look) keeps it: wrapping again would nest containers.
    if (classAppearanceView_ && navigation && !classAppearanceView_->isInstance(*navigation->view())) {
        // After the tablet branch above the stack is normally an instance already, so this mainly
        // serves phones and stacks that were not presented.
        replaceViewOnAppiarence(classAppearanceView_, *navigation);
    }
    if (screenIsPad()) {
        if (UIKitEnvironment::shared()->showOnSplitScreen()) {
            configureForSplitScreen();
        }
        // The observation is made once per screen, and the stored handle is what the destructor
        // uses to remove it.
        if (!splitScreenObservation_) {
            // A strong pointer in the handler would let the notification center keep the screen
            // alive, and the destructor that removes the observer would then never run.
            std::weak_ptr<ViewController> weak = self<ViewController>();
            splitScreenObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
                notifications::kChangeSplitScreenModeNotification,
                [weak](const fnd::Notification&) {
                    if (auto strong = weak.lock()) {
                        strong->configureForSplitScreen();
                    }
                });
        }
    }
}

void ViewController::applyTheme() {
    // Returning here also skips the inherited applyTheme, so a screen that ignores the appearance
    // gets no part of the theme from this call.
    if (ignoreAppearance_) {
        return;
    }
    ControllerAnswering::applyTheme();
    auto navigation = navigationController();
    const cg::Color tint = tintColor();
    if (navigation) {
        // The bar belongs to the stack, not to this screen, so the screen that applied its theme
        // last determines how it looks.
        auto bar = navigation->navigationBar();
        bar->setTintColor(tint);
        bar->setShadowImage(UIImageOrvane::barShadowImage());
        auto item = navigationItem();
        tintBarItem(item->leftBarButtonItem(), tint);
        tintBarItem(item->rightBarButtonItem(), tint);
        // This step is for slots with a single item; lists are emptied and refilled as a whole
        // further down. The local copy holds the item while its slot is empty.
        if (item->leftBarButtonItem() && item->leftBarButtonItems().size() <= 1) {
            auto left = item->leftBarButtonItem();
            item->setLeftBarButtonItem(nullptr);
            item->setLeftBarButtonItem(left);
        }
        if (item->rightBarButtonItem() && item->rightBarButtonItems().size() <= 1) {
            auto right = item->rightBarButtonItem();
            item->setRightBarButtonItem(nullptr);
            item->setRightBarButtonItem(right);
        }
        for (const auto& each : item->leftBarButtonItems()) {
            tintBarItem(each, tint);
        }
        for (const auto& each : item->rightBarButtonItems()) {
            tintBarItem(each, tint);
        }
        if (!item->leftBarButtonItems().empty()) {
            // This must be a copy taken before the list is emptied, since nothing else here
            // remembers the items and their order.
            auto items = item->leftBarButtonItems();
            item->setLeftBarButtonItems({});
            item->setLeftBarButtonItems(items);
        }
        if (!item->rightBarButtonItems().empty()) {
            auto items = item->rightBarButtonItems();
            item->setRightBarButtonItems({});
            item->setRightBarButtonItems(items);
        }
        // The title colour is set only for a screen with its own container class or one that asks
        // for it. Otherwise the bar keeps the title attributes it already has.
        if (classAppearanceView_ || needApplyTitleTextAttributes_) {
            fnd::TextAttributes attributes;
            attributes.foregroundColor = tint.rgba();
            bar->setTitleTextAttributes(attributes);
        }
        for (const auto& subview : bar->subviews()) {
            subview->setTintColor(tint);
        }
    }
    if (screenIsPad() && navigation &&
        navigation->modalPresentationStyle() == ui::ModalPresentationStyle::Popover) {
        // A popover draws its content inside another view, so that parent is coloured too; it may
        // be missing while the view is not yet in a hierarchy.
        if (auto superview = view()->superview()) {
            superview->setBackgroundColor(UIColorOrvane::popoverColor());
        }
        auto item = navigationItem();
        auto left = item->leftBarButtonItem();
        auto right = item->rightBarButtonItem();
        item->setLeftBarButtonItem(nullptr);
        item->setLeftBarButtonItem(left);
        item->setRightBarButtonItem(nullptr);
        item->setRightBarButtonItem(right);
    }
}

void ViewController::setIsPreviewing(bool previewing) {
    // An unchanged value ends here, so repeated calls do not touch the background.
    if (previewing == previewing_) {
        return;
    }
    previewing_ = previewing;
    // Asking for view() would load it too early. A screen not loaded yet gets its background from
    // viewWillAppear, which makes the same call.
    if (isViewLoaded()) {
        updateViewBackgroundColor();
    }
}

void ViewController::updateViewBackgroundColor() {
    if (ignoreAppearance_) {
        return;
    }
    auto root = view();
    // A view with no background colour is treated as clear.
    const cg::Color background = root->backgroundColor().value_or(cg::Color::clear());
    const cg::Color popover = UIColorOrvane::popoverColor();
    // Only the clear colour and the popover colour are exchanged. A clear screen turns to the
    // popover colour while previewed and back to clear afterwards; a screen with some other colour
    // of its own, such as red, keeps it in both states.
    if (previewing_ && background == cg::Color::clear()) {
        root->setBackgroundColor(popover);
    } else if (!previewing_ && background == popover) {
        root->setBackgroundColor(cg::Color::clear());
    }
}

void ViewController::updateRegisterationForPreviewing() {
    const bool available =
        traitCollection().forceTouchCapability == ui::ForceTouchCapability::Available;
    // The context is held weakly, so an expired one counts as not registered and a new
    // registration can follow.
    auto existing = previewingContext_.lock();
    if (available) {
        // A live context blocks a second registration, which matters because this runs on loading
        // and on each trait change. A screen without a source view is left unregistered.
        if (isSupportPreviewing() && !existing) {
            if (auto source = sourceViewForPreviewing()) {
                previewingContext_ =
                    registerForPreviewingWithDelegate(self<ViewController>(), source);
            }
        }
    } else if (existing) {
        // Without force touch the registration is withdrawn, and the pointer is reset so that a
        // later return of the capability registers anew.
        unregisterForPreviewingWithContext(existing);
        previewingContext_.reset();
    }
}

void ViewController::createLeftBarButtonItemIfNeededForHorizontalSizeClass(
    ui::UserInterfaceSizeClass sizeClass) {
    auto navigation = navigationController();
    auto presenting = presentingViewController();
    auto tabs = tabBarController();
    bool inTabs = false;
    if (tabs && navigation) {
        // A stack that is itself a tab is not something the user can close, so it must not get a
        // close button.
        for (const auto& each : tabs->viewControllers()) {
            inTabs = inTabs || each == navigation;
        }
    }
    auto item = navigationItem();
    // The button is wanted only if this screen is the first of its stack, the stack is not a tab,
    // and both this screen and its presenter are compact. A screen pushed second in the stack
    // fails the front() test and gets none.
    const bool wanted =
        sizeClass == ui::UserInterfaceSizeClass::Compact && presenting &&
        presenting->traitCollection().horizontalSizeClass == ui::UserInterfaceSizeClass::Compact &&
        navigation && !navigation->viewControllers().empty() &&
        navigation->viewControllers().front().get() == this && !inTabs;
    if (wanted) {
        // An item that is already there is kept, whether it came from an earlier pass or from the
        // screen itself.
        if (!item->leftBarButtonItem()) {
            auto close = ui::create<ui::BarButtonItem>();
            close->setTitle(localizedText("CloseButtonTitle"));
            close->setStyle(ui::BarButtonItemStyle::Plain);
            // The screen owns its navigation item and through it the button, so a strong pointer
            // in the action would close a cycle and neither would be freed.
            std::weak_ptr<ViewController> weak = self<ViewController>();
            close->setAction([weak](ui::BarButtonItem&) {
                if (auto strong = weak.lock()) {
                    strong->dismiss();
                }
            });
            item->setLeftBarButtonItem(close);
        }
    } else if (item->leftBarButtonItem()) {
        // This clears the left slot whatever it holds, not just the close button made above. A
        // screen using this mechanism therefore cannot keep a left item of its own while the
        // button is not wanted.
        item->setLeftBarButtonItem(nullptr);
    }
}

// MARK: previewing

std::shared_ptr<ui::ViewController> ViewController::previewingContextViewControllerForLocation(
    ui::PreviewingContext& /*context*/, const fnd::Point& /*location*/) {
    // Null means that there is nothing to preview at this point, which is the answer unless a
    // subclass gives another.
    return nullptr;
}

void ViewController::previewingContextCommitViewController(ui::PreviewingContext& /*context*/,
                                                           ui::ViewController& /*controller*/) {}

// MARK: wait view

void ViewController::showWaitViewOfType(int32_t type) {
    // The activity manager is shared by all screens, so each call should be matched by
    // hideWaitView, which also ends the dimming.
    ActivityManager::sharedInstance().showWaitViewWithType(type);
    view()->setAlpha(0.6);
}

void ViewController::hideWaitView() {
    ActivityManager::sharedInstance().hideWaitView();
    // Full alpha is restored whatever it was before the wait view was shown.
    view()->setAlpha(1.0);
}

// MARK: dismissal

void ViewController::dismissWithSendUserAction(int32_t userAction) {
    // Sending the action is what makes this a "done" dismissal; dismissAnimated(bool) leaves it
    // out and so counts as a cancel with the screen's own action type.
    dismissAnimated(true, true, userAction);
}

void ViewController::dismissAnimated(bool animated) {
    dismissAnimated(animated, false, controllerUserActionType());
}

// The ways out are tried in a fixed order: back to a set root controller, then closing a popover
// recorded on the stack, then dismissing a presented stack, and last a plain pop. The order
// matters because a screen can satisfy several conditions at once, for example a root controller
// inside a presented stack, where only the pop to the root takes place.
void ViewController::dismissAnimated(bool animated, bool sendUserAction, int32_t userAction) {
    const bool cancelled = !sendUserAction;
    auto navigation = navigationController();
    auto tellDelegate = [this] {
        if (auto listener = delegate()) {
            listener->viewControllerDidDismiss(*this);
        }
    };
    auto dismissReporting = [&] {
        if (cancelled) {
            UIViewControllerOrvane::dismissHandlingCancelUserAction(*this, true, {}, userAction);
        } else {
            UIViewControllerOrvane::dismissHandlingUserAction(*this, true, {}, userAction);
        }
    };
    if (auto root = rootViewController()) {
        if (navigation) {
            UINavigationControllerOrvane::popToViewControllerHandlingUserAction(
                *navigation, root, animated, userAction, cancelled);
        }
        // A root controller settles the matter even without a stack to pop, so none of the later
        // ways is tried.
        return;
    }
    if (navigation && UIViewControllerOrvane::ovPopoverController(*navigation)) {
        // The record is cleared first so that nobody finds a popover on the stack that is about to
        // close.
        UIViewControllerOrvane::setOvPopoverController(*navigation, nullptr);
        // Dismissing may release the last other owner of this screen, yet tellDelegate still uses
        // it afterwards. This local pointer keeps it alive until the return.
        auto keep = self<ViewController>();
        dismissReporting();
        tellDelegate();
        return;
    }
    if (navigation && navigation->presentingViewController()) {
        tellDelegate();
        dismissReporting();
        return;
    }
    if (navigation) {
        UINavigationControllerOrvane::popViewControllerHandlingUserAction(*navigation, animated,
                                                                          userAction, cancelled);
    }
}

void ViewController::dismissViewControllerAnimated(bool animated, Completion completion) {
    // The weak pointer keeps a running dismissal from extending the screen's life. If the screen
    // has gone, the delegate is not told, but the caller's completion still runs.
    std::weak_ptr<ViewController> weak = self<ViewController>();
    ui::ViewController::dismissViewControllerAnimated(
        animated, [weak, completion = std::move(completion)] {
            if (auto strong = weak.lock()) {
                if (auto listener = strong->delegate()) {
                    listener->viewControllerDidDismiss(*strong);
                }
            }
            // An empty std::function throws when called, so a dismissal without a completion has
            // to be let through here.
            if (completion) {
                completion();
            }
        });
}

// MARK: data loading

namespace {

// A screen of the statement import, on the kit or not.
bool isStatementImport(const std::shared_ptr<ui::ViewController>& screen) {
    // Casting a null pointer gives null, so having no presented screen counts as not being an
    // import.
    return std::dynamic_pointer_cast<StatementImportScreen>(screen) ||
           std::dynamic_pointer_cast<StatementImportKitScreen>(screen);
}

}  // namespace

// Data may load only while this screen's tab is the selected one and no statement import is
// presented over it. Without a tab bar controller the answer is false.
bool ViewController::canLoadData() {
    std::shared_ptr<ui::ViewController> candidate = navigationController();
    // The tab bar holds the stack when there is one, and otherwise the screen itself, so that is
    // what has to be compared with the selected tab.
    if (!candidate) {
        candidate = self<ui::ViewController>();
    }
    auto tabs = tabBarController();
    if (!tabs || tabs->selectedViewController() != candidate) {
        return false;
    }
    if (screenIsPad()) {
        // On a tablet the import is looked for on the window's root controller. A missing window
        // or root means that nothing is presented, and loading is allowed.
        auto window = UIKitEnvironment::shared()->window();
        auto root = window ? window->rootViewController() : nullptr;
        auto presented = root ? root->presentedViewController() : nullptr;
        return !isStatementImport(presented);
    }
    auto navigation = navigationController();
    auto presented = navigation ? navigation->presentedViewController() : nullptr;
    // On a phone the import may come inside a stack of its own, so the top screen of that stack is
    // the one to test.
    if (auto presentedNavigation = std::dynamic_pointer_cast<ui::NavigationController>(presented)) {
        presented = presentedNavigation->topViewController();
    }
    return !isStatementImport(presented);
}

bool ViewController::canLoadDataStrong() {
    auto navigation = navigationController();
    // The stricter form also requires this screen to be on top, so a screen covered by a later
    // push gets false although its tab is selected.
    return canLoadData() && navigation && navigation->topViewController().get() == this;
}

void ViewController::removePreviousViewControllerWhere(
    const std::function<bool(const ui::ViewController&)>& matches) {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    // The search works on the whole stack from the bottom up and removes the first match only.
    // With A, B1, B2, C and a test for B, the new stack is A, B2, C. The test is also put to the
    // current screen, so it has to exclude that one if it should stay.
    auto stack = navigation->viewControllers();
    for (auto it = stack.begin(); it != stack.end(); ++it) {
        if (matches(**it)) {
            stack.erase(it);
            navigation->setViewControllers(stack, false);
            // Erasing invalidates the iterator, so the loop must end here and not go on to the
            // next element.
            return;
        }
    }
}

// MARK: BaseListViewController

int64_t BaseListViewController::tableViewNumberOfRowsInSection(ui::TableView& /*table*/,
                                                               int64_t /*section*/) {
    // The section is ignored, so a table with several sections would show the same number of rows
    // in each. Subclasses with sections need their own count.
    return static_cast<int64_t>(dataArray_.size());
}

ui::TableViewCellPtr BaseListViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
    // The cell is used without a null check, so a cell class has to be registered with the table
    // under kCellIdentifier before rows are asked for.
    auto cell = table.dequeueReusableCellWithIdentifier(kCellIdentifier, indexPath);
    // A dequeued cell may still show an earlier row, so configureCell has to set everything that
    // differs between rows.
    configureCell(*cell, indexPath);
    return cell;
}

}  // namespace orv
