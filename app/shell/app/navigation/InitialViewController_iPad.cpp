/*
 * Builds the tablet's root screen: a background picture with the tab bar controller's view on top.
 * The tabs are created at initialisation, before any view, and join as a child when the view
 * loads. Changes in size drive two things: layout redraws the pictures, while changes of the
 * background's bounds or of the traits update the app delegate's split-screen flag. The background
 * view announces its own bounds changes so that this controller can observe them.
 */
#include "app/shell/app/navigation/InitialViewController_iPad.h"

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/shell/app/navigation/CustomTabBarController.h"
#include "app/shell/app/navigation/TabRoots.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewTypes.h"
#include "platform/ui/Window.h"

namespace orv {

void BoundsObservableImageView::setFrame(const fnd::Rect& frame) {
    // The old bounds are read before the base call, which overwrites them. A frame that only
    // moves, say from x 0 to x 10 at the same size, leaves the bounds equal and announces nothing.
    const fnd::Rect old = bounds();
    ui::ImageView::setFrame(frame);
    announceBoundsChange(old);
}

void BoundsObservableImageView::setBounds(const fnd::Rect& bounds) {
    const fnd::Rect old = this->bounds();
    ui::ImageView::setBounds(bounds);
    announceBoundsChange(old);
}

void BoundsObservableImageView::announceBoundsChange(const fnd::Rect& old) {
    const fnd::Rect now = bounds();
    if (now != old && hasObservers("bounds")) {
        // The values sent are empty, so an observer learns only that the bounds changed and has to
        // read the new ones itself.
        didChangeValueForKey("bounds", fnd::PropertyValue(), fnd::PropertyValue());
    }
}

InitialViewController_iPad::~InitialViewController_iPad() {
    // Observation ends before the other members are destroyed, so no bounds change can call in
    // while the controller is being taken apart.
    observer_.reset();
}

void InitialViewController_iPad::didInit() {
    ui::ViewController::didInit();
    // applyBackgrounds and viewDidLoad use tabs_ without a null check, so it has to be created
    // here, ahead of both.
    tabs_ = ui::create<CustomTabBarController>();
    tabs_->setViewControllers(TabRoots::makeTabs(true));
    tabs_->setSelectedIndex(0);
}

void InitialViewController_iPad::loadView() {
    // The tab bar and the tabs' navigation bars lie inside this container: they take the
    // theme's bar look as they join the window.
    auto root = ui::create<AppearanceView>(ui::Environment::current().screenBounds());
    auto background = ui::create<BoundsObservableImageView>(root->bounds());
    background->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                    ui::Autoresizing::FlexibleHeight);
    background->setContentMode(ui::ContentMode::ScaleToFill);
    // Added first, so the tab view that viewDidLoad adds later lies above it. The root view owns
    // the picture; the controller keeps only a weak reference.
    root->addSubview(background);
    backgroundView_ = background;
    setView(root);
}

void InitialViewController_iPad::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // Containment has a fixed order: the child is added, its view joins the hierarchy, and then
    // the child is told that the move is complete.
    addChildViewController(tabs_);
    auto tabView = tabs_->view();
    tabView->setFrame(view()->bounds());
    tabView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    view()->addSubview(tabView);
    tabs_->didMoveToParentViewController(this);

    UIViewControllerOrvane::addThemeTarget(*this);
    // The controller holds the observer and the observer holds this callback, so a strong capture
    // would keep the controller alive for good.
    std::weak_ptr<InitialViewController_iPad> weakSelf = self<InitialViewController_iPad>();
    auto background = std::dynamic_pointer_cast<BoundsObservableImageView>(backgroundView_.lock());
    observer_ = KeyValueObserver::observeObject(background, "bounds",
                                                [weakSelf](const KeyValueObserver::Change&) {
                                                    if (auto strong = weakSelf.lock()) {
                                                        strong->checkSplitScreen();
                                                    }
                                                });
}

void InitialViewController_iPad::traitCollectionDidChange(
    const std::optional<ui::TraitCollection>& previous) {
    ui::ViewController::traitCollectionDidChange(previous);
    checkSplitScreen();
}

void InitialViewController_iPad::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // The pictures are drawn for the size: a layout at the same size keeps
    // them (setting them again would ask for another layout pass).
    const fnd::Size size = view()->bounds().size;
    if (!backgroundsSize_ || *backgroundsSize_ != size) {
        backgroundsSize_ = size;
        applyBackgrounds();
    }
}

void InitialViewController_iPad::applyTheme() {
    applyBackgrounds();
}

void InitialViewController_iPad::applyBackgrounds() {
    // There is no background until the view is loaded, and then only the tab bar gets its picture.
    // That is the system bar; a visible alternate bar receives its own from
    // CustomTabBarController.
    if (auto background = backgroundView()) {
        background->setImage(UIImageOrvane::viewControllerBackgroundImage());
    }
    tabs_->tabBar()->setBackgroundImage(UIImageOrvane::tabBarBackgroundImage());
}

std::shared_ptr<ui::ViewController>
InitialViewController_iPad::childViewControllerForStatusBarStyle() const {
    const auto& children = childViewControllers();
    // The tab controller is the first child added, so it decides the status bar style. Before
    // viewDidLoad there is no child and the answer is null.
    return children.empty() ? nullptr : children.front();
}

void InitialViewController_iPad::checkSplitScreen() {
    if (!ui::Environment::current().isPad()) {
        return;
    }
    auto delegate = CommonAppDelegate::shared();
    // Without a delegate or a window there is no width to judge by, so the flag keeps its last
    // value until a later change calls this again.
    auto window = delegate ? delegate->window() : nullptr;
    if (!window) {
        return;
    }
    // The window's width counts, not the screen's, since a window sharing the screen is narrower.
    // A width of exactly kSplitScreenWidth does not count as split.
    delegate->setShowOnSplitScreen(window->bounds().width() < kSplitScreenWidth);
}

}  // namespace orv
