#include "app/features/reports/DebtBalanceReportFilterController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/model/BDateRange.h"
#include "app/features/reports/testing/ReportChartScreenTestFixture.h"
#include "app/core/settings/ProfileSettingsKeys.h"

namespace orv::testing {
namespace {

class CountingDelegate : public DebtBalanceReportFilterControllerDelegate {
public:
    void debtBalanceReportFilterControllerDidUpdateReportFilter(
        DebtBalanceReportFilterController&) override {
        ++updates;
    }
    int updates = 0;
};

class DebtFilterTest : public ReportChartScreenTest {
protected:
    void SetUp() override {
        ReportChartScreenTest::SetUp();
        controller = DebtBalanceReportFilterController::initWithProvider(provider);
        ASSERT_TRUE(controller->reportFilter());
        controller->setDelegate(delegate);
    }

    void TearDown() override {
        controller.reset();
        ReportChartScreenTest::TearDown();
    }

    std::vector<std::string> filterAccountNames() {
        std::vector<std::string> names;
        for (const auto& account : controller->reportFilter()->balances()) {
            names.push_back(account->name());
        }
        return names;
    }

    std::shared_ptr<DebtBalanceReportFilterController> controller;
    std::shared_ptr<CountingDelegate> delegate = std::make_shared<CountingDelegate>();
};

// Each offered period kind is stored as its code and read back; any other kind removes the
// code, which reads as the last 90 days.
TEST_F(DebtFilterTest, PeriodKindsAndTheirStoredCodes) {
    struct Case {
        int64_t kind;
        std::optional<int64_t> code;
        int64_t readBack;
    };
    const std::vector<Case> cases = {{1, 0, 1},           {3, 1, 3},   {6, 2, 6},
                                     {7, 3, 7},           {15, 4, 15}, {2, std::nullopt, 7},
                                     {5, std::nullopt, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        controller->setDateRangeType(c.kind);
        const fnd::Value stored = settings->stored(ProfileSettingsKeys::kDebtBalancePeriodType);
        if (c.code) {
            ASSERT_TRUE(stored.isNumber());
            EXPECT_EQ(stored.integerValue(), *c.code);
        } else {
            EXPECT_TRUE(stored.isNull());
        }
        EXPECT_EQ(controller->dateRangeType(), c.readBack);
    }
    controller->setBeginDate(fnd::testing::utc(2025, 1, 1), fnd::testing::utc(2025, 1, 31));
    EXPECT_EQ(settings->stored(ProfileSettingsKeys::kDebtBalancePeriodType).integerValue(), -1);
    EXPECT_EQ(controller->dateRangeType(), 0);
}

// The automatic step follows the period's length in whole days; a stored step wins until the
// period changes.
TEST_F(DebtFilterTest, GroupingStepByPeriodLength) {
    struct Case {
        int days;
        int64_t step;
    };
    const std::vector<Case> cases = {{69, 0}, {70, 1}, {209, 1}, {210, 2}};
    const fnd::Date begin = fnd::testing::utc(2024, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        // From the first day's start to the last day's end.
        controller->setBeginDate(begin,
                                 fnd::Date(begin.timeIntervalSince1970() + c.days * 86400.0 - 1));
        EXPECT_EQ(controller->reportFilter()->dateRange()->lengthInDays(), c.days);
        EXPECT_EQ(controller->reportFilter()->periodicityType(), c.step);
    }
    settings->setDebtBalanceReportPeriodicityType(0);
    EXPECT_EQ(controller->reportFilter()->periodicityType(), 0) << "stored over 210 days";
    controller->setDateRangeType(3);
    EXPECT_FALSE(settings->debtBalanceReportPeriodicityType()) << "a new period clears it";
}

// Without chosen accounts: the credit cards, then the other liabilities, then the hidden ones
// by name when hidden accounts are shown. Chosen accounts that are all hidden count as none.
TEST_F(DebtFilterTest, AccountsWhenNoneChosen) {
    addAccount("Old card", 1, true);
    addAccount("Hidden loan", 3, true);
    controller->reloadData();
    EXPECT_EQ(filterAccountNames(), (std::vector<std::string>{"Card A", "Card B", "Loan"}));
    settings->setDebtBalanceReportShowHiddenAccounts(true);
    EXPECT_EQ(filterAccountNames(),
              (std::vector<std::string>{"Card A", "Card B", "Loan", "Hidden loan", "Old card"}));
    settings->setDebtBalanceReportShowHiddenAccounts(false);
    settings->setDebtBalanceReportBalances({cardB});
    EXPECT_EQ(filterAccountNames(), (std::vector<std::string>{"Card B"}));
    auto hiddenCard = addAccount("Gone card", 1, true);
    settings->setDebtBalanceReportBalances({hiddenCard});
    EXPECT_EQ(filterAccountNames(), (std::vector<std::string>{"Card A", "Card B", "Loan"}));
}

// "All" spans the accounts' first to last transaction and follows new ones; other periods do
// not listen to the ledger.
TEST_F(DebtFilterTest, AllTransactionsPeriodWidensWithAnOlderTransaction) {
    addOn(cardA, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 5, 9), 40);
    addOn(cardB, Transaction::kExpense, food, fnd::testing::utc(2025, 3, 12, 9), 60);
    controller->setDateRangeType(15);
    EXPECT_TRUE(controller->isObservingLedger());
    auto range = controller->reportFilter()->dateRange();
    ASSERT_TRUE(range->startDate());
    // Whole days, from the first transaction's day to the last one's.
    EXPECT_EQ(*range->startDate(), OVDateBounds::startOfDay(fnd::testing::utc(2025, 3, 5, 9)));
    EXPECT_EQ(*range->endDate(), OVDateBounds::endOfDay(fnd::testing::utc(2025, 3, 12, 9)));
    const auto before = controller->reportFilter();

    addOn(cardA, Transaction::kExpense, food, fnd::testing::utc(2024, 11, 2, 9), 25);
    ui::testing::runUntilIdle();
    EXPECT_NE(controller->reportFilter(), before);
    EXPECT_EQ(*controller->reportFilter()->dateRange()->startDate(),
              OVDateBounds::startOfDay(fnd::testing::utc(2024, 11, 2, 9)));
    // Against the table itself.
    const double first = scalarSQL(
        "SELECT MIN(date) FROM transactions WHERE cashFlowPrimaryKey IN ('" + cardA->primaryKey() +
        "', '" + cardB->primaryKey() + "', '" + loan->primaryKey() + "')");
    EXPECT_EQ(*controller->reportFilter()->dateRange()->startDate(),
              OVDateBounds::startOfDay(fnd::Date(first)));

    controller->setDateRangeType(6);
    EXPECT_FALSE(controller->isObservingLedger());
    const auto settled = controller->reportFilter();
    addOn(cardA, Transaction::kExpense, food, fnd::testing::utc(2024, 10, 2, 9), 25);
    ui::testing::runUntilIdle();
    EXPECT_EQ(controller->reportFilter(), settled);
}

// Reset keeps the period; the rebuilt filter is then the default one.
TEST_F(DebtFilterTest, ResetKeepsThePeriodAndMakesTheDefault) {
    controller->setDateRangeType(6);
    settings->setDebtBalanceReportShowMergedData(false);
    settings->setDebtBalanceReportBalances({cardA});
    EXPECT_FALSE(controller->isDefault());
    controller->resetToDefault();
    EXPECT_EQ(controller->dateRangeType(), 6);
    EXPECT_TRUE(controller->reportFilter()->showMergedData());
    EXPECT_TRUE(controller->isDefault());
    settings->setDebtBalanceReportShowHiddenAccounts(true);
    EXPECT_FALSE(controller->isDefault()) << "hidden accounts shown";
}

// The first build tells nobody; every later rebuild reaches the delegate on the main queue,
// after the current turn. A setting written on another thread rebuilds on the main thread.
TEST_F(DebtFilterTest, DelegateHearsEveryRebuildOnTheMainQueue) {
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate->updates, 0);
    settings->setDebtBalanceReportShowMergedData(false);
    EXPECT_EQ(delegate->updates, 0) << "not before the current turn ends";
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate->updates, 1);
    controller->reloadData();
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate->updates, 2) << "an equal rebuild is still a new filter";

    const auto before = controller->reportFilter();
    std::thread writer([this] { settings->setDebtBalanceReportShowMergedData(true); });
    writer.join();
    EXPECT_EQ(controller->reportFilter(), before) << "rebuilt only on the main thread";
    ui::testing::runUntilIdle();
    EXPECT_NE(controller->reportFilter(), before);
    EXPECT_TRUE(controller->reportFilter()->showMergedData());
    EXPECT_EQ(delegate->updates, 3);
}

TEST_F(DebtFilterTest, SupportedPeriodKinds) {
    EXPECT_EQ(DebtBalanceReportFilterController::supportedDateRangeTypes(),
              (std::vector<int64_t>{6, 7, 1, 3, 15, 0}));
}

}  // namespace
}  // namespace orv::testing
