#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/features/planner/MonthView.h"
#include "app/features/planner/MonthViewControl.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DateComponents.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace ui {
class Button;
class GestureRecognizer;
}  // namespace ui

namespace orv {

class BillsCalendarView;
class CalendarCollectionViewCell;

// What the paging calendar tells the list under it; every message is optional.
class BillsCalendarViewDelegate {
public:
    virtual ~BillsCalendarViewDelegate() = default;
    // The selected range of the current month changed (or was cleared).
    virtual void billsCalendarViewPeriodDidChanged(BillsCalendarView& /*calendar*/) {}
    // The calendar's or its current month's height may have changed.
    virtual void billsCalendarViewSizeDidChanged(BillsCalendarView& /*calendar*/) {}
    // A day cell of the current month, for the host's markers.
    virtual void billsCalendarViewConfigureCell(BillsCalendarView& /*calendar*/,
                                                CalendarCollectionViewCell& /*cell*/,
                                                const fnd::DateComponents& /*day*/) {}
    // The pages moved; read `scrollTableOffset` and `alphaValueForTableView`.
    virtual void billsCalendarViewDidScroll(BillsCalendarView& /*calendar*/) {}
    // Another month became current; `needReload` is false when it is the month the list shows.
    virtual void billsCalendarViewMonthPeriodDidChanged(BillsCalendarView& /*calendar*/,
                                                        bool /*needReload*/) {}
    // Paging came to rest on the middle page.
    virtual void billsCalendarViewDidEndScroll(BillsCalendarView& /*calendar*/) {}
};

// The month calendar over the calendar list: three month views side by side in a paging
// scroll view (previous, current, next). When a page change completes the three roles rotate
// so the month shown is always in the middle, and only the view that moved to the far side is
// rebuilt. `tableMonthView` follows the month the list below shows, whichever role holds it.
// Main thread only.
class BillsCalendarView : public ui::View,
                          public MonthViewDelegate,
                          public MonthViewControlDelegate,
                          public ui::ScrollViewDelegate {
public:
    static constexpr const char* kClassName = "BillsCalendarView";
    static constexpr double kControlsHeight = 44;

    explicit BillsCalendarView(const fnd::Rect& frame = {});

    // The full height of a six-week month; the host makes the calendar this high.
    static double height();

    std::shared_ptr<BillsCalendarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<BillsCalendarViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ui::View> controlsPlaceholder() const { return controlsPlaceholder_.lock(); }
    std::shared_ptr<MonthViewControl> monthViewControl() const { return monthViewControl_.lock(); }
    std::shared_ptr<ui::View> monthViewPlaceholder() const { return monthViewPlaceholder_.lock(); }
    const std::shared_ptr<MonthView>& prevMonthView() const { return prevMonthView_; }
    const std::shared_ptr<MonthView>& nextMonthView() const { return nextMonthView_; }
    const std::shared_ptr<MonthView>& currentMonthView() const { return currentMonthView_; }
    const std::shared_ptr<MonthView>& tableMonthView() const { return tableMonthView_; }
    void setTableMonthView(std::shared_ptr<MonthView> view) { tableMonthView_ = std::move(view); }
    std::optional<fnd::Date> tableCalendarDate() const { return tableCalendarDate_; }
    void setTableCalendarDate(std::optional<fnd::Date> date) { tableCalendarDate_ = date; }
    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    int64_t direction() const { return direction_; }

    // First and last visible moments of the current month's weeks.
    std::optional<fnd::Date> startDate() const;
    std::optional<fnd::Date> endDate() const;
    // The range the list shows: the selection, else the whole current month.
    std::optional<fnd::Date> filterStartDate() const;
    std::optional<fnd::Date> filterEndDate() const;
    bool hasSelection() const;
    // The current month as "LLLL yyyy", first letter capitalised.
    std::string title() const;

    bool allowLoadData() const { return allowLoadData_; }
    void setAllowLoadData(bool allow);
    void reloadData();
    void showDay(std::optional<fnd::Date> date);
    // How far the list's month view has moved left of its resting place (the raw offset
    // while no view holds the list's month).
    double scrollTableOffset() const;
    // The list's month view's alpha; 0 while no view holds the list's month.
    double alphaValueForTableView() const;
    void requireGestureRecognizerToFail(const std::shared_ptr<ui::GestureRecognizer>& recognizer);
    void removeGestureRecognizers();
    void applyTheme();

    // Rotates the three month views by one page (forward when `direction` ≥ 1); with
    // `needReloadData` the change is reported at once, else during a drag it waits for the lift.
    void scrollCalendarWithDirection(int64_t direction, bool needReloadData);

    // MonthViewDelegate
    void monthViewConfigureCell(MonthView& monthView, CalendarCollectionViewCell& cell,
                                const fnd::DateComponents& day) override;
    void monthViewSelectionDidChanged(MonthView& monthView) override;
    void monthViewSizeDidChanged(MonthView& monthView) override;
    // MonthViewControlDelegate
    void monthViewControlDidChanged(MonthViewControl& control) override;
    // ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;

protected:
    void didInit() override;

private:
    void initializeBillsCalendarView();
    void loadOtherMonthView();
    void reloadCalendarFrames();
    void reloadFrames();
    void reloadFramesScrolling(bool forward);
    void reloadCalendarHeight(MonthView& monthView);
    void reloadMonthViewSize(MonthView& monthView);
    bool isStopScrolling() const;
    int64_t selectedCalendar() const;
    void showMonthInControl();
    void setAllAlpha(double alpha);
    void takeCurrentAsTableMonth();
    static fnd::DateComponents monthOf(const std::optional<fnd::Date>& date, int64_t offset);

    std::weak_ptr<BillsCalendarViewDelegate> delegate_;
    std::weak_ptr<ui::View> controlsPlaceholder_;
    std::weak_ptr<MonthViewControl> monthViewControl_;
    std::weak_ptr<ui::Button> swithButton_;
    bool isCalendarHidden_ = false;
    std::weak_ptr<ui::View> monthViewPlaceholder_;
    std::shared_ptr<MonthView> prevMonthView_;
    std::shared_ptr<MonthView> nextMonthView_;
    std::shared_ptr<MonthView> tableMonthView_;
    int64_t direction_ = 0;
    bool allowLoadData_ = false;
    std::optional<fnd::Date> tableCalendarDate_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<MonthView> currentMonthView_;
    bool isStopScrollingFlag_ = true;
    bool needReloadDataWhenStop_ = false;
};

}  // namespace orv
