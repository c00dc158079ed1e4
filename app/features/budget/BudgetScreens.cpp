/*
 * Makes the budget screens available by name: their classes, layouts, controllers, segues and
 * histogram factory. Classes are registered ahead of the layouts and controllers that use them,
 * and a base screen ahead of the screens derived from it. The controller and segue entries are
 * closures, so nothing is built here; each request or segue makes a fresh controller. Phone and
 * tablet roots are separate classes that share one layout builder.
 */
#include "app/features/budget/BudgetScreens.h"

#include "app/features/budget/BaseMainBudgetLayout.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/BudgetCollectionHeaderView.h"
#include "app/features/budget/BudgetCollectionView.h"
#include "app/features/budget/BudgetCollectionViewCell.h"
#include "app/features/budget/BudgetEditViewController.h"
#include "app/features/budget/BudgetHistogramChart.h"
#include "app/features/budget/BudgetPlanTableViewCell.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/features/budget/BudgetSumView.h"
#include "app/features/budget/MainBudgetViewController.h"
#include "app/features/budget/MainBudgetViewController_iPad.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/Layouts.h"

namespace orv {

namespace {
// Looks the name up first, so a class that is already known is left as it is and registerServices
// can meet it again. The guard covers classes only: layouts, controllers, segues and the chart
// factory are handed over on each call.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void BudgetScreens::registerServices() {
    registerClassOnce<BudgetSumView, ui::View>();
    registerClassOnce<BudgetCollectionHeaderView, ui::CollectionReusableView>();
    registerClassOnce<BudgetCollectionViewCell, CollectionViewDraggableCell>();
    BudgetCollectionHeaderView::registerLayout();
    BudgetCollectionViewCell::registerLayout();
    registerClassOnce<BudgetCategoryContainer, ui::View>();
    BudgetCategoryContainer::registerLayout();
    registerClassOnce<BudgetCollectionView, ui::CollectionView>();
    // The three screens form a chain, base to phone to tablet, and are registered in that order so
    // that each superclass is known before a subclass names it.
    registerClassOnce<BaseMainBudgetViewController, ViewController>();
    registerClassOnce<MainBudgetViewController, BaseMainBudgetViewController>();
    registerClassOnce<MainBudgetViewController_iPad, MainBudgetViewController>();
    registerClassOnce<BudgetPlanTableViewCell, NewSwipeTableViewCell>();
    BudgetPlanTableViewCell::registerLayout();
    BaseMainBudgetLayout::registerLayouts();
    // The histogram the screen drives: the chart views' own, once their layout is registered.
    BudgetHistogramChart::registerFactory(HistogramViewChart::factory());
    // The plan editor: pushed by its segue on a phone, in its navigation controller on a tablet.
    registerClassOnce<BudgetEditViewController, ViewController>();
    BudgetEditViewController::registerLayout();
    // The same name is used in two tables with different results. The controller registry gives
    // the editor already wrapped in a navigation controller, while the segue below gives the bare
    // editor, because a pushed screen joins the navigation stack of its source.
    ControllerRegistry::add(BudgetEditViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                return ui::create<ui::NavigationController>(
                                    ui::create<BudgetEditViewController>());
                            });
    ui::Segues::add(BudgetEditViewController::kClassName,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return std::make_shared<ui::StoryboardSegue>(
                            BudgetEditViewController::kClassName, source,
                            ui::create<BudgetEditViewController>());
                    });
    // The period settings of the phone's budget screen, presented in a navigation controller
    // (the screen dismisses itself).
    ui::Segues::add(BaseMainBudgetViewController::kPeriodSegue,
                    [](const std::shared_ptr<ui::ViewController>& source)
                        -> std::shared_ptr<ui::StoryboardSegue> {
                        // The lookup runs when the segue is performed, not now, so the settings
                        // screen may be registered after this function has run. If it is still
                        // unknown then, the closure returns null instead of a segue with no
                        // destination.
                        auto settings = ControllerRegistry::instantiate(
                            BudgetSettingsFilterPeriodViewController::kClassName);
                        if (!settings) {
                            return nullptr;
                        }
                        // The presented screen is outside the source's navigation stack, so it
                        // gets a navigation controller of its own.
                        return std::make_shared<ui::StoryboardSegue>(
                            BaseMainBudgetViewController::kPeriodSegue, source,
                            ui::create<ui::NavigationController>(settings),
                            ui::StoryboardSegue::Kind::Present);
                    });
    // The transaction list of a category, pushed on a phone.
    ui::Segues::add(BaseMainBudgetViewController::kTransactionsListSegue,
                    [](const std::shared_ptr<ui::ViewController>& source)
                        -> std::shared_ptr<ui::StoryboardSegue> {
                        // The segue's identifier is also the registry name of the list, so both
                        // must change together. As above, the list is looked up late and an
                        // unknown name yields no segue.
                        auto list = ControllerRegistry::instantiate(
                            BaseMainBudgetViewController::kTransactionsListSegue);
                        if (!list) {
                            return nullptr;
                        }
                        return std::make_shared<ui::StoryboardSegue>(
                            BaseMainBudgetViewController::kTransactionsListSegue, source, list);
                    });
    // The phone's budget tab root, made as its interface file would make it.
    ui::Layouts::add(MainBudgetViewController::kClassName, &BaseMainBudgetLayout::build);
    // The registry key equals the layout name added just above, so the class name alone leads to
    // both the controller and its view tree.
    ControllerRegistry::add(MainBudgetViewController::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                // The screen is created directly rather than unpacked from an
                                // interface file, so awakeFromNib is called by hand. It has to run
                                // before the screen is returned, or the caller would get one whose
                                // wake-up setup has not happened.
                                auto screen = ui::create<MainBudgetViewController>();
                                screen->awakeFromNib();
                                return screen;
                            });
    // The tablet's budget tab root, on the same view tree.
    ui::Layouts::add(MainBudgetViewController_iPad::kClassName, &BaseMainBudgetLayout::build);
    ControllerRegistry::add(MainBudgetViewController_iPad::kClassName,
                            []() -> std::shared_ptr<ui::ViewController> {
                                // Needs the same manual wake-up as the phone's root; only the
                                // class differs, so tablet behaviour belongs in that class and not
                                // in the shared layout.
                                auto screen = ui::create<MainBudgetViewController_iPad>();
                                screen->awakeFromNib();
                                return screen;
                            });
}

}  // namespace orv
