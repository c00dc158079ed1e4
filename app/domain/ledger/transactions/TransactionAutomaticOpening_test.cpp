/*
 * Checks that reopening a profile books its overdue automatic plans exactly once for each due
 * date. The fixture swaps the database hooks, the clock and the environment's provider for the
 * test and puts them back in TearDown. The test writes a currency, an account and two plans into a
 * new profile and closes it, then openAndMaintain reopens it and waits until the maintenance has
 * finished. Rows, journal entries and the account's figure are compared with the expected ones,
 * and a second opening must add nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionProfileServices.h"
#include "app/domain/ledger/transactions/testing/ProfileServicesTestSupport.h"
#include "app/domain/ledger/transactions/testing/PlanTestSupport.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Formatters.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/JournalProfileServices.h"
#include "app/core/settings/SettingsHandler.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

using testing::utcDate;

// A profile with monthly automatic plans three months overdue, opened the way the application
// opens one: the provider's maintenance after opening books what fell due.
class AutomaticOpeningTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // Saved before the registration below, so that TearDown can put back the hooks that were
        // current when the test began.
        savedHooks = ProfileDatabaseHooks::current();
        // The storage services of the application but the reference lists' (whose currency
        // catalogue check plays no part here).
        testing::registerLedgerProfileServices();
        fnd::Clock::install(clock);
    }
    void TearDown() override {
        // The profile is closed while its own provider and the manual clock are still in place;
        // the base fixture's provider goes back only afterwards, and the base TearDown runs last.
        close();
        model->environment->provider = provider;
        fnd::Clock::install(nullptr);
        ProfileDatabaseHooks::setCurrent(savedHooks);
        LedgerTest::TearDown();
    }

    // Only drains the main queue when no profile is open, so TearDown can call it after a test
    // that closed the profile itself. Blocks already posted to the main queue run first, while the
    // database is still open.
    void close() {
        fnd::testing::drainMainQueue();
        if (opened) {
            opened->closeDatabase();
            opened.reset();
        }
    }

    // Opens the profile and runs the maintenance after opening, with its automatic pass, to
    // the end; answers the cash account as the account list holds it.
    std::shared_ptr<Balance> openAndMaintain() {
        opened = DatabaseProvider::initWithAccountPrimaryKey(key);
        EXPECT_TRUE(opened);
        if (!opened) {
            return nullptr;
        }
        model->environment->provider = opened;
        auto balances = opened->getLogic<BalanceLogic>();
        // The figures are counted as the account list counts them, before the pass books.
        const auto accounts = balances->activeAccounts(Balance::kCashFlow);
        // Counts the figures and waits for them, so the pass has to move a figure already held in
        // memory; without this, a later count from the rows could hide a booking that never
        // updated the account.
        balances->calcSumIfNeed(accounts);
        balances->balanceSumQueue()->waitUntilAllOperationsAreFinished();
        std::shared_ptr<Balance> account;
        for (const auto& candidate : accounts) {
            if (candidate->primaryKey() == "CASH") {
                account = candidate;
            }
        }
        EXPECT_TRUE(account && account->calculateSum());
        opened->updateDataAfterBackground();
        // The waits follow the path of the work: the loading queue first, then the automatic
        // pass's queue, then the main queue. Waiting for the pass's queue earlier could find it
        // still empty.
        opened->q_loadData()->sync([] {});
        opened->getLogic<TransactionLogic>()
            ->getAutoTransactionsQueue()
            ->waitUntilAllOperationsAreFinished();
        fnd::testing::drainMainQueue();
        return account;
    }

    int64_t countIn(const std::string& sql) {
        StatementPtr statement = opened->prepareStatement(sql);
        const StatementPtr keep = statement;
        // Stays at -1 when the statement can't be prepared or yields no row, which no COUNT(*) can
        // return, so a broken query can't be mistaken for a count of zero.
        int64_t value = -1;
        if (statement && opened->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnInt64(keep, 0);
        }
        opened->sqlite_finalize(keep);
        return value;
    }

    // Compares the figure held by the account object, rounded to two decimals, with one asked from
    // BalanceLogic, so a booking that reached only one of them shows.
    void expectFiguresMatchARecount(const std::shared_ptr<Balance>& account) {
        auto balances = opened->getLogic<BalanceLogic>();
        EXPECT_DOUBLE_EQ(RoundingMethods::bankingRounding(account->sum(), 2),
                         balances->getSumForObject(account, false));
    }

    ProfileDatabaseHooks savedHooks;
    // Noon on 12 March 2024 decides what is due: the 10 March rent is past, while the 28 March
    // salary is still ahead.
    std::shared_ptr<fnd::ManualClock> clock =
        std::make_shared<fnd::ManualClock>(utcDate(2024, 3, 12, 12));
    testing::ScopedDefaultTimeZone utc{0};
    const std::string key = fnd::makeUUIDString();
    std::shared_ptr<DatabaseProvider> opened;
};

TEST_F(AutomaticOpeningTest, OpeningBooksEachMissedDateOnce) {
    // The profile as it was left three months ago.
    opened = DatabaseProvider::initWithAccountPrimaryKeyForCreateDatabase(key);
    ASSERT_TRUE(opened);
    model->environment->provider = opened;
    ASSERT_EQ(opened->executeSQL("INSERT INTO `currency` (`key`, `name`, `symbol`, `rate`, "
                                 "`isDefault`, `isFavorite`) VALUES ('EUR', 'Euro', '€', 1, 1, 1)"),
              SQLITE_DONE);
    auto currency = opened->getLogic<CurrencyLogic>()->getDefaultCurrency();
    ASSERT_TRUE(currency);
    opened->setDefaultCurrency(currency);
    auto account = Balance::create();
    account->setPrimaryKey("CASH");
    account->setName("Cash");
    account->setBalanceType(Balance::kCashFlow);
    account->setCurrencyKey(currency->key());
    ASSERT_TRUE(opened->getLogic<BalanceLogic>()->addObject(account).ok());
    auto transactions = opened->getLogic<TransactionLogic>();
    struct Plan {
        const char* key;
        int32_t type;
        double sum;
        fnd::Date first;
    };
    const Plan plans[] = {
        {"RENT", Transaction::kExpense, 700, utcDate(2023, 12, 10, 9)},
        {"SALARY", Transaction::kIncome, 2000, utcDate(2023, 12, 28, 9)},
    };
    for (const Plan& p : plans) {
        auto plan = testing::plannedSeries(p.key, p.first, 4, p.sum);
        plan->setTransactionClassType(Transaction::kClassAutomatic);
        plan->setTransactionTypeIdentifier(p.type);
        plan->setCashFlow(account);
        ASSERT_TRUE(transactions->addObject(plan).ok());
    }
    close();
    // Drops the test's hold on the closed profile's logic before the profile is opened afresh.
    transactions.reset();

    auto cash = openAndMaintain();
    ASSERT_TRUE(cash);
    const std::vector<std::string> expected = {
        "RENT.20231210",   "RENT.20240110",   "RENT.20240210",  "RENT.20240310",
        "SALARY.20231228", "SALARY.20240128", "SALARY.20240228"};
    for (const std::string& booked : expected) {
        SCOPED_TRACE(booked);
        EXPECT_EQ(countIn("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" + booked +
                          "' AND `transactionClassType` = 0 AND `isDeleted` = 0"),
                  1);
        EXPECT_EQ(countIn("SELECT COUNT(*) FROM `sync` WHERE `itemId` = '" + booked +
                          "' AND `action` = 1"),
                  1);
    }
    // Counts without naming keys, so a row booked under an unexpected key is caught too: four
    // rents and three salaries make 7.
    EXPECT_EQ(countIn("SELECT COUNT(*) FROM `transactions` WHERE `transactionClassType` = 0 AND "
                      "`transactionType` NOT IN (7, 8)"),
              static_cast<int64_t>(expected.size()));
    // Rent takes 4 × 700 = 2800 and salary adds 3 × 2000 = 6000, so the account ends at 3200.
    EXPECT_DOUBLE_EQ(cash->sum(), -4 * 700 + 3 * 2000);
    expectFiguresMatchARecount(cash);
    const int64_t rows = countIn("SELECT COUNT(*) FROM `transactions`");
    const int64_t entries = countIn("SELECT COUNT(*) FROM `sync`");
    close();

    // Opening it again books nothing.
    cash = openAndMaintain();
    ASSERT_TRUE(cash);
    EXPECT_EQ(countIn("SELECT COUNT(*) FROM `transactions`"), rows);
    EXPECT_EQ(countIn("SELECT COUNT(*) FROM `sync`"), entries);
    EXPECT_DOUBLE_EQ(cash->sum(), -4 * 700 + 3 * 2000);
    expectFiguresMatchARecount(cash);
}

}  // namespace
}  // namespace orv
