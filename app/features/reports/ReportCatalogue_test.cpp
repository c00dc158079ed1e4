/*
 * Checks the report catalogue as one fixed table and its lookups in both directions. The first
 * test pins the offered list and its order, then walks a table of expected values in that same
 * order, so a row's place is also its expected index. It ends with types and names the catalogue
 * must not know. The second test pins the help number for stored type numbers inside and outside
 * the known range.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/reports/ReportCatalogue.h"

namespace orv {
namespace {

TEST(ReportCatalogueTest, OffersEightReportsInTheListOrder) {
    struct Row {
        // Rows stand in list order, because the loop compares a row's position with the index the
        // catalogue gives its type.
        ReportType type;
        const char* titleKey;
        const char* segue;  // "" : made and pushed
        const char* identifier;
        const char* picture;
        bool setsType;
    };
    const Row rows[] = {
        {ReportType::IncomeExpense, "FactReportTitle", "ReportTypeFact", "ReportFactViewController", "", false},
        {ReportType::AssetsLiabilities, "ReportTypeBalanceName", "ReportTypeAssetsLiabilities",
         "ReportAssetsLiabilitiesViewController", "", false},
        {ReportType::CashFlow, "ReportTypeBudgetName", "ReportTypeCashFlowGraph", "ReportCashFlowViewController", "",
         false},
        {ReportType::FutureBalance, "FutureBalanceReportTitle", "ReportTypeFutureBalance",
         "ReportFutureBalanceViewController", "", false},
        {ReportType::DebtBalance, "DebtBalanceTitle", "", "DebtBalanceReportViewController", "", false},
        {ReportType::NetWorth, "BalanceTotalTitle", "ReportTypeNetWorth", "ReportNetWorthViewController", "", false},
        {ReportType::Transactions, "TransactionsPageTitle", "ReportTypeAllTransaction",
         "ReportTransactionsViewController", "upload-outline", true},
        {ReportType::PlannedTransactions, "notification_planned_channel_name", "ReportTypePlannedTransactions",
         "ReportTransactionsViewController", "upload-outline", true},
    };
    // An assertion, not an expectation: with a wrong list the index checks below would only repeat
    // the same failure row by row.
    ASSERT_EQ(ReportCatalogue::reportList(),
              (std::vector<ReportType>{ReportType::IncomeExpense, ReportType::AssetsLiabilities,
                                       ReportType::CashFlow, ReportType::FutureBalance,
                                       ReportType::DebtBalance, ReportType::NetWorth,
                                       ReportType::Transactions,
                                       ReportType::PlannedTransactions}));
    for (size_t position = 0; position < std::size(rows); ++position) {
        const Row& row = rows[position];
        SCOPED_TRACE(row.type);
        EXPECT_EQ(ReportCatalogue::indexOfReportType(row.type), static_cast<int64_t>(position));
        EXPECT_EQ(ReportCatalogue::titleOfReportType(row.type), localizedText(row.titleKey));
        EXPECT_FALSE(ReportCatalogue::titleOfReportType(row.type).empty());
        // The table writes a missing segue, identifier or picture as an empty string, so value_or
        // brings an absent result to the same form.
        EXPECT_EQ(ReportCatalogue::segueForReportType(row.type).value_or(""), row.segue);
        EXPECT_EQ(ReportCatalogue::viewControllerIDForReportType(row.type).value_or(""),
                  row.identifier);
        EXPECT_EQ(ReportCatalogue::pictureForReportType(row.type).value_or(""), row.picture);
        EXPECT_EQ(ReportCatalogue::entryForType(row.type)->setsReportType, row.setsType);
        // The way back from segue to type is checked only for rows that name a segue. View
        // controller identifiers could not serve for this, as the two transaction reports share
        // one; they are also the two rows that set the report type.
        if (*row.segue != '\0') {
            EXPECT_EQ(ReportCatalogue::reportTypeForSegue(row.segue), row.type);
        }
    }
    // Types never offered, and numbers that are no report.
    for (int64_t number : {int64_t{0}, int64_t{2}, int64_t{7}, int64_t{11}, int64_t{-1}}) {
        SCOPED_TRACE(number);
        const ReportType type = reportTypeFromStored(number);
        EXPECT_EQ(ReportCatalogue::indexOfReportType(type), ReportCatalogue::kNotFound);
        EXPECT_EQ(ReportCatalogue::titleOfReportType(type), "");
        EXPECT_FALSE(ReportCatalogue::viewControllerIDForReportType(type));
        EXPECT_FALSE(ReportCatalogue::segueForReportType(type));
        EXPECT_FALSE(ReportCatalogue::pictureForReportType(type));
    }
    EXPECT_FALSE(ReportCatalogue::reportTypeForSegue(""));
    EXPECT_FALSE(ReportCatalogue::reportTypeForSegue("Help"));
}

TEST(ReportCatalogueTest, HelpNumbersOfTheReportTypes) {
    // Each pair is a stored type number and its help number. 1 doubles as the fallback: 2 and 7
    // give it, and so do 0, 11 and -3, which are no report.
    const std::pair<int64_t, int64_t> numbers[] = {
        {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4},  {6, 6},  {7, 1},
        {8, 5}, {9, 7}, {10, 8}, {0, 1}, {11, 1}, {-3, 1},
    };
    for (const auto& [type, number] : numbers) {
        EXPECT_EQ(ReportCatalogue::helpNumberForReportType(reportTypeFromStored(type)), number)
            << type;
    }
}

}  // namespace
}  // namespace orv
