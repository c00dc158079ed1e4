// Editing a category's plan as a series of lines of one flow that never overlap: the overlap
// resolution of a save, the line offered for an edited period, the slices of a plan per
// repetition and the arrays of period bounds.

#include <algorithm>
#include <cmath>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/PlanDates.h"
#include "app/domain/ledger/budgets/PlanItemLogic.h"
#include "app/core/model/BudgetInfo.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Money.h"
#include "app/core/model/PlanItem.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

namespace plan_series {

// Turns a rule's repeat type into the unit code that OVDatePeriods steps by. The count of a custom
// rule is not part of it, so whoever needs the full span has to go through customStart as well.
uint64_t unitOf(const Periodicity& rule) {
    return Periodicity::convertPeriodicityType(rule.periodicityType());
}

// A custom rule's period spans `count` units: the start moved on by count − 1 of them.
fnd::Date customStart(fnd::Date begin, const Periodicity& rule) {
    if (!rule.isCustom()) {
        return begin;
    }
    // What comes back is the first day of the span's last unit, not of the span itself: three
    // months from 1 March give 1 May. Asking for the end of the unit that starts there then yields
    // 31 May, the end of the whole span. A count of 1 or less leaves the date where it is.
    for (int32_t i = 1; i < rule.count(); ++i) {
        begin = OVDatePeriods::nextPeriodDate(begin, unitOf(rule));
    }
    return begin;
}

}  // namespace plan_series

namespace pser = plan_series;

std::shared_ptr<SettingsHandler> PlanItemLogic::settings() {
    // Null when the provider is gone or is not a DatabaseProvider, so callers have to test the
    // result before reading a setting.
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    return owner ? std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler()) : nullptr;
}

// MARK: - Overlap resolution

fnd::Status PlanItemLogic::resolveOverlaps(const std::shared_ptr<PlanItem>& planItem,
                                           const WriteOptions& options, PlanItemList& touched) {
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    // A missing line, provider or begin date counts as nothing to resolve and reports success, so
    // a save is not stopped here.
    if (!planItem || !categories || !planItem->beginDate()) {
        return {};
    }
    std::shared_ptr<Categories> category = categoryOfKey(planItem->parentPrimaryKey());
    if (!category) {
        // A key that names no known category ends the work without an error; an empty key is a
        // valid case and gets a stand-alone category below.
        if (!planItem->parentPrimaryKey().empty()) {
            return {};
        }
        // Lines without category form a series of their own per flow.
        category = Categories::create();
        category->setPrimaryKey("");
        category->setFlowType(planItem->isIncome() ? Categories::kIncome : Categories::kExpense);
    }
    // With no line stored for the category there is nothing to overlap, and the savepoint is
    // spared.
    if (!categories->firstPlanItemForCategory(category)) {
        return {};
    }
    const fnd::Date begin = *planItem->beginDate();
    const std::optional<fnd::Date> end = planItem->endDate();
    const std::string& ownKey = planItem->primaryKey();
    // The caller tells the observers once the whole save is stored.
    const WriteOptions quiet = options.withoutPerform();

    // Shortening, splitting and deleting belong together: an error returned from any step leaves
    // the savepoint with that error, so the series is not left half cut.
    return ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        BudgetInfo record;
        record.setBeginDate(begin);
        record.setEndDate(end);
        if (!end) {
            // An open-ended line replaces everything from its first day on.
            fnd::Status status = categories->deleteAllPlanItemsFrom(
                OVDateBounds::toLocalTime(begin), category, quiet);
            if (!status.ok()) {
                return status;
            }
        }
        fillPlanItemsBudgetInfo(record, category);
        for (const auto& other : record.planItems()) {
            if (!other->beginDate() || other->primaryKey() == ownKey) {
                continue;  // the stored version of the line is replaced by the save
            }
            fnd::Status status;
            const std::optional<fnd::Date> otherEnd = other->endDate();
            if (!end) {
                // A line that ended before the new one begins stays as it is: January's plan,
                // ended on 31 January at 23:59:59, is untouched by an open plan from 1 March.
                if (otherEnd && *otherEnd <= begin) {
                    continue;
                }
                // Listed before it is changed, so that a caller can reload the object if this or a
                // later step fails; rolling back the rows does not restore fields in memory.
                touched.push_back(other);
                other->setEndDate(plan_dates::dayBefore(begin));
                status = editObject(other, quiet);
            } else if (*other->beginDate() < begin) {
                // Strictly later, so a line ending together with the new one gets no tail. A year
                // cut by March leaves 1 January to 29 February 2024 under the old key and 1 April
                // to 31 December as the tail.
                if (!otherEnd || *otherEnd > *end) {
                    // The line encloses the new one: its tail goes on as a line of its own.
                    auto tail = other->copyPlanItem();
                    tail->setBeginDate(plan_dates::dayAfter(*end));
                    status = addObject(tail, quiet);
                    if (!status.ok()) {
                        return status;
                    }
                }
                touched.push_back(other);
                other->setEndDate(plan_dates::dayBefore(begin));
                status = editObject(other, quiet);
            } else if (otherEnd && *otherEnd <= *end) {
                status = deleteObject(other, quiet);
            } else {
                touched.push_back(other);
                // The line sticks out behind the new one, or is open, so its front is cut off:
                // April to June with a new plan up to 30 April becomes 1 May to 30 June.
                other->setBeginDate(plan_dates::dayAfter(*end));
                status = editObject(other, quiet);
            }
            if (!status.ok()) {
                return status;
            }
        }
        return {};
    });
}

// Makes room for the line and, if its key is already stored, rewrites its row within the same
// savepoint. A line that is not stored yet is not inserted here; the caller gets the success of
// the overlap resolution alone.
fnd::Status PlanItemLogic::changeBudget(const std::shared_ptr<PlanItem>& planItem,
                                        const WriteOptions& options) {
    auto owner = provider();
    PlanItemList touched;
    fnd::Status status = ledger_statements::inSavepoint(owner, kErrorDomain, [&]() -> fnd::Status {
        fnd::Status inner = resolveOverlaps(planItem, options, touched);
        if (!inner.ok() || !planItem || !isStored(planItem->primaryKey())) {
            return inner;
        }
        // The line's stored version is written in place.
        return editObject(planItem, options.withoutPerform());
    });
    if (!status.ok()) {
        // The savepoint has undone the rows, but the shared objects still carry the shortened or
        // moved dates, so each touched one is read again.
        for (const auto& item : touched) {
            reloadObject(item);
        }
        return status;
    }
    if (options.perform) {
        // Observers are told once for the whole change, and not before the commit, so they don't
        // read rows that may still be rolled back. The captured pointer keeps this logic alive
        // until then.
        auto self = std::static_pointer_cast<PlanItemLogic>(shared_from_this());
        ledger_statements::afterCommit(owner, [self] { self->perform(); });
    }
    return {};
}

// MARK: - The line of an edited period

std::shared_ptr<PlanItem> PlanItemLogic::budgetEditChangePlanItem(
    const std::shared_ptr<PlanItem>& planItem, const std::shared_ptr<Categories>& category,
    fnd::Date startDate, fnd::Date endDate) {
    // A line that is already at hand is edited as it is; the dates passed in are ignored for it.
    if (planItem) {
        return planItem;
    }
    if (!category) {
        return nullptr;
    }
    // The arguments are local dates, the line's bounds global ones. Widening to whole days happens
    // in local time, before the conversion.
    const fnd::Date begin = OVDateBounds::toGlobalTime(OVDateBounds::startOfDay(startDate));
    const fnd::Date end = OVDateBounds::toGlobalTime(OVDateBounds::endOfDay(endDate));
    std::shared_ptr<PlanItem> result;
    if (auto current = planItemExistForCategory(category, startDate, endDate)) {
        // The offer is a copy, so the stored line stays unchanged until a save. The sum is not
        // scaled to the shorter span: a year's plan of 1200 edited for March is offered with 1200.
        result = current->copyPlanItem();
        result->setBeginDate(begin);
        result->setEndDate(end);
    } else if (auto suggested = planItemForCategory(category, OVDateBounds::toLocalTime(begin))) {
        result = suggested->copyPlanItem();
    }
    // This concerns the suggested line, which comes back open, since the copy of an existing plan
    // has just been given an end. Editing March with the next plan starting on 1 June makes the
    // offer end on 31 May.
    if (result && !result->endDate()) {
        // An open line stops where a later plan of the category begins.
        if (auto later = planItemExistForCategory(category, OVDateBounds::toLocalTime(end));
            later && later->beginDate()) {
            result->setEndDate(plan_dates::dayBefore(*later->beginDate()));
        }
    }
    return result;
}

std::shared_ptr<PlanItem> PlanItemLogic::planItemForCategory(
    const std::shared_ptr<Categories>& category, fnd::Date beginDate) {
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    if (!category || !categories) {
        return nullptr;
    }
    // The category's first plan serves as the model for rule, currency and other properties.
    // Without one, a model is built from the repeat rule in the settings.
    std::shared_ptr<PlanItem> model = categories->firstPlanItemForCategory(category);
    bool startsOnDate = false;
    if (!model) {
        model = PlanItem::create();
        auto store = settings();
        std::shared_ptr<Periodicity> rule = store ? store->periodicityType() : nullptr;
        // The rule's values are copied into a new object, so a later edit of the line's rule does
        // not reach the one held by the settings.
        auto own = Periodicity::create();
        if (rule) {
            own->setPeriodicityType(rule->periodicityType());
            own->setIsCustom(rule->isCustom());
            own->setCount(rule->count());
        }
        model->setPeriodicity(own);
        model->setIsIncome(category->flowType() == Categories::kIncome);
        model->setCurrency(category->actualCurrency());
        // If the budget view is filtered by the same kind of period as the rule, the given date is
        // already the wanted start. Otherwise it is moved back to the first day of its period. A
        // line modelled on an existing plan takes the second way.
        startsOnDate = store && store->budgetFiltrPeriod() == own->periodicityType();
        model->setBeginDate(OVDateBounds::toGlobalTime(
            startsOnDate ? beginDate
                         : OVDatePeriods::beginPeriodDate(beginDate, pser::unitOf(*own))));
    }

    auto result = PlanItem::create();
    result->setParentPrimaryKey(category->primaryKey());
    result->copyPropertyFromObject(*model);
    // The model's end belongs to its own span, so the suggestion starts out open.
    result->setEndDate(std::nullopt);
    if (!result->periodicity()) {
        result->setPeriodicity(Periodicity::create());
    }
    const Periodicity& rule = *result->periodicity();
    const uint64_t unit = pser::unitOf(rule);
    const fnd::Date b = pser::customStart(
        startsOnDate ? beginDate : OVDatePeriods::beginPeriodDate(beginDate, unit), rule);
    result->setBeginDate(OVDateBounds::toGlobalTime(b));
    const fnd::Date last = OVDatePeriods::endPeriodDateFor(b, unit);

    auto record = std::make_shared<BudgetInfo>(category);
    record->setBeginDate(result->beginDate());
    record->setEndDate(last);
    record->setCurrency(result->currency());
    categories->fillPlan(*record, b, last);
    // The sum is looked for in three places, in this order: a plan for the period, the spending in
    // it, the spending in the period before. A plan found here wins even if its sum is zero.
    if (!record->planItems().empty()) {
        result->setSum(record->planSum());
        return result;
    }
    categories->fillFact(*record, b, last);
    if (!Money(record->factSum()).isZero()) {
        result->setSum(record->factSum());
        return result;
    }
    // Nothing spent in the period: the previous period's spending is offered.
    fnd::Date previous = OVDatePeriods::previuosPeriodDate(b, unit);
    fnd::Date previousEnd = OVDatePeriods::endPeriodDateFor(previous, unit);
    if (rule.isCustom()) {
        for (int32_t i = 1; i < rule.count(); ++i) {
            previous = OVDatePeriods::previuosPeriodDate(previous, unit);
            previousEnd = OVDatePeriods::endPeriodDateFor(previousEnd.addingTimeInterval(1), unit);
        }
    }
    record->setBeginDate(OVDateBounds::toGlobalTime(OVDateBounds::startOfDay(previous)));
    record->setEndDate(OVDateBounds::toGlobalTime(OVDateBounds::endOfDay(previousEnd)));
    categories->fillFact(*record, OVDateBounds::startOfDay(previous),
                         OVDateBounds::endOfDay(previousEnd));
    // May still be zero if the earlier period has no spending either; the line is offered all the
    // same.
    result->setSum(record->factSum());
    return result;
}

// MARK: - Slices per repetition

PlanItemLogic::PlanItemList PlanItemLogic::changePlanItemArray(
    const std::shared_ptr<Categories>& category, fnd::Date from, fnd::Date to) {
    // Cuts each plan line that planItemArray finds for the range into one unstored copy per
    // repetition. The range is compared directly with the lines' bounds and so has to be given in
    // global time.
    PlanItemList slices;
    for (const auto& item : planItemArray(category, from, to)) {
        if (!item->periodicity() || !item->beginDate()) {
            continue;
        }
        const Periodicity& rule = *item->periodicity();
        const bool daily = rule.periodicityType() == 1;
        const std::optional<fnd::Date> last = item->endDate();
        // Bounds are kept in global time, but the end of a day is a local notion, so the value
        // goes to local time and back.
        auto endOfGlobalDay = [](fnd::Date global) {
            return OVDateBounds::toGlobalTime(
                OVDateBounds::endOfDay(OVDateBounds::toLocalTime(global)));
        };
        auto periodEnd = [&](fnd::Date start) {
            fnd::Date end = endOfGlobalDay(OVDateBounds::toGlobalTime(
                item->getEndPeriondDateFor(OVDateBounds::toLocalTime(start))));
            // No slice reaches past the end of its line, though one may reach past `to`, which is
            // checked against starts alone.
            return last ? std::min(end, *last) : end;
        };

        fnd::Date start = std::max(*item->beginDate(), item->nearestBeginDate(from));
        // When the nearest start lies after `from`, the repetition before it may still cover
        // `from`. It is taken as the first slice unless it would begin before the line does.
        if (start > from) {
            const fnd::Date before =
                OVDateBounds::toGlobalTime(rule.prevDate(OVDateBounds::toLocalTime(start)));
            if (before >= *item->beginDate()) {
                start = before;
            }
        }
        if (last && *last < endOfGlobalDay(start) && !daily) {
            continue;
        }
        fnd::Date end = periodEnd(start);
        while (start < to && (!last || start < *last)) {
            auto slice = item->copyPlanItem();
            slice->setBeginDate(start);
            slice->setEndDate(end);
            // A slice that spans the entire line takes the sum as entered, without going through a
            // calculation. Any other slice has its share worked out for its days.
            if (start == *item->beginDate() && last && end == *last) {
                slice->setSum(item->sum());
            } else {
                slice->setSum(item->sumForPeriodFrom(OVDateBounds::toLocalTime(start),
                                                     OVDateBounds::toLocalTime(end)));
            }
            slices.push_back(slice);
            start = OVDateBounds::toGlobalTime(
                OVDateBounds::startOfNextDay(OVDateBounds::toLocalTime(end)));
            end = periodEnd(start);
            // Stops when the line ends before the next start's day is over, which leaves no whole
            // day for another slice. Daily rules are exempt and rely on the loop condition.
            if (last && endOfGlobalDay(start) > *last && !daily) {
                break;
            }
        }
    }
    // Latest first; slices of different lines with the same begin keep the order in which they
    // were made.
    std::stable_sort(slices.begin(), slices.end(), [](const auto& a, const auto& b) {
        return *a->beginDate() > *b->beginDate();
    });
    return slices;
}

// MARK: - Period bound arrays

std::vector<fnd::Date> PlanItemLogic::loadBeginDatesArrayFrom(fnd::Date date,
                                                              const Periodicity& periodicity) {
    // Yields eleven ascending dates: the start of the period around `date`, five before it and
    // five after. For a month rule and 10 March 2025 they run from 1 October 2024 to 1 August
    // 2025. Steps are single units; a custom count is not applied.
    const uint64_t unit = pser::unitOf(periodicity);
    const fnd::Date begin = OVDatePeriods::beginPeriodDate(date, unit);
    std::vector<fnd::Date> dates = {begin};
    fnd::Date next = begin;
    fnd::Date previous = begin;
    for (int i = 0; i < 5; ++i) {
        next = OVDatePeriods::nextPeriodDate(next, unit);
        previous = OVDatePeriods::previuosPeriodDate(previous, unit);
        dates.push_back(next);
        dates.push_back(previous);
    }
    std::sort(dates.begin(), dates.end());
    return dates;
}

std::vector<fnd::Date> PlanItemLogic::loadEndDatesArrayFrom(fnd::Date date,
                                                            const Periodicity& periodicity) {
    const uint64_t unit = pser::unitOf(periodicity);
    // `begin` stands on the last unit of a span, so one unit further is the first of the next
    // span. For three months from March the pointer goes 1 May, 1 June, 1 August, giving ends in
    // May and August.
    fnd::Date begin = pser::customStart(OVDatePeriods::beginPeriodDate(date, unit), periodicity);
    std::vector<fnd::Date> ends;
    for (int i = 0; i < 10; ++i) {
        ends.push_back(OVDatePeriods::endPeriodDateFor(begin, unit));
        begin = pser::customStart(OVDatePeriods::nextPeriodDate(begin, unit), periodicity);
    }
    std::sort(ends.begin(), ends.end());
    return ends;
}

std::vector<fnd::Date> PlanItemLogic::addIntoBeginDatesArray(const std::vector<fnd::Date>& dates,
                                                             bool next,
                                                             const Periodicity& periodicity) {
    std::vector<fnd::Date> result = dates;
    if (dates.empty()) {
        return result;
    }
    const uint64_t unit = pser::unitOf(periodicity);
    // Relies on ascending input, as loadBeginDatesArrayFrom returns it: the last entry is the
    // latest and the first the earliest. Ten dates are added on the chosen side, and an empty
    // list, having no edge to go on from, comes back unchanged.
    fnd::Date edge = next ? dates.back() : dates.front();
    for (int i = 0; i < 10; ++i) {
        edge = next ? OVDatePeriods::nextPeriodDate(edge, unit)
                    : OVDatePeriods::previuosPeriodDate(edge, unit);
        result.push_back(edge);
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<fnd::Date> PlanItemLogic::addIntoEndDatesArray(const std::vector<fnd::Date>& dates,
                                                           const Periodicity& periodicity) {
    std::vector<fnd::Date> result = dates;
    if (dates.empty()) {
        return result;
    }
    const uint64_t unit = pser::unitOf(periodicity);
    // Growth is towards later dates alone, so the list has to be ascending with its latest end
    // last. Ten ends become twenty.
    fnd::Date end = dates.back();
    for (int i = 0; i < 10; ++i) {
        const fnd::Date begin = pser::customStart(end.addingTimeInterval(1), periodicity);
        end = OVDatePeriods::endPeriodDateFor(begin, unit);
        result.push_back(end);
    }
    std::sort(result.begin(), result.end());
    return result;
}

}  // namespace orv
