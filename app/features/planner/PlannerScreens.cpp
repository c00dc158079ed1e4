#include "app/features/planner/PlannerScreens.h"

#include "app/features/planner/BillsCalendarView.h"
#include "app/features/planner/BillsViewController.h"
#include "app/features/planner/CalendarCollectionViewCell.h"
#include "app/features/planner/DayView.h"
#include "app/features/planner/MonthHeaderView.h"
#include "app/features/planner/MonthView.h"
#include "app/features/planner/MainBillsViewController.h"
#include "app/features/planner/MonthViewControl.h"
#include "app/features/planner/CalendarMonthView.h"
#include "app/features/planner/TransactionListViewController.h"
#include "app/features/planner/CalendarView.h"
#include "app/features/planner/MainBillsViewController_iPad.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"

namespace orv {

namespace {

template <typename T, typename Base>
void registerOnce(const char* name) {
    if (!fnd::ClassRegistry::shared().classNamed(name)) {
        ui::registerClass<T, Base>(name);
    }
}

// The month grid as an interface file makes it: allowed to build its days at once.
ui::Layouts::TopLevelObjects buildMonthViewLayout(ui::LayoutContext& context) {
    return {context.make<MonthView>(fnd::Rect(0, 0, 320, MonthView::height()), true)};
}

// The date tile as the planner's interface files hold it: the height of the number with room
// for the two side lines.
ui::Layouts::TopLevelObjects buildDayViewLayout(ui::LayoutContext& context) {
    return {context.make<DayView>(fnd::Rect(0, 0, 320, 90))};
}

}  // namespace

void PlannerScreens::registerServices() {
    registerOnce<DayView, ui::Control>(DayView::kClassName);
    registerOnce<MonthView, ui::View>(MonthView::kClassName);
    registerOnce<MonthViewControl, ui::View>(MonthViewControl::kClassName);
    registerOnce<BillsCalendarView, ui::View>(BillsCalendarView::kClassName);
    registerOnce<CalendarCollectionViewCell, ui::CollectionViewCell>(CalendarCollectionViewCell::kClassName);
    registerOnce<MonthHeaderView, ui::CollectionReusableView>(MonthHeaderView::kClassName);
    ui::Layouts::add(MonthView::kClassName, buildMonthViewLayout);
    ui::Layouts::add(DayView::kClassName, buildDayViewLayout);
    registerOnce<MainBillsViewController, ui::ViewController>(MainBillsViewController::kClassName);
    registerOnce<BillsViewController, ui::ViewController>(BillsViewController::kClassName);
    registerOnce<TransactionListViewController, ui::ViewController>(
        TransactionListViewController::kClassName);
    registerOnce<CalendarMonthView, ui::View>(CalendarMonthView::kClassName);
    registerOnce<CalendarView, ui::View>(CalendarView::kClassName);
    registerOnce<CalendarViewItem, ui::View>("CalendarViewItem");
    registerOnce<BillsTopBar, ui::View>("BillsTopBar");
    registerOnce<MainBillsViewController_iPad, ui::ViewController>(
        MainBillsViewController_iPad::kClassName);
    // The tablet's planner tab: the screen in a navigation controller.
    ControllerRegistry::add(MainBillsViewController_iPad::kClassName, [] {
        auto screen = ui::create<MainBillsViewController_iPad>();
        return std::static_pointer_cast<ui::ViewController>(
            ui::create<ui::NavigationController>(screen));
    });
    // The tablet planner's list, embedded by the screen under the class's name.
    ui::Segues::add(TransactionListViewController::kClassName,
                    [](const std::shared_ptr<ui::ViewController>& source) {
                        return std::make_shared<ui::StoryboardSegue>(
                            TransactionListViewController::kClassName, source,
                            ui::create<TransactionListViewController>(),
                            ui::StoryboardSegue::Kind::Custom);
                    });
    ControllerRegistry::add(BillsViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(ui::create<BillsViewController>());
    });
    // The phone's planner tab: the screen in its navigation controller.
    ControllerRegistry::add(MainBillsViewController::kClassName, [] {
        return std::static_pointer_cast<ui::ViewController>(MainBillsViewController::makeTabRoot());
    });
    // The shell's way to a new transaction in a category: the add flow under its own name.
    ui::Segues::add(MainBillsViewController::kAddInCategorySegue,
                    [](const std::shared_ptr<ui::ViewController>& source)
                        -> std::shared_ptr<ui::StoryboardSegue> {
                        auto add = ui::Segues::make(MainBillsViewController::kAddSegue, source);
                        if (!add) {
                            return nullptr;
                        }
                        return std::make_shared<ui::StoryboardSegue>(
                            MainBillsViewController::kAddInCategorySegue, source,
                            add->destinationViewController(), add->kind());
                    });
    // The calendar list, pushed from the planner.
    ui::Segues::add(BillsViewController::kOpenSegue, [](const std::shared_ptr<ui::ViewController>& source) {
        return std::make_shared<ui::StoryboardSegue>(BillsViewController::kOpenSegue, source,
                                                     ui::create<BillsViewController>());
    });
}

}  // namespace orv
