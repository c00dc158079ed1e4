/*
 * Adds two reports of a single series each, debt and net worth, covering up to 24 months that end
 * with the current one. Debt comes from one engine query over the whole range, net worth from one
 * query per month for the last day of that month. Both drop the zeros before the first value but
 * keep the last three months, so a young profile still gets a short series. They then hand values
 * and titles to appendBalance, which builds the report or falls back to the demonstration one.
 */
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/core/model/BDateRange.h"
#include "app/core/model/Balance.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/features/ar/ARReportData.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {
namespace {

// The one-series report of a balance, or the demonstration report when nothing shows.
void appendBalance(const ARReportData::Context& context, const std::string& titleKey,
                   const std::string& demoResource, fnd::Value::Array values,
                   fnd::Value::Array periods, bool hasData, ARReportData::Reports& reports) {
    const std::string title = localizedText(titleKey);
    // The caller decides what counts as data, because the two loaders judge it differently: a
    // series of zeros can pass for debt but not for net worth.
    if (!hasData) {
        if (auto demo = ARReportData::demoData(demoResource, title)) {
            reports.emplace_back(std::move(*demo));
        }
        return;
    }
    auto report = ARReportData::reportDictionary(
        context, title, {{"calculateTotal", false}, {"dynamicRange", true}});
    // The title serves both as the report's name and as the name of its only series.
    report["items"] = fnd::Value::array({fnd::Value::dictionary(
        {{"name", title}, {"values", fnd::Value(std::move(values))}, {"sign", 1}})});
    report["periods"] = std::move(periods);
    reports.emplace_back(std::move(report));
}

void append(std::vector<std::shared_ptr<Balance>>& to,
            const std::vector<std::shared_ptr<Balance>>& accounts) {
    to.insert(to.end(), accounts.begin(), accounts.end());
}

}  // namespace

std::vector<std::shared_ptr<Balance>> ARReportData::allLiabilitiesWithHiddenAccounts(
    const std::shared_ptr<DatabaseProvider>& profile, bool withHidden) {
    std::vector<std::shared_ptr<Balance>> accounts;
    auto balances = profile ? profile->getLogic<BalanceLogic>() : nullptr;
    // Without a profile or its balance logic the result is an empty list, not an error.
    if (!balances) {
        return accounts;
    }
    append(accounts, balances->arrayCashLiabilities());
    append(accounts, balances->arrayLiabilities());
    if (withHidden) {
        append(accounts, balances->arrayHiddenBalance(false, {1, 3}));
    }
    return accounts;
}

void ARReportData::loadDebtBalanceReport(const Context& context, Reports& reports) {
    auto engine = context.profile ? context.profile->getLogic<DiagramReportItemLogic>() : nullptr;
    fnd::Value::Array values;
    fnd::Value::Array periods;
    if (engine) {
        // With now on 15 March 2024 the range runs from 1 April 2022 to the end of 31 March 2024,
        // 24 calendar months. Going to the month's start after the step back makes the day of the
        // month irrelevant.
        const fnd::Date first = monthStart(
            OVDateBounds::dateByAddingCalendarUnit(context.now, fnd::CalendarUnitMonth, -23), 0);
        const fnd::Date last = monthEnd(monthStart(context.now, 0));
        const DebtBalanceReportFilter filter(
            BDateRange::dateRangeWithStartDate(first, last),
            allLiabilitiesWithHiddenAccounts(context.profile, true), true, 2);
        const auto rows = engine->dataDebtBalanceReportWithFilter(filter);
        if (!rows.empty() && rows.front()) {
            const auto& points = rows.front()->valueArray();
            bool including = false;
            for (size_t i = 0; i < points.size(); ++i) {
                // A null point is skipped in both arrays, which keeps values and periods the same
                // length.
                if (!points[i]) {
                    continue;
                }
                const double value = points[i]->value();
                // Once one point is taken, all later ones are, zeros included. Of 0, 0, 5, 0, 0, 0
                // the first two are dropped; of six zeros the last three stay. Writing i + 3 on
                // the left avoids an unsigned wrap when there are fewer than three points.
                if (value != 0 || including || i + 3 >= points.size()) {
                    including = true;
                    values.emplace_back(value);
                    periods.emplace_back(periodTitle(context, points[i]->date()));
                }
            }
        }
    }
    // Must be read before values is moved away in the call below. Zeros that were kept count as
    // data, so the demonstration report appears only when no point was taken.
    const bool hasData = !values.empty();
    appendBalance(context, "DebtBalanceTitle", "data.debt", std::move(values), std::move(periods),
                  hasData, reports);
}

void ARReportData::loadNetworthReport(const Context& context, Reports& reports) {
    auto engine = context.profile ? context.profile->getLogic<DiagramReportItemLogic>() : nullptr;
    auto balances = context.profile ? context.profile->getLogic<BalanceLogic>() : nullptr;
    fnd::Value::Array values;
    fnd::Value::Array periods;
    bool anyValue = false;
    // Both logics are needed: one lists the accounts, the other computes their balances.
    if (engine && balances) {
        std::vector<std::shared_ptr<Balance>> accounts;
        append(accounts, balances->arrayCashAssets());
        append(accounts, balances->arrayCashLiabilities());
        append(accounts, balances->arrayAssets());
        append(accounts, balances->arrayLiabilities());
        bool including = false;
        // k counts the months back from now, so the values come out oldest first.
        for (int64_t k = 23; k >= 0; --k) {
            const fnd::Date start = monthStart(context.now, -k);
            // Start and end of the same day narrow the query to the last day of the month.
            const fnd::Date day = OVDateBounds::startOfDay(monthEnd(start));
            const auto merged =
                engine->dataMergeFutureBalance(engine->dataFutureBalanceForPeriodFrom(
                    day, OVDateBounds::endOfDay(day), accounts, false));
            double value = 0;
            if (!merged.empty() && merged.front()) {
                for (const auto& point : merged.front()->valueArray()) {
                    // The points of the first merged row are summed into one figure for the month;
                    // a null point adds nothing.
                    value += point ? point->value() : 0;
                }
            }
            // The last three months, k of 2, 1 and 0, are kept even at zero, and so is every month
            // after the first one kept.
            if (value != 0 || k <= 2 || including) {
                including = true;
                // Tracked apart from values, which is never empty here because of those three
                // months; a series of nothing but zeros then gives way to the demonstration
                // report.
                anyValue = anyValue || value != 0;
                values.emplace_back(value);
                periods.emplace_back(periodTitle(context, start));
            }
        }
    }
    appendBalance(context, "BalanceTotalTitle", "data.networth", std::move(values),
                  std::move(periods), anyValue, reports);
}

}  // namespace orv
