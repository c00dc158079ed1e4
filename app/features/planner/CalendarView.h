#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/features/planner/CalendarMonthView.h"
#include "platform/foundation/DateComponents.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace ui {
class TapGestureRecognizer;
}

namespace orv {

class CalendarView;

// What the tablet planner's calendar tells its host and asks of it; every message is optional.
class CalendarViewDelegate {
public:
    virtual ~CalendarViewDelegate() = default;
    virtual void calendarViewWillBeginScrolling(CalendarView& /*calendar*/) {}
    virtual void calendarViewDidEndScrolling(CalendarView& /*calendar*/) {}
    // After every movement: 0 at rest, +-1 one page away (negated right to left in portrait).
    virtual void calendarViewScrollingProgress(CalendarView& /*calendar*/, float /*progress*/) {}
    // The current page changed: +1 to a later month, -1 to an earlier one.
    virtual void calendarViewCurrentMonthChangedInDirection(CalendarView& /*calendar*/,
                                                           int64_t /*direction*/) {}
    virtual void calendarViewSelectinDidChanged(CalendarView& /*calendar*/) {}
    virtual std::optional<bool> calendarViewIsDayContainOverdueTransactions(CalendarView&, fnd::Date) {
        return std::nullopt;
    }
    virtual std::optional<bool> calendarViewIsDayContainPlannedTransactions(CalendarView&, fnd::Date) {
        return std::nullopt;
    }
    virtual std::optional<bool> calendarViewIsDayContainRegisteredTransactions(CalendarView&,
                                                                              fnd::Date) {
        return std::nullopt;
    }
};

// One page of the calendar: a view holding one month grid.
class CalendarViewItem : public ui::View {
public:
    explicit CalendarViewItem(const fnd::Rect& frame = {}, bool compactMode = false);

    bool compactMode() const { return compactMode_; }
    void setCompactMode(bool compact) { compactMode_ = compact; }
    std::shared_ptr<CalendarMonthView> monthView() const { return monthView_.lock(); }
    // The page's month as a (year, month) pair, kept as set (a month may lie outside 1...12).
    const fnd::DateComponents& monthDateComponents() const { return month_; }
    void setMonthDateComponents(const fnd::DateComponents& month);
    // Makes the page's grid again (after a mode change).
    void initializeCalendarViewItem();

protected:
    void didInit() override;

private:
    bool compactMode_ = false;
    std::weak_ptr<CalendarMonthView> monthView_;
    fnd::DateComponents month_;
};

// A bar view with a one-point separator in the tint colour along its bottom.
class BillsTopBar : public ui::View {
public:
    using ui::View::View;
    std::shared_ptr<ui::Layer> separator() const { return separator_; }
    void layoutSubviews() override;

protected:
    void didInit() override;

private:
    std::shared_ptr<ui::Layer> separator_;
};

// The tablet planner's endless month calendar: five pages in a paging scroll view (side by side
// in portrait, one below the other in landscape), the third current. Pages beyond three pages
// from the visible centre move to the other end with the next or previous month; pages fade by
// their distance. The current page's grid selects a day; the calendar answers the page's view
// range (its whole weeks) and filter range (the selected day, or the whole month). Main thread.
class CalendarView : public ui::View,
                     public ui::ScrollViewDelegate,
                     public CalendarMonthViewDelegate {
public:
    static constexpr const char* kClassName = "CalendarView";
    static constexpr int64_t kPageCount = 5;
    static constexpr int64_t kPortrait = 1;
    static constexpr int64_t kLandscape = 2;
    static constexpr double kRecyclingDistance = 3;
    static constexpr int64_t kLongestJump = 3;

    using ui::View::View;
    ~CalendarView() override;

    bool compactMode() const { return compactMode_; }
    int64_t orientation() const { return orientation_; }
    void setOrientation(int64_t orientation);
    void setOrientation(int64_t orientation, bool compactMode);
    std::shared_ptr<CalendarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CalendarViewDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<ui::ScrollView> scrollView() const { return scrollView_; }
    const std::vector<std::shared_ptr<CalendarViewItem>>& itemViews() const { return itemViews_; }
    std::shared_ptr<CalendarViewItem> currentMonthView() const { return currentMonthView_.lock(); }
    const std::optional<fnd::Date>& needSelectDate() const { return needSelectDate_; }
    const fnd::Size& parentViewSize() const { return parentViewSize_; }
    void setParentViewSize(const fnd::Size& size) { parentViewSize_ = size; }
    const fnd::Size& portraitSize() const { return portraitSize_; }
    void setPortraitSize(const fnd::Size& size) { portraitSize_ = size; }
    const fnd::Size& compactPortraitSize() const { return compactPortraitSize_; }
    void setCompactPortraitSize(const fnd::Size& size) { compactPortraitSize_ = size; }
    const fnd::Size& landscapeSize() const { return landscapeSize_; }
    void setLandscapeSize(const fnd::Size& size) { landscapeSize_ = size; }

    void setGestureRecognizersEnabled(bool enabled);
    void scrollToDate(fnd::Date date);
    void reloadData();
    void reloadToday();

    std::optional<fnd::Date> startDateOfView() const;
    std::optional<fnd::Date> endDateOfView() const;
    std::optional<fnd::Date> startDateOfFilter() const;
    std::optional<fnd::Date> endDateOfFilter() const;
    bool hasSelection() const;
    bool isOneDaySelected() const;
    bool isTodaySelected() const;
    std::string title() const;

    // The grid's header height and day size for a page of `pageSize` (constants of the pages).
    static CalendarMonthView::Sizes pageGridSizes(int64_t orientation, bool compactMode,
                                                  bool largePad, fnd::Size pageSize);
    // A page's alpha at `distance` from the visible centre along the scroll axis.
    static double fadeAlpha(double distance, double pageLength, int64_t orientation);
    // (year, month) moved by `months` without normalising the month.
    static fnd::DateComponents addMonths(const fnd::DateComponents& month, int64_t months);
    // The months between two pairs: 12 x years + months.
    static int64_t monthsBetween(const fnd::DateComponents& from, const fnd::DateComponents& to);

    // A tap on the calendar at a point of its own (beside the page, it turns the page).
    void handleTapAtPoint(const fnd::Point& point);

    void layoutSubviews() override;

    // ScrollViewDelegate
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewWillBeginDragging(ui::ScrollView& scrollView) override;
    void scrollViewWillEndDragging(ui::ScrollView& scrollView, const fnd::Point& velocity,
                                   fnd::Point& targetContentOffset) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool decelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;

    // CalendarMonthViewDelegate
    void calendarMonthViewSelectionDidChanged(CalendarMonthView& view) override;
    std::optional<bool> calendarMonthViewIsDayContainOverdueTransactions(CalendarMonthView& view,
                                                                         fnd::Date date) override;
    std::optional<bool> calendarMonthViewIsDayContainPlannedTransactions(CalendarMonthView& view,
                                                                         fnd::Date date) override;
    std::optional<bool> calendarMonthViewIsDayContainRegisteredTransactions(
        CalendarMonthView& view, fnd::Date date) override;

protected:
    void didInit() override;

private:
    bool portrait() const { return orientation_ != kLandscape; }
    double pageLength() const;
    double centreOf(const ui::View& view) const;
    double visibleCentre() const;
    void updateScrollViewConstraints();
    void layoutSubviewsForOrientation();
    void updateMonthViews();
    void updateMonthViewTransform();
    void updateCurrentItem();
    void makeCurrent(const std::shared_ptr<CalendarViewItem>& item);
    bool isCurrentGrid(const CalendarMonthView& view) const;
    std::shared_ptr<CalendarMonthView> currentGrid() const;

    bool compactMode_ = false;
    int64_t orientation_ = 0;
    std::weak_ptr<CalendarViewDelegate> delegate_;
    std::shared_ptr<ui::ScrollView> scrollView_;
    std::vector<std::shared_ptr<CalendarViewItem>> itemViews_;
    std::weak_ptr<CalendarViewItem> currentMonthView_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
    std::optional<fnd::Date> needSelectDate_;
    std::vector<ui::LayoutConstraintPtr> scrollViewConstraints_;
    fnd::Size parentViewSize_{0, 0};
    fnd::Size portraitSize_{768, 420};
    fnd::Size compactPortraitSize_{320, 320};
    fnd::Size landscapeSize_{482, 647};
    bool laidOut_ = false;
};

}  // namespace orv
