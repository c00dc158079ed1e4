/*
 * Holds the offered reports in one fixed table and answers look-ups on it, by type or by segue.
 * The order of the table is the order of the list, so moving an entry changes reportList and
 * indexOfReportType together. Help numbers come from a separate switch, which also answers for
 * types the table lacks.
 */
#include "app/features/reports/ReportCatalogue.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

const std::vector<ReportCatalogue::Entry>& ReportCatalogue::entries() {
    // Built once and kept, so pointers to its entries stay valid. Each type stands here once, as
    // look-ups stop at the first match. The two transaction reports share one identifier, so it
    // cannot tell them apart; setsReportType marks both.
    static const std::vector<Entry> kEntries = {
        {ReportType::IncomeExpense, "FactReportTitle", "ReportTypeFact", "ReportFactViewController", "", false},
        {ReportType::AssetsLiabilities, "ReportTypeBalanceName", "ReportTypeAssetsLiabilities",
         "ReportAssetsLiabilitiesViewController", "", false},
        {ReportType::CashFlow, "ReportTypeBudgetName", "ReportTypeCashFlowGraph", "ReportCashFlowViewController", "",
         false},
        {ReportType::FutureBalance, "FutureBalanceReportTitle", "ReportTypeFutureBalance",
         "ReportFutureBalanceViewController", "", false},
        {ReportType::DebtBalance, "DebtBalanceTitle", "", "DebtBalanceReportViewController", "", false},
        {ReportType::NetWorth, "BalanceTotalTitle", "ReportTypeNetWorth", "ReportNetWorthViewController", "", false},
        {ReportType::Transactions, "TransactionsPageTitle", "ReportTypeAllTransaction", "ReportTransactionsViewController",
         "upload-outline", true},
        {ReportType::PlannedTransactions, "notification_planned_channel_name", "ReportTypePlannedTransactions",
         "ReportTransactionsViewController", "upload-outline", true},
    };
    return kEntries;
}

std::vector<ReportType> ReportCatalogue::reportList() {
    std::vector<ReportType> types;
    for (const Entry& entry : entries()) {
        types.push_back(entry.type);
    }
    return types;
}

// The pointer leads into the shared table, so callers must not free it. Null means the type is not
// offered.
const ReportCatalogue::Entry* ReportCatalogue::entryForType(ReportType type) {
    for (const Entry& entry : entries()) {
        if (entry.type == type) {
            return &entry;
        }
    }
    return nullptr;
}

int64_t ReportCatalogue::indexOfReportType(ReportType type) {
    const auto& all = entries();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].type == type) {
            return static_cast<int64_t>(i);
        }
    }
    // The greatest int64_t rather than -1, so a test that the index is below the list's size fails
    // for it as well. CashFlow, for one, gives 2.
    return kNotFound;
}

std::string ReportCatalogue::titleOfReportType(ReportType type) {
    const Entry* entry = entryForType(type);
    return entry ? localizedText(entry->titleKey) : std::string();
}

std::optional<std::string> ReportCatalogue::viewControllerIDForReportType(ReportType type) {
    const Entry* entry = entryForType(type);
    return entry ? std::optional<std::string>(entry->identifier) : std::nullopt;
}

std::optional<std::string> ReportCatalogue::segueForReportType(ReportType type) {
    const Entry* entry = entryForType(type);
    // A type not offered and one with an empty segue, such as DebtBalance, give the same answer.
    // The test reads the first character, so a table entry must hold "" and not null.
    if (!entry || *entry->segue == '\0') {
        return std::nullopt;
    }
    return std::string(entry->segue);
}

std::optional<std::string> ReportCatalogue::pictureForReportType(ReportType type) {
    const Entry* entry = entryForType(type);
    if (!entry || *entry->picture == '\0') {
        return std::nullopt;
    }
    return std::string(entry->picture);
}

std::optional<ReportType> ReportCatalogue::reportTypeForSegue(const std::string& segue) {
    for (const Entry& entry : entries()) {
        // Without the empty test, "" would match the entry of DebtBalance.
        if (!segue.empty() && segue == entry.segue) {
            return entry.type;
        }
    }
    return std::nullopt;
}

int64_t ReportCatalogue::helpNumberForReportType(ReportType type) {
    // The numbers do not follow the list: DebtBalance is at index 4 but has number 8.
    // IncomeExpense has no case and gets 1 from the default.
    switch (type) {
        case ReportType::AssetsLiabilities: return 2;
        case ReportType::CashFlow: return 3;
        case ReportType::FutureBalance: return 4;
        case ReportType::Transactions: return 6;
        case ReportType::PieChart: return 1;
        case ReportType::NetWorth: return 5;
        case ReportType::PlannedTransactions: return 7;
        case ReportType::DebtBalance: return 8;
        default: return 1;
    }
}

}  // namespace orv
