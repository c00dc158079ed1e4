#include <gtest/gtest.h>

#include <sstream>

#include "app/core/settings/ReportGrouping.h"
#include "app/core/settings/ReportType.h"

namespace orv {
namespace {

// The numbers are what analytics' names, the rows' accessibility ids and the settings file
// were written with; a changed number would read old files and events as another report.
TEST(ReportCodesTest, EachReportTypeKeepsItsNumberBothWays) {
    const std::pair<ReportType, int64_t> types[] = {
        {ReportType::None, 0},          {ReportType::IncomeExpense, 1},
        {ReportType::PlanFact, 2},      {ReportType::AssetsLiabilities, 3},
        {ReportType::CashFlow, 4},      {ReportType::FutureBalance, 5},
        {ReportType::Transactions, 6},  {ReportType::PieChart, 7},
        {ReportType::NetWorth, 8},      {ReportType::PlannedTransactions, 9},
        {ReportType::DebtBalance, 10},
    };
    for (const auto& [type, number] : types) {
        EXPECT_EQ(storedValue(type), number);
        EXPECT_EQ(reportTypeFromStored(number), type);
        std::ostringstream printed;
        printed << type;
        EXPECT_EQ(printed.str(), std::to_string(number));
    }
    // A number of no report read back is kept, not folded into a known one.
    for (int64_t number : {int64_t{-1}, int64_t{11}, int64_t{1000}}) {
        EXPECT_EQ(storedValue(reportTypeFromStored(number)), number);
        EXPECT_NE(reportTypeFromStored(number), ReportType::None);
    }
}

TEST(ReportCodesTest, EachGroupingKeepsTheNumberTheSettingsStore) {
    const std::pair<ReportGrouping, int64_t> groupings[] = {
        {ReportGrouping::Category, 0},
        {ReportGrouping::Payee, 1},
        {ReportGrouping::Class, 2},
        {ReportGrouping::User, 3},
    };
    for (const auto& [grouping, number] : groupings) {
        EXPECT_EQ(storedValue(grouping), number);
        EXPECT_EQ(reportGroupingFromStored(number), grouping);
        std::ostringstream printed;
        printed << grouping;
        EXPECT_EQ(printed.str(), std::to_string(number));
    }
    EXPECT_EQ(storedValue(reportGroupingFromStored(7)), 7);
}

}  // namespace
}  // namespace orv
