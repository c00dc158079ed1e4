/*
 * Builds two reports from the daily balance series: net worth as one merged line, and debts as one
 * line per liability or one merged line. Net worth first settles which accounts count, then merges
 * their series for the saved period. The debt report loads the series with plans, thins each one
 * to a balance per week or month, merges if asked and turns the sign last.
 */
#include <algorithm>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/BaseProvider.h"

// Net worth (all chosen accounts per day) and debt balance (chosen liabilities per day, week or
// month, with plans): thin layers over the daily balance series.

namespace orv {

std::optional<DiagramReportItemLogic::SeriesValues> DiagramReportItemLogic::dataNetWorthReport() {
    auto handler = settings();
    Accounts accounts;
    if (handler) {
        // An account list saved in the settings is used as it stands; a missing or empty list
        // leads to the fallback to all kinds below.
        accounts = handler->netWorthBalanceArray().value_or(Accounts{});
    }
    if (accounts.empty()) {
        accounts = accountsOfEveryKind();
        auto owner = provider();
        if (auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr) {
            // Hidden accounts join the fallback list when the setting allows it, and also when
            // there are no settings to ask.
            if (!handler || handler->reportsShowHiddenAccounts()) {
                const auto hidden = balances->arrayHiddenBalance(true, {0, 1, 2, 3});
                accounts.insert(accounts.end(), hidden.begin(), hidden.end());
            }
        }
    }
    const auto merged = dataMergeFutureBalance(seriesForSavedPeriod(accounts, false));
    if (merged.empty() || !merged.front()) {
        return std::nullopt;
    }
    return merged.front()->valueArray();
}

DiagramReportItemLogic::SeriesRows DiagramReportItemLogic::dataDebtBalanceReportWithFilter(
    const DebtBalanceReportFilter& filter) {
    const auto& range = filter.dateRange();
    // Both ends of the range are needed; without either one the report has no rows.
    if (!range || !range->startDate() || !range->endDate()) {
        return {};
    }
    SeriesRows rows = dataFutureBalanceForPeriodFrom(*range->startDate(), *range->endDate(),
                                                     filter.balances(), true);
    const uint64_t unit = calendarUnitForReportPeriodicityType(filter.periodicityType());
    for (const auto& row : rows) {
        row->setValueArray(groupedValues(row->valueArray(), unit));
    }
    if (filter.showMergedData()) {
        rows = dataMergeFutureBalance(rows);
    }
    // A debt shows as a positive amount, an overpaid liability as a negative one.
    for (const auto& row : rows) {
        // The items are changed in place, so this must run once, after grouping and merging.
        for (const auto& value : row->valueArray()) {
            value->setValue(-value->value());
        }
    }
    return rows;
}

uint64_t DiagramReportItemLogic::calendarUnitForReportPeriodicityType(int64_t periodicityType) {
    switch (periodicityType) {
        case 2:
            return fnd::CalendarUnitMonth;
        case 1:
            return fnd::CalendarUnitWeekOfYear;
        default:
            // Any other value falls back to days, which leaves the series ungrouped.
            return fnd::CalendarUnitDay;
    }
}

// Keeps the last balance of each unit, since a balance is a level and not an amount to add up. The
// values must be in date order, because a new group opens whenever the unit changes. Daily values
// from 10 March to 20 April by month give three points: 10 March itself, March with the balance of
// the 31st, and April with that of the 20th.
DiagramReportItemLogic::SeriesValues DiagramReportItemLogic::groupedValues(
    const SeriesValues& values, uint64_t unit) {
    if (unit == fnd::CalendarUnitDay || values.empty()) {
        return values;
    }
    const fnd::Date today = OVDateBounds::startOfDay(fnd::Date::now());
    const auto sameUnit = [unit](fnd::Date a, fnd::Date b) {
        return OVDateBounds::startOfCalendarUnit(a, unit) ==
               OVDateBounds::startOfCalendarUnit(b, unit);
    };
    SeriesValues groups;
    FutureBalanceValueReportItemPtr current;
    for (const auto& value : values) {
        if (!current || !sameUnit(current->endDate(), value->endDate())) {
            current = FutureBalanceValueReportItem::create();
            current->setBalanceReportItem(value->balanceReportItem());
            const fnd::Date start = OVDateBounds::startOfCalendarUnit(value->date(), unit);
            current->setDate(start);
            // The group ends on the last second of its unit, so comparing end dates still finds
            // the same unit for the next value.
            current->setEndDate(
                OVDateBounds::dateByAddingCalendarUnit(start, unit, 1).addingTimeInterval(-1));
            current->setIsPast(current->endDate() < today);
            groups.push_back(current);
        }
        // Each later value of the unit overwrites the earlier one.
        current->setValue(value->value());
    }
    // The series starts with the balance of its first day.
    const auto& first = values.front();
    const fnd::Date firstUnitStart = OVDateBounds::startOfCalendarUnit(first->date(), unit);
    // A week or month has different first and last days, so the opening point is added even when
    // the series holds a single day.
    if (OVDateBounds::startOfDay(firstUnitStart) !=
        OVDateBounds::startOfDay(groups.front()->endDate())) {
        auto lead = FutureBalanceValueReportItem::create();
        lead->setBalanceReportItem(first->balanceReportItem());
        lead->setDate(first->date());
        lead->setEndDate(first->endDate());
        lead->setValue(first->value());
        lead->setIsPast(first->endDate() < today);
        groups.insert(groups.begin(), lead);
    }
    // The last group is cut back to where the data ends, and its past flag has to follow: with
    // data to 20 April and today 25 April, the group is past although the month is not over.
    groups.back()->setEndDate(values.back()->endDate());
    groups.back()->setIsPast(groups.back()->endDate() < today);
    return groups;
}

}  // namespace orv
