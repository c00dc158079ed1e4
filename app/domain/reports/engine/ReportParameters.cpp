/*
 * Turns the saved report settings into the values a computation runs with, and those values into a
 * transaction filter. The ordinary reports read their settings directly, the export starts from
 * that result and swaps in its own filters, and the planned report reads a separate set and clamps
 * its period to today. filter() then copies the outcome into a TransactionFilter, adding the class
 * types and system flag its caller passes. No state is kept here, so a change in the settings
 * shows at the next read.
 */
#include "app/domain/reports/engine/ReportParameters.h"

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/BDateRange.h"
#include "app/core/settings/ReportFilterSettings.h"

namespace orv {

namespace report_parameters_detail {

// An absent optional becomes an empty vector, so code further on has one case to handle: empty
// means no restriction.
template <typename T>
std::vector<std::shared_ptr<T>> listOf(const std::optional<std::vector<std::shared_ptr<T>>>& list) {
    return list ? *list : std::vector<std::shared_ptr<T>>{};
}

// The period type the planned-transactions report takes while none is chosen: the next 30 days.
constexpr int64_t kPlannedDefaultPeriodType = BDateRange::Next30Days;

}  // namespace report_parameters_detail

ReportParameters ReportParameters::fromSettings(ReportFilterSettings& settings) {
    using report_parameters_detail::listOf;
    ReportParameters parameters;
    parameters.beginDate = settings.savedReportBeginDate();
    parameters.endDate = settings.savedReportEndDate();
    parameters.lists.categories = listOf(settings.reportsCategory());
    parameters.lists.payees = listOf(settings.reportsPayee());
    parameters.lists.users = listOf(settings.reportsUser());
    parameters.lists.classes = listOf(settings.reportsClassType());
    parameters.lists.accounts = listOf(settings.reportsCashFlow());
    parameters.lists.transactionTypes = listOf(settings.reportsTransactionType());
    parameters.clearedType = settings.reportsClearedType();
    parameters.group = settings.reportsGroup();
    return parameters;
}

ReportParameters ReportParameters::exportFromSettings(ReportFilterSettings& settings) {
    using report_parameters_detail::listOf;
    // Supplies the period and the grouping. The six lists and the cleared state are all
    // overwritten below; a filter added to fromSettings needs its counterpart here, or the
    // report's choice carries over into the export.
    ReportParameters parameters = fromSettings(settings);
    parameters.lists.categories = listOf(settings.exportCategory());
    parameters.lists.payees = listOf(settings.exportPayee());
    parameters.lists.users = listOf(settings.exportUser());
    parameters.lists.classes = listOf(settings.exportClassType());
    parameters.lists.accounts = listOf(settings.exportCashFlow());
    parameters.lists.transactionTypes = listOf(settings.exportTransactionType());
    parameters.clearedType = settings.exportClearedType();
    return parameters;
}

ReportParameters ReportParameters::plannedFromSettings(ReportFilterSettings& settings,
                                                       fnd::Date now) {
    using report_parameters_detail::listOf;
    ReportParameters parameters;
    int64_t type = settings.planTransactionsReportPeriodType();
    // The default replaces -1 in the local variable alone, so the setting stays unset.
    if (type == -1) {
        type = report_parameters_detail::kPlannedDefaultPeriodType;
    }
    if (type != BDateRange::Custom) {
        const auto range = BDateRange::dateRangeWithPeriodType(type);
        parameters.beginDate = range->startDate();
        parameters.endDate = range->endDate();
    } else {
        parameters.beginDate = settings.planTransactionsReportCustomBeginDate();
        parameters.endDate = settings.planTransactionsReportCustomEndDate();
    }
    // Occurrences before today are never listed: a period wholly in the past shrinks to today.
    const fnd::Date startOfToday = OVDateBounds::startOfDay(now);
    // A missing begin counts as too early. Read on 15 February, a period of 1 February to 10 March
    // begins on the 15th and keeps its end.
    if (!parameters.beginDate || *parameters.beginDate < startOfToday) {
        parameters.beginDate = startOfToday;
    }
    // Tested against today, as the begin is, so January read on 15 February becomes that whole
    // day, not a period ending before it begins.
    if (!parameters.endDate || *parameters.endDate < startOfToday) {
        parameters.endDate = OVDateBounds::endOfDay(now);
    }
    parameters.lists.categories = listOf(settings.reportsPlannedCategory());
    parameters.lists.payees = listOf(settings.reportsPlannedPayee());
    parameters.lists.classes = listOf(settings.reportsPlannedClassType());
    parameters.lists.accounts = listOf(settings.reportsPlannedCashFlow());
    parameters.lists.transactionTypes = listOf(settings.reportsPlannedTransactionType());
    parameters.clearedType = settings.reportsPlannedClearedType();
    return parameters;
}

// The grouping is not passed on, so a caller that groups its rows takes it from these parameters.
TransactionFilter ReportParameters::filter(const std::vector<int32_t>& classTypes,
                                           bool showSystem) const {
    TransactionFilter filter;
    filter.classTypes = classTypes;
    filter.from = beginDate;
    filter.to = endDate;
    filter.classes = lists.classes;
    filter.transactionTypes = lists.transactionTypes;
    filter.payees = lists.payees;
    filter.users = lists.users;
    filter.accounts = lists.accounts;
    filter.categories = lists.categories;
    filter.showSystemTransaction = showSystem;
    filter.clearedTransaction = static_cast<int32_t>(clearedType);
    return filter;
}

}  // namespace orv
