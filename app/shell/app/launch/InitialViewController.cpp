/*
 * Builds the phone's root screen in stages. The tab controller and its tabs are made at
 * initialisation, so they exist before any view work needs them. The themed container then becomes
 * the view, and once it has loaded, the tab controller is attached as a child that fills it. The
 * observer registered in that same step lasts until the destructor and brings the interface back
 * to portrait.
 */
#include "app/shell/app/launch/InitialViewController.h"

#include "app/shell/app/navigation/TabBarController.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "platform/ui/Environment.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewTypes.h"

namespace orv {

InitialViewController::~InitialViewController() {
    // The token is set only in viewDidLoad, so a controller whose view never loaded has nothing to
    // remove.
    if (unityObservation_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(unityObservation_);
    }
}

void InitialViewController::didInit() {
    ui::ViewController::didInit();
    tabs_ = ui::create<TabBarController>();
    tabs_->setViewControllers(TabRoots::makeTabs(false));
    tabs_->setSelectedIndex(0);
}

void InitialViewController::loadView() {
    // The tab bar and the tabs' navigation bars lie inside this container: they take the
    // theme's bar look as they join the window.
    setView(ui::create<AppearanceView>(ui::Environment::current().screenBounds()));
}

void InitialViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The observer holds the controller weakly: a strong capture would keep it alive through its
    // own registration, and the destructor that removes the observer would not run.
    std::weak_ptr<InitialViewController> weakSelf = self<InitialViewController>();
    unityObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
        kUnityFrameworkDeactivatedNotification, [weakSelf](const fnd::Notification&) {
            if (auto strong = weakSelf.lock()) {
                strong->unityFrameworkDeactivated();
            }
        });
    // The child is added first, then its view, and only then is it told that the move is complete.
    addChildViewController(tabs_);
    auto tabView = tabs_->view();
    tabView->setFrame(view()->bounds());
    tabView->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                 ui::Autoresizing::FlexibleHeight);
    view()->addSubview(tabView);
    tabs_->didMoveToParentViewController(this);
}

void InitialViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // A layout pass must not touch the tab view before it has loaded.
    if (tabs_->isViewLoaded()) {
        tabs_->view()->setFrame(view()->bounds());
    }
}

std::shared_ptr<ui::ViewController> InitialViewController::childViewControllerForStatusBarStyle()
    const {
    const auto& children = childViewControllers();
    // The list is empty until viewDidLoad has added the tab controller, so an early query gets
    // null.
    return children.empty() ? nullptr : children.front();
}

void InitialViewController::unityFrameworkDeactivated() {
    // The device turns back to portrait; the delegate allows portrait only
    // once the augmented-reality window is gone.
    if (auto application = ui::Application::sharedApplication()) {
        application->setStatusBarOrientation(cg::InterfaceOrientation::Portrait);
    }
    setNeedsStatusBarAppearanceUpdate();
}

}  // namespace orv
