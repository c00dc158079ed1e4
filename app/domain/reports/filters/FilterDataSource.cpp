/*
 * Decides which filter fields a report has and builds the source behind each. Builders sit in one
 * process-wide table keyed by field; registerFieldType fills it, and makeSource looks a builder up
 * and runs it for the wanted report type. A report's list comes from its fixed field order, while
 * a record class name is first mapped to a field; both then go through makeSource. Registration
 * has to come before either, because a field without a builder gives null or a shorter list, not
 * an error.
 */
#include "app/domain/reports/filters/FilterDataSource.h"

#include <map>
#include <mutex>
#include <iterator>
#include <utility>

#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {
namespace {

// The mutex guards makers, and each function below that touches the map takes it first.
struct Registry {
    std::mutex mutex;
    std::map<FilterFieldType, FilterDataSource::Maker> makers;
};

// Built on the first call, so code that registers during static initialisation finds the table
// ready whatever the order of the translation units.
Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace

// The cast also gives null when the default handler is of another type, so callers have to test
// the result.
std::shared_ptr<ReportFilterSettings> FilterDataSource::settings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

std::string FilterDataSource::titleKeyForReportType(ReportType reportType) {
    // The position in this array is the report's number counted from IncomeExpense. A new report
    // type needs its title at the matching place, or the later ones shift.
    static const char* const kTitles[] = {"FactReportTitle",
                                          "ReportTypePlanFactInOutcomeName",
                                          "ReportTypeBalanceName",
                                          "ReportTypeBudgetName",
                                          "FutureBalanceReportTitle",
                                          "TransactionsPageTitle",
                                          "PrintPieChartReportTitle",
                                          "BalanceTotalTitle",
                                          "notification_planned_channel_name",
                                          "DebtBalanceTitle"};
    // The titles run in the types' numbers from the first report's.
    const int64_t index = storedValue(reportType) - storedValue(ReportType::IncomeExpense);
    // Ten titles allow indexes 0 to 9, with DebtBalance at 9. A number below IncomeExpense gives a
    // negative index, which the signed type lets this check catch.
    if (index < 0 || index >= static_cast<int64_t>(std::size(kTitles))) {
        return {};
    }
    return kTitles[index];
}

std::shared_ptr<FilterDataSource> FilterDataSource::filterDataSourceForItemClass(
    std::string_view className, ReportType reportType) {
    const fnd::ClassInfo* info = fnd::ClassRegistry::shared().classNamed(className);
    if (info == nullptr) {
        return nullptr;
    }
    static const std::pair<const char*, FilterFieldType> kClasses[] = {
        {"ClassType", FilterFieldType::Classes},
        {"Payee", FilterFieldType::Payees},
        {"TransactionType", FilterFieldType::TransactionTypes},
        {"Balance", FilterFieldType::Accounts},
        {"User", FilterFieldType::Members},
    };
    for (const auto& [name, field] : kClasses) {
        if (info->isSubclassOf(name)) {
            // The first matching class decides. If its field has no builder the answer is null,
            // and later entries are not tried.
            return FilterItemsFactory::makeSource(field, reportType);
        }
    }
    return nullptr;
}

// Registering a field again replaces its builder, and an empty builder removes the entry, which is
// what unregisterFieldType relies on.
void FilterItemsFactory::registerFieldType(FilterFieldType field, FilterDataSource::Maker maker) {
    std::lock_guard lock(registry().mutex);
    if (maker) {
        registry().makers[field] = std::move(maker);
    } else {
        registry().makers.erase(field);
    }
}

void FilterItemsFactory::unregisterFieldType(FilterFieldType field) {
    registerFieldType(field, nullptr);
}

bool FilterItemsFactory::isFieldTypeRegistered(FilterFieldType field) {
    std::lock_guard lock(registry().mutex);
    return registry().makers.count(field) > 0;
}

std::shared_ptr<FilterDataSource> FilterItemsFactory::makeSource(FilterFieldType field,
                                                                 ReportType reportType) {
    FilterDataSource::Maker maker;
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().makers.find(field);
        if (found == registry().makers.end()) {
            return nullptr;
        }
        // The builder is copied under the lock and run after its release. The mutex is not
        // recursive, so a builder that itself used the factory would otherwise block, and the copy
        // stays valid if the field is unregistered meanwhile.
        maker = found->second;
    }
    return maker(reportType);
}

std::vector<FilterFieldType> FilterItemsFactory::fieldTypesForReportType(ReportType reportType) {
    using F = FilterFieldType;
    switch (reportType) {
        case ReportType::IncomeExpense:
            return {F::Accounts, F::Categories, F::ClearedState, F::TransactionTypes,
                    F::Classes,  F::Payees,     F::Grouping};
        case ReportType::FutureBalance:
        case ReportType::NetWorth:
            return {F::Accounts};
        case ReportType::Transactions:
            return {F::Accounts, F::Categories, F::ClearedState, F::TransactionTypes,
                    F::Classes,  F::Payees,     F::ExportFormat};
        case ReportType::DebtBalance:
            return {F::Accounts, F::DebtReportStep};
        // The plain six fields, also given for None and for numbers of no report. IncomeExpense
        // adds Grouping at the end, and Transactions adds ExportFormat.
        default:
            return {F::Accounts,         F::Categories, F::ClearedState,
                    F::TransactionTypes, F::Classes,    F::Payees};
    }
}

std::vector<std::shared_ptr<FilterDataSource>> FilterItemsFactory::filterDataSourcesForReportType(
    ReportType reportType) {
    std::vector<std::shared_ptr<FilterDataSource>> sources;
    for (FilterFieldType field : fieldTypesForReportType(reportType)) {
        if (auto source = makeSource(field, reportType)) {
            sources.push_back(std::move(source));
        }
    }
    return sources;
}

}  // namespace orv
