#include "app/domain/reports/filters/FilterDataSource.h"

#include <map>
#include <mutex>
#include <utility>

#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<FilterFieldType, FilterDataSource::Maker> makers;
};

Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace

std::shared_ptr<ReportFilterSettings> FilterDataSource::settings() {
    return std::dynamic_pointer_cast<ReportFilterSettings>(
        BaseSettingsHandler::defaultBaseSettingHandler());
}

std::string FilterDataSource::titleKeyForReportType(int64_t reportType) {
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
    if (reportType < 1 || reportType > 10) {
        return {};
    }
    return kTitles[reportType - 1];
}

std::shared_ptr<FilterDataSource> FilterDataSource::filterDataSourceForItemClass(
    std::string_view className, int64_t reportType) {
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
            return FilterItemsFactory::makeSource(field, reportType);
        }
    }
    return nullptr;
}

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
                                                                 int64_t reportType) {
    FilterDataSource::Maker maker;
    {
        std::lock_guard lock(registry().mutex);
        auto found = registry().makers.find(field);
        if (found == registry().makers.end()) {
            return nullptr;
        }
        maker = found->second;
    }
    return maker(reportType);
}

std::vector<FilterFieldType> FilterItemsFactory::fieldTypesForReportType(int64_t reportType) {
    using F = FilterFieldType;
    switch (reportType) {
        case 1:
            return {F::Accounts, F::Categories, F::ClearedState, F::TransactionTypes,
                    F::Classes,  F::Payees,     F::Grouping};
        case 5:
        case 8:
            return {F::Accounts};
        case 6:
            return {F::Accounts, F::Categories, F::ClearedState, F::TransactionTypes,
                    F::Classes,  F::Payees,     F::ExportFormat};
        case 10:
            return {F::Accounts, F::DebtReportStep};
        default:
            return {F::Accounts,         F::Categories, F::ClearedState,
                    F::TransactionTypes, F::Classes,    F::Payees};
    }
}

std::vector<std::shared_ptr<FilterDataSource>> FilterItemsFactory::filterDataSourcesForReportType(
    int64_t reportType) {
    std::vector<std::shared_ptr<FilterDataSource>> sources;
    for (FilterFieldType field : fieldTypesForReportType(reportType)) {
        if (auto source = makeSource(field, reportType)) {
            sources.push_back(std::move(source));
        }
    }
    return sources;
}

}  // namespace orv
