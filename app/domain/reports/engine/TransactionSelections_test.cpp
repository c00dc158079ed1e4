/*
 * Checks which transactions the report engine selects for its lists and exports, and which
 * currency an export gets. Each selection is compared with keys read by separate SQL or written
 * out by hand, so the engine is not measured against itself. The fixture base class opens the
 * ledger, fixes the clock at noon on 15 February 2024 and makes January 2024 the report period.
 * Tests then change the settings and ask the same engine again, so a filter stays in force within
 * a test until it is reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

using fnd::testing::utc;
using testing::ReportEngineTest;

class TransactionSelectionsTest : public ReportEngineTest {
protected:
    // Gives null both when no logic is registered for the class name and when the found object is
    // not a T, so callers assert the result before using it.
    template <typename T>
    std::shared_ptr<T> record(const char* className, const std::string& key) {
        auto logic = provider->getLogicForType(className);
        return logic ? std::dynamic_pointer_cast<T>(logic->getObject(key)) : nullptr;
    }
    // Keeps the order of the list, so comparing two results checks the sorting as well as the
    // selection.
    static std::vector<std::string> keysOf(const DiagramReportItemLogic::Transactions& list) {
        std::vector<std::string> keys;
        for (const auto& t : list) {
            keys.push_back(t->primaryKey());
        }
        return keys;
    }
    // Registered rows of January by SQL, newest first (the key among equal dates).
    std::vector<std::string> januaryRows(const std::string& extra, bool systemKinds = false) {
        return rowsOf(
            "SELECT t.primaryKey FROM transactions t WHERE t.isDeleted = 0 AND "
            "t.transactionClassType IN (0, 3) AND t.date >= ? AND t.date <= ? " +
                std::string(systemKinds ? "" : "AND t.transactionType NOT IN (7, 8) ") + extra +
                " ORDER BY t.date DESC, t.primaryKey",
            {fnd::Value(int64_t(utc(2024, 1, 1).timeIntervalSince1970())),
             fnd::Value(int64_t(utc(2024, 1, 31, 23, 59, 59).timeIntervalSince1970()))});
    }
};

TEST_F(TransactionSelectionsTest, RegisteredListsAreTheFilteredSelect) {
    const auto shop = record<Payee>("Payee", "shop");
    const auto card = record<Balance>("Balance", "card");
    ASSERT_TRUE(shop && card);
    const auto all = engine->dataTransactions();
    EXPECT_EQ(keysOf(all), januaryRows(""));
    // Guards the comparison above: without a transfer among the rows it would say nothing about
    // transfers.
    bool transfer = false;
    for (const auto& t : all) {
        transfer |= t->transactionTypeIdentifier() == Transaction::kTransfer;
    }
    EXPECT_TRUE(transfer) << "transfers are listed";

    // The three filters are set together and must all hold. The account matches in any of four
    // columns, so a transfer is found from either of its sides.
    settings()->setReportsPayee({shop});
    settings()->setReportsCashFlow({card});
    settings()->setReportsClearedType(2);
    EXPECT_EQ(keysOf(engine->dataTransactions()),
              januaryRows("AND t.payeePrimaryKey = 'shop' AND 'card' IN (t.cashFlowPrimaryKey, "
                          "t.secondCashFlowPrimaryKey, t.assetsPrimaryKey, "
                          "t.liabilitiesPrimaryKey) AND t.isCleared = 0"));

    // The filters are cleared first, because the export is compared with the unfiltered rows of
    // January.
    settings()->setReportsPayee({});
    settings()->setReportsCashFlow({});
    settings()->setReportsClearedType(0);
    const auto exported = engine->dataQIF();
    std::vector<std::string> exportedKeys;
    for (const auto& row : exported) {
        exportedKeys.push_back(row->transaction()->primaryKey());
        EXPECT_EQ(row->date(), row->transaction()->date());
        EXPECT_EQ(row->cashFlow(), row->transaction()->cashFlow());
    }
    EXPECT_EQ(exportedKeys, januaryRows("", true)) << "exports keep the system kinds";
    // Strictly more rows than the list: this fails if the ledger has no January row of type 7 or
    // 8, in which case the check above would prove nothing about them.
    EXPECT_GT(exportedKeys.size(), all.size());
    EXPECT_EQ(engine->dataCSV().size(), exported.size());
}

TEST_F(TransactionSelectionsTest, PlannedListsStartToday) {
    // Once-only plans by SELECT, the monthly plan's occurrences by hand.
    const auto onceOnly = [&](fnd::Date from, fnd::Date to) {
        // The inner join drops transactions without a periodicity row, and periodicityType 0 keeps
        // the once-only plans.
        return rowsOf(
            "SELECT t.primaryKey FROM transactions t JOIN periodicity p ON p.primaryKey = "
            "t.periodicityPrimaryKey WHERE t.isDeleted = 0 AND t.transactionClassType IN (1, 2) "
            "AND p.periodicityType = 0 AND t.date >= ? AND t.date <= ? ORDER BY t.date",
            {fnd::Value(int64_t(from.timeIntervalSince1970())),
             fnd::Value(int64_t(to.timeIntervalSince1970()))});
    };
    // Occurrences are compared with their moments as well as their keys, as "key@seconds", so a
    // right plan on a wrong day fails.
    const auto keysAndDates = [](const DiagramReportItemLogic::Transactions& list) {
        std::vector<std::string> rows;
        for (const auto& t : list) {
            rows.push_back(t->primaryKey() + "@" +
                           std::to_string(int64_t(t->date()->timeIntervalSince1970())));
        }
        return rows;
    };
    const auto at = [](const std::string& key, fnd::Date date) {
        return key + "@" + std::to_string(int64_t(date.timeIntervalSince1970()));
    };

    // Unset: today and the 29 days after; the overdue occurrence of 10 February and the plan
    // of yesterday are not listed.
    std::vector<std::string> expected;
    // With 15 February as today, the 29 days after it end on 15 March, since February 2024 has 29
    // days. The lower bound is midnight, not noon, so the plan of 6 o'clock is listed although its
    // hour has passed.
    for (const auto& key : onceOnly(utc(2024, 2, 15), utc(2024, 3, 15, 23, 59, 59))) {
        expected.push_back(key);
    }
    // Pins what the ledger holds in this window before the engine is asked, so a changed fixture
    // fails here and not as an engine error.
    ASSERT_EQ(expected,
              (std::vector<std::string>{"ONCE-TODAY-6", "ONCE-TODAY-18", "ONCE-1", "ONCE-2"}));
    const auto planned = engine->dataForPlannedTransactions();
    EXPECT_EQ(keysAndDates(planned),
              (std::vector<std::string>{
                  at("ONCE-TODAY-6", utc(2024, 2, 15, 6)),
                  at("ONCE-TODAY-18", utc(2024, 2, 15, 18)), at("ONCE-1", utc(2024, 2, 16, 9)),
                  at("ONCE-2", utc(2024, 2, 18, 9)), at("MONTHLY.20240310", utc(2024, 3, 10, 9))}));

    // A custom period wholly in the past lists today's occurrences only.
    settings()->setPlanTransactionsReportPeriodType(0);
    settings()->setPlanTransactionsReportCustomBeginDate(utc(2024, 1, 1));
    settings()->setPlanTransactionsReportCustomEndDate(utc(2024, 1, 31));
    // Neither custom date is today, yet both plans of 15 February are listed: the one at 6 and the
    // one at 18.
    EXPECT_EQ(keysOf(engine->dataForPlannedTransactions()),
              (std::vector<std::string>{"ONCE-TODAY-6", "ONCE-TODAY-18"}));
}

// Rows at the same moment are listed by key, whatever order the statement gives them in.
TEST_F(TransactionSelectionsTest, PlannedRowsAtOneMomentAreListedByKey) {
    const auto cash = record<Balance>("Balance", "cash");
    auto transactions = provider->getLogic<TransactionLogic>();
    ASSERT_TRUE(cash && transactions);
    const fnd::Date moment = utc(2024, 2, 16, 9);  // ONCE-1's moment
    // TIE-B is added before TIE-A, so a list that kept insertion order would fail the last check.
    for (const char* key : {"TIE-B", "TIE-A"}) {
        auto plan = Transaction::create();
        plan->setPrimaryKey(key);
        plan->setTransactionClassType(Transaction::kClassPlanned);
        plan->setTransactionTypeIdentifier(Transaction::kExpense);
        plan->setDate(moment);
        plan->setSum(3);
        plan->setCashFlow(cash);
        auto rule = Periodicity::create();
        rule->setPeriodicityType(0);
        plan->setPeriodicity(rule);
        TransactionChangeFlags flags;
        flags.perform = false;
        flags.sendICloud = false;
        flags.checkOpening = false;
        ASSERT_TRUE(transactions->addTransaction(plan, flags).ok()) << key;
    }
    std::vector<std::string> atMoment;
    for (const auto& t : engine->dataForPlannedTransactions()) {
        // Plans at other moments are dropped, and a transaction without a date never equals the
        // moment, so just the three tied rows are left.
        if (t->date() == moment) {
            atMoment.push_back(t->primaryKey());
        }
    }
    EXPECT_EQ(atMoment, (std::vector<std::string>{"ONCE-1", "TIE-A", "TIE-B"}));
}

TEST_F(TransactionSelectionsTest, ExportCurrencyFollowsTheAccountsOfTheRows) {
    const auto cash = record<Balance>("Balance", "cash");
    const auto bank = record<Balance>("Balance", "bank");
    ASSERT_TRUE(cash && bank);
    // Builds a report row in memory with nothing but an account, which may be null.
    const auto rowOn = [](const std::shared_ptr<Balance>& account) {
        auto row = ReportTransaction::create();
        row->setCashFlow(account);
        return row;
    };
    const std::string euro = "EUR";
    // The expected currency is that of the first row's account: USD when it is on "bank", EUR when
    // there is no row or the first has no account. The flag is a separate matter, true for no rows
    // or for two different accounts, so the third case expects true together with USD.
    const struct {
        const char* name;
        std::vector<ReportTransactionPtr> rows;
        bool isDefault;
        std::string currency;
    } cases[] = {
        {"empty", {}, true, euro},
        {"one account", {rowOn(bank), rowOn(bank)}, false, "USD"},
        {"a second account", {rowOn(bank), rowOn(bank), rowOn(cash)}, true, "USD"},
        {"rows without account are not compared", {rowOn(bank), rowOn(nullptr)}, false, "USD"},
        {"first row without account", {rowOn(nullptr), rowOn(bank), rowOn(cash)}, false, euro},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiagramReportItemLogic::isDefaultCurrency(c.rows), c.isDefault) << c.name;
        const auto currency = engine->getCurrency(c.rows);
        ASSERT_TRUE(currency) << c.name;
        EXPECT_EQ(currency->key(), c.currency) << c.name;
    }
}

}  // namespace
}  // namespace orv
