/*
 * Decides once whether the system tab bar or a second bar is shown, and keeps the second in step
 * with the first. The system bar remains the source of items and selection even while hidden: the
 * copy goes one way, and a tap on the second bar goes back through tapTab. Loading the view
 * installs the second bar, and each layout pass refreshes its items, its height and the safe-area
 * additions of the tabs. Calls that need the visible bar go through getCurrentTabBar, which may
 * itself trigger the decision.
 */
#include "app/shell/app/navigation/CustomTabBarController.h"

#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Environment.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace orv {

bool CustomTabBarController::alternateTabBarActive() {
    if (alternateTabBarActive_ == AlternateState::Unknown) {
        const auto& environment = ui::Environment::current();
        const bool active = environment.isSystemVersionAtLeast(kAlternateTabBarSystemVersion) &&
                            environment.isPad();
        // The answer is stored before the bar is hidden, so code that hiding may set off finds the
        // decision already made. A later change of environment does not reopen it.
        alternateTabBarActive_ = active ? AlternateState::Active : AlternateState::Inactive;
        if (active) {
            tabBar()->setHidden(true);
        }
    }
    return alternateTabBarActive_ == AlternateState::Active;
}

const std::shared_ptr<ui::TabBar>& CustomTabBarController::alternateTabBar() {
    if (!alternateTabBar_) {
        alternateTabBar_ = ui::create<ui::TabBar>();
        // A tab picked on the bar that is shown selects it as the system bar would.
        std::weak_ptr<CustomTabBarController> weakSelf = self<CustomTabBarController>();
        alternateTabBar_->setItemTapHandler([weakSelf](int64_t index) {
            if (auto tabs = weakSelf.lock()) {
                tabs->tapTab(index);
            }
        });
    }
    return alternateTabBar_;
}

std::shared_ptr<ui::TabBar> CustomTabBarController::getCurrentTabBar() {
    return alternateTabBarActive() ? alternateTabBar() : tabBar();
}

double CustomTabBarController::naturalHeight(ui::TabBar& bar) {
    // Before the view is loaded the bar is measured against an empty size, because calling view()
    // here would load it merely to answer a question about height.
    const fnd::Size fitting = isViewLoaded() ? view()->bounds().size : fnd::Size{};
    return bar.sizeThatFits(fitting).height;
}

double CustomTabBarController::getCurrentTabBarHeight() {
    return naturalHeight(*getCurrentTabBar());
}

void CustomTabBarController::setSelectedIndex(int64_t index) {
    // Only the version counts here, not the device: a phone on version 18 switches without
    // animation too.
    if (ui::Environment::current().isSystemVersionAtLeast(kAlternateTabBarSystemVersion)) {
        ui::View::performWithoutAnimation([&] { ui::TabBarController::setSelectedIndex(index); });
    } else {
        ui::TabBarController::setSelectedIndex(index);
    }
    // Reads the stored state instead of calling alternateTabBarActive(), so selecting a tab early,
    // as InitialViewController_iPad does in didInit, does not force the decision. While it is
    // still open nothing is copied; viewDidLoad catches up.
    if (alternateTabBarActive_ == AlternateState::Active) {
        mirrorSystemTabBar();
    }
}

void CustomTabBarController::setSelectedViewController(
    const std::shared_ptr<ui::ViewController>& controller) {
    if (ui::Environment::current().isSystemVersionAtLeast(kAlternateTabBarSystemVersion)) {
        ui::View::performWithoutAnimation(
            [&] { ui::TabBarController::setSelectedViewController(controller); });
    } else {
        ui::TabBarController::setSelectedViewController(controller);
    }
}

void CustomTabBarController::mirrorSystemTabBar() {
    const auto& bar = alternateTabBar();
    // Items go in before the selection, since the selected item has to be one the bar already
    // holds.
    bar->setItems(tabBar()->items(), false);
    bar->setSelectedItem(tabBar()->selectedItem());
}

void CustomTabBarController::viewDidLoad() {
    ui::TabBarController::viewDidLoad();
    if (alternateTabBarActive()) {
        tabBar()->setHidden(true);
        mirrorSystemTabBar();
        if (ui::Environment::current().isPad()) {
            const auto& bar = alternateTabBar();
            auto root = view();
            // Without this, the autoresizing mask would turn into constraints of its own and
            // conflict with those added below.
            bar->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(bar);
            using Attribute = ui::LayoutAttribute;
            using Relation = ui::LayoutRelation;
            // The height of 1 is a placeholder until the first layout. The constraint is kept so
            // that viewDidLayoutSubviews can replace the constant with the measured height.
            auto height = ui::LayoutConstraint::make(bar, Attribute::Height, Relation::Equal,
                                                     nullptr, Attribute::NotAnAttribute, 1, 1);
            root->addConstraints({
                ui::LayoutConstraint::make(bar, Attribute::Bottom, Relation::Equal, root,
                                           Attribute::Bottom, 1, 0),
                ui::LayoutConstraint::make(bar, Attribute::Leading, Relation::Equal, root,
                                           Attribute::Leading, 1, 0),
                ui::LayoutConstraint::make(bar, Attribute::Trailing, Relation::Equal, root,
                                           Attribute::Trailing, 1, 0),
                height,
            });
            tabBarHeightConstraint_ = height;
        }
    }
    // Registered last, when the bar that applyTheme styles is already in place.
    UIViewControllerOrvane::addThemeTarget(*this);
}

void CustomTabBarController::viewWillLayoutSubviews() {
    ui::TabBarController::viewWillLayoutSubviews();
    if (alternateTabBarActive()) {
        // Copied before the layout, so items or a selection changed since the last pass are laid
        // out in this one.
        mirrorSystemTabBar();
    }
}

void CustomTabBarController::viewDidLayoutSubviews() {
    ui::TabBarController::viewDidLayoutSubviews();
    if (alternateTabBarActive()) {
        const auto& bar = alternateTabBar();
        if (tabBarHeightConstraint_) {
            tabBarHeightConstraint_->setConstant(naturalHeight(*bar));
            // The new constant reaches the bar's frame only through a layout, so this must run
            // before the height is read below. Otherwise the first pass would take the placeholder
            // height.
            view()->layoutIfNeeded();
        }
        const double barHeight = bar->frame().height();
        // The addition covers what the bar takes beyond the screen's own
        // bottom inset, which the content keeps clear of already; measured
        // on the window, it settles on one value however often this runs.
        auto window = view()->window();
        // Without a window the inset counts as 0 and the full bar height is added. With a bar 70
        // high and an inset of 20, each tab gets 50 more at the bottom.
        const double inset = window ? window->safeAreaInsets().bottom : 0;
        for (const auto& controller : viewControllers()) {
            controller->setAdditionalSafeAreaInsets(cg::EdgeInsets{0, 0, barHeight - inset, 0});
        }
    }
    // The bar's picture is drawn for the size: a layout at the same size
    // keeps it (setting it again would ask for another layout pass).
    const fnd::Size size = view()->bounds().size;
    if (!backgroundSize_ || *backgroundSize_ != size) {
        backgroundSize_ = size;
        getCurrentTabBar()->setBackgroundImage(UIImageOrvane::tabBarBackgroundImage());
    }
    view()->setBackgroundColor(cg::Color::clear());
}

void CustomTabBarController::applyTheme() {
    auto appearance = themedTabBarAppearance(true);
    auto bar = getCurrentTabBar();
    applyTabBarAppearance(*bar, appearance, UIImageOrvane::tabBarBackgroundImage());
    standardAppearance_ = appearance;
    if (ui::Environment::current().isSystemVersionAtLeast(15)) {
        scrollEdgeAppearance_ = appearance;
    }
    // A theme can arrive before the view is loaded; the check keeps the colour change from loading
    // it early.
    if (isViewLoaded()) {
        view()->setBackgroundColor(cg::Color::clear());
    }
}

}  // namespace orv
