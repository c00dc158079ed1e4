#include "app/features/reports/ReportCatalogue.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

const std::vector<ReportCatalogue::Entry>& ReportCatalogue::entries() {
    static const std::vector<Entry> kEntries = {
        {1, "FactReportTitle", "ReportTypeFact", "ReportFactViewController", "", false},
        {3, "ReportTypeBalanceName", "ReportTypeAssetsLiabilities",
         "ReportAssetsLiabilitiesViewController", "", false},
        {4, "ReportTypeBudgetName", "ReportTypeCashFlowGraph", "ReportCashFlowViewController", "",
         false},
        {5, "FutureBalanceReportTitle", "ReportTypeFutureBalance",
         "ReportFutureBalanceViewController", "", false},
        {10, "DebtBalanceTitle", "", "DebtBalanceReportViewController", "", false},
        {8, "BalanceTotalTitle", "ReportTypeNetWorth", "ReportNetWorthViewController", "", false},
        {6, "TransactionsPageTitle", "ReportTypeAllTransaction", "ReportTransactionsViewController",
         "upload-outline", true},
        {9, "notification_planned_channel_name", "ReportTypePlannedTransactions",
         "ReportTransactionsViewController", "upload-outline", true},
    };
    return kEntries;
}

std::vector<int64_t> ReportCatalogue::reportList() {
    std::vector<int64_t> types;
    for (const Entry& entry : entries()) {
        types.push_back(entry.type);
    }
    return types;
}

const ReportCatalogue::Entry* ReportCatalogue::entryForType(int64_t type) {
    for (const Entry& entry : entries()) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

int64_t ReportCatalogue::indexOfReportType(int64_t type) {
    const auto& all = entries();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].type == type) {
            return static_cast<int64_t>(i);
        }
    }
    return kNotFound;
}

std::string ReportCatalogue::titleOfReportType(int64_t type) {
    const Entry* entry = entryForType(type);
    return entry ? localizedText(entry->titleKey) : std::string();
}

std::optional<std::string> ReportCatalogue::viewControllerIDForReportType(int64_t type) {
    const Entry* entry = entryForType(type);
    return entry ? std::optional<std::string>(entry->identifier) : std::nullopt;
}

std::optional<std::string> ReportCatalogue::segueForReportType(int64_t type) {
    const Entry* entry = entryForType(type);
    if (!entry || *entry->segue == '\0') {
        return std::nullopt;
    }
    return std::string(entry->segue);
}

std::optional<std::string> ReportCatalogue::pictureForReportType(int64_t type) {
    const Entry* entry = entryForType(type);
    if (!entry || *entry->picture == '\0') {
        return std::nullopt;
    }
    return std::string(entry->picture);
}

std::optional<int64_t> ReportCatalogue::reportTypeForSegue(const std::string& segue) {
    for (const Entry& entry : entries()) {
        if (!segue.empty() && segue == entry.segue) {
            return entry.type;
        }
    }
    return std::nullopt;
}

int64_t ReportCatalogue::helpNumberForReportType(int64_t type) {
    switch (type) {
        case 3: return 2;
        case 4: return 3;
        case 5: return 4;
        case 6: return 6;
        case 7: return 1;
        case 8: return 5;
        case 9: return 7;
        case 10: return 8;
        default: return 1;
    }
}

}  // namespace orv
