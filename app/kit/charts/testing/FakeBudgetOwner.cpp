/*
 * Plays the owner of a histogram in tests: it makes month periods with predictable sums and
 * answers the histogram's callbacks. attach() wires everything up, and from then on the histogram
 * drives the code: a swipe block logs its call, runs the hook, builds the adjoining months and
 * inserts them through the graph view, and the stop block fills unfilled visible periods before
 * asking for a redraw. The log, the last selection and the hook sit behind shared pointers that
 * the blocks copy, so the owner and its blocks see the same state.
 */
#include "app/kit/charts/testing/FakeBudgetOwner.h"

#include <cstdio>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/kit/charts/HistogramView.h"
#include "platform/foundation/DateComponents.h"

namespace orv::testing {
namespace {

constexpr int32_t kMonthPeriod = 4;

// The end is found by stepping to the next month and back to the end of the day before, so month
// lengths need no table: a start of 1 May gives 1 June, then 31 May.
BudgetReportItemPtr monthAt(fnd::Date start) {
    auto item = BudgetReportItem::create();
    item->setDate(start);
    item->setEndDate(OVDateBounds::endOfPreviousDay(
        OVDateBounds::dateByAddingCalendarUnit(start, fnd::CalendarUnitMonth, 1)));
    FakeBudgetOwner::fillSums(*item);
    return item;
}

}  // namespace

FakeBudgetOwner::FakeBudgetOwner() : period_(std::make_shared<BudgetPeriod>()) {
    period_->setPeriodicityType(kMonthPeriod);
}

std::string FakeBudgetOwner::monthKey(fnd::Date date) {
    const auto parts = OVDateBounds::components(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(parts.year.value_or(0)),
                  static_cast<int>(parts.month.value_or(0)));
    return text;
}

// The sums depend on the month alone, so a period built twice gets the same values. May 2026 is
// month 2026 * 12 + 5 = 24317, giving plan 400 + 229 = 629 and fact 250 + 1 = 251.
void FakeBudgetOwner::fillSums(BudgetReportItem& item) {
    const auto parts = OVDateBounds::components(item.date());
    const int64_t month = parts.year.value_or(0) * 12 + parts.month.value_or(0);
    item.setPlanSum(400 + static_cast<double>((month * 37) % 250));
    item.setFactSum(250 + static_cast<double>((month * 53) % 400));
    item.setRolloverSum(0);
    item.setIsFillData(true);
}

std::vector<BudgetReportItemPtr> FakeBudgetOwner::monthlyPeriods(fnd::Date first,
                                                                 int64_t count) const {
    std::vector<BudgetReportItemPtr> result;
    fnd::Date start = OVDateBounds::startOfMonth(first);
    for (int64_t i = 0; i < count; ++i) {
        result.push_back(monthAt(start));
        start = OVDateBounds::dateByAddingCalendarUnit(start, fnd::CalendarUnitMonth, 1);
    }
    return result;
}

void FakeBudgetOwner::attach(const std::shared_ptr<HistogramView>& histogram,
                             std::vector<BudgetReportItemPtr> items) {
    auto chart = histogram->graphView();
    chart->setBudgetPeriod(period_);
    chart->setContentType(3);
    histogram->setPeriod(period_);
    if (!items.empty()) {
        // The middle item becomes the current period: with 12 items that is index 6, the seventh.
        // An empty list leaves the start date alone.
        period_->setStartDate(items[items.size() / 2]->date());
    }
    // The histogram is handed these blocks, so a strong pointer to it inside them could keep it
    // alive in a cycle.
    std::weak_ptr<HistogramView> weak = histogram;
    auto log = log_;
    auto selectedItem = selectedItem_;
    auto selectedIndex = selectedIndex_;
    chart->setSelectBudgetItem(
        [log, selectedItem, selectedIndex](const BudgetReportItemPtr& item, int64_t index) {
            *selectedItem = item;
            *selectedIndex = index;
            log->push_back("select " + std::to_string(index) + " " + monthKey(item->date()));
        });
    histogram->setStartSwipe([log] { log->push_back("start"); });
    // The holder is captured, not the function in it, so a hook set after attach() still runs.
    auto beforeInsert = beforeInsert_;
    histogram->setSwipeLeft([log, weak, beforeInsert](int64_t count) {
        log->push_back("left " + std::to_string(count));
        if (*beforeInsert) {
            (*beforeInsert)();
        }
        // Locked only after the hook has run, and the items are read afresh, so changes the hook
        // makes to the histogram are taken into account.
        auto view = weak.lock();
        if (!view || view->itemsArray()->empty()) {
            return;
        }
        std::vector<BudgetReportItemPtr> later;
        fnd::Date start = view->itemsArray()->back()->date();
        for (int64_t i = 0; i < count; ++i) {
            // Stepping before building makes the first new period the month after the last one
            // held, with no duplicate.
            start = OVDateBounds::dateByAddingCalendarUnit(start, fnd::CalendarUnitMonth, 1);
            later.push_back(monthAt(start));
        }
        view->graphView()->insertItemsRight(later);
    });
    histogram->setSwipeRight([log, weak, beforeInsert](int64_t count) {
        log->push_back("right " + std::to_string(count));
        if (*beforeInsert) {
            (*beforeInsert)();
        }
        auto view = weak.lock();
        if (!view || view->itemsArray()->empty()) {
            return;
        }
        // Built from the first period backwards, inserted earliest first.
        std::vector<BudgetReportItemPtr> earlier;
        fnd::Date start = view->itemsArray()->front()->date();
        for (int64_t i = 0; i < count; ++i) {
            start = OVDateBounds::dateByAddingCalendarUnit(start, fnd::CalendarUnitMonth, -1);
            earlier.insert(earlier.begin(), monthAt(start));
        }
        view->graphView()->insertItemsLeft(earlier);
    });
    histogram->setStopSwipe([log, weak] {
        log->push_back("stop");
        auto view = weak.lock();
        if (!view) {
            return;
        }
        view->graphView()->setNeedDrawAfterStopScrolling(false);
        // Periods already marked as filled keep their sums; the redraw comes after this loop so
        // that it works from the filled values.
        for (const auto& item : view->visibleArray()) {
            if (!item->isFillData()) {
                fillSums(*item);
            }
        }
        view->graphView()->calcBorderAndDrawIfPossible(true);
    });
    histogram->setReloadForSplitScreen([log] { log->push_back("split"); });
    histogram->setItemsArray(
        std::make_shared<const std::vector<BudgetReportItemPtr>>(std::move(items)), true);
}

}  // namespace orv::testing
