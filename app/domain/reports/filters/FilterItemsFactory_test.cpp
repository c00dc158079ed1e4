/*
 * Checks which sources the factory makes for each report type and record class, and the title keys
 * of the report types. The factory tests first look at the fields registered from the start, then
 * add four more with registerStandIns and look again. The builder table is shared by the whole
 * process, so the fixture takes those four out after each test.
 */
#include "app/domain/reports/filters/FilterDataSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/reports/filters/FixedListFilterDataSource.h"
#include "app/domain/reports/filters/testing/FiltersTestFixture.h"

namespace orv {
namespace {

using testing::FiltersTest;

// A stand-in for the sources other libraries register (categories and the like).
class StandInSource : public FixedListFilterDataSource {
public:
    StandInSource(ReportType reportType, FilterFieldType field)
        : FixedListFilterDataSource(reportType, kTitles), field_(field) {}
    // Does nothing, so these sources add no storing of their own to a test about which sources get
    // made.
    void save() override {}
    FilterFieldType fieldType() const override { return field_; }
    std::string title() const override { return "stand-in"; }
    bool isFilterSetted() const override { return false; }
    void reset() override {}

private:
    // Static, so it already exists when the constructor hands it to the base, before this object's
    // own members are set up.
    static constexpr const char* const kTitles[kItemCount] = {"a", "b", "c"};
    FilterFieldType field_;
};

class FactoryTest : public FiltersTest {
protected:
    // A builder left behind would put its field into the lists of later tests, and their ownOnly
    // expectations would fail. The four fields here have to stay the same as in registerStandIns.
    void TearDown() override {
        for (auto field : {FilterFieldType::Categories, FilterFieldType::TransactionTypes,
                           FilterFieldType::Grouping, FilterFieldType::ExportFormat}) {
            FilterItemsFactory::unregisterFieldType(field);
        }
        FiltersTest::TearDown();
    }

    // Asks each source for its own field, so a builder registered under the wrong field shows up
    // as a wrong number. The checks inside are EXPECT because GoogleTest allows ASSERT only in
    // functions returning void.
    static std::vector<int64_t> fields(ReportType reportType) {
        std::vector<int64_t> made;
        for (const auto& source : FilterItemsFactory::filterDataSourcesForReportType(reportType)) {
            EXPECT_EQ(source->reportType(), reportType);
            made.push_back(static_cast<int64_t>(source->fieldType()));
        }
        return made;
    }

    static void registerStandIns() {
        for (auto field : {FilterFieldType::Categories, FilterFieldType::TransactionTypes,
                           FilterFieldType::Grouping, FilterFieldType::ExportFormat}) {
            // The field is captured by value, since the builder runs long after the loop variable
            // is gone.
            FilterItemsFactory::registerFieldType(field, [field](ReportType reportType) {
                return std::make_shared<StandInSource>(reportType, field);
            });
        }
    }
};

// The fields of each report type, in order, once every field is registered; without the
// fields of other libraries their sources are left out and the rest keep their order.
TEST_F(FactoryTest, SourcesPerReportType) {
    // accounts 1, categories 4, cleared 5, types 3, classes 0, payees 2, grouping 6, export 7,
    // step 9.
    struct Case {
        ReportType reportType;
        std::vector<int64_t> registered;
        std::vector<int64_t> ownOnly;
    };
    const std::vector<int64_t> standard = {1, 4, 5, 3, 0, 2};
    // The standard list without 4 and 3, which have no builder until registerStandIns runs.
    const std::vector<int64_t> standardOwn = {1, 5, 0, 2};
    // Grouping 6 and export 7 have no builder at first either, so IncomeExpense and Transactions
    // shrink to the same four numbers as the others: 1, 5, 0, 2.
    const std::vector<Case> cases = {
        {ReportType::IncomeExpense, {1, 4, 5, 3, 0, 2, 6}, standardOwn},
        {ReportType::PlanFact, standard, standardOwn},
        {ReportType::AssetsLiabilities, standard, standardOwn},
        {ReportType::CashFlow, standard, standardOwn},
        {ReportType::FutureBalance, {1}, {1}},
        {ReportType::Transactions, {1, 4, 5, 3, 0, 2, 7}, standardOwn},
        {ReportType::PieChart, standard, standardOwn},
        {ReportType::NetWorth, {1}, {1}},
        {ReportType::PlannedTransactions, standard, standardOwn},
        {ReportType::DebtBalance, {1, 9}, {1, 9}},
    };
    // This pass has to come before registerStandIns, because the added builders stay until
    // TearDown.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportType);
        EXPECT_EQ(fields(c.reportType), c.ownOnly);
    }
    registerStandIns();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reportType);
        EXPECT_EQ(fields(c.reportType), c.registered);
    }
}

// The source of a record class, subclasses included; nothing for other classes, and nothing
// for a class whose field is not registered.
TEST_F(FactoryTest, SourceByRecordClass) {
    struct Case {
        std::string className;
        std::string source;  // "" for none
    };
    // The empty results have different causes. TransactionType maps to a field that has no builder
    // yet, Categories and Currency match no entry of the class table, and NoSuchClass is not a
    // known class at all.
    const std::vector<Case> cases = {
        {"ClassType", "ClassTypeFilterDataSource"}, {"Payee", "PayeeFilterDataSource"},
        {"Balance", "BalanceFilterDataSource"},     {"User", "UserFilterDataSource"},
        {"TransactionType", ""},                    {"Categories", ""},
        {"Currency", ""},                           {"NoSuchClass", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.className);
        auto source = FilterDataSource::filterDataSourceForItemClass(c.className, ReportType::PlannedTransactions);
        EXPECT_EQ(source ? source->className() : "", c.source);
        if (source) {
            EXPECT_EQ(source->reportType(), ReportType::PlannedTransactions);
        }
    }
    registerStandIns();
    auto types = FilterDataSource::filterDataSourceForItemClass("TransactionType", ReportType::IncomeExpense);
    ASSERT_TRUE(types);
    EXPECT_EQ(types->fieldType(), FilterFieldType::TransactionTypes);
    // Still null although the Categories field now has a builder: the lookup by class has no entry
    // for that record class, so it never reaches the factory.
    EXPECT_EQ(FilterDataSource::filterDataSourceForItemClass("Categories", ReportType::IncomeExpense), nullptr);
}

// Covers the first and last titles, one in between, and both ways of missing the table: None and
// the number 11 give an empty key.
TEST(ReportTypeTitles, TitleKeys) {
    EXPECT_EQ(FilterDataSource::titleKeyForReportType(ReportType::IncomeExpense), "FactReportTitle");
    EXPECT_EQ(FilterDataSource::titleKeyForReportType(ReportType::PlannedTransactions), "notification_planned_channel_name");
    EXPECT_EQ(FilterDataSource::titleKeyForReportType(ReportType::DebtBalance), "DebtBalanceTitle");
    EXPECT_EQ(FilterDataSource::titleKeyForReportType(ReportType::None), "");
    EXPECT_EQ(FilterDataSource::titleKeyForReportType(reportTypeFromStored(11)), "");
}

}  // namespace
}  // namespace orv
