/*
 * Tests of the import side of TransactionLogic: confirmation look-ups by many conditions, booking
 * and removing pending lines, the dates a download starts from, and moving imported lines to
 * another category. Each test saves real transactions through the fixture, calls one or more
 * queries, and checks the answer against the stored rows read back with plain SQL and against the
 * sum of the cash account. The account starts at 100, and saving an expense lowers it at once, so
 * the expected sums follow from the amounts saved. The write hooks are shared by the whole
 * process, so the fixture keeps the set it found and puts it back after each test.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/OfxTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"

namespace orv {
namespace {

using Term = TransactionLogic::ConfirmationTerm;

class TransactionImportQueriesTest : public testing::RegistrationTest {
protected:
    // The base set-up comes first because the account is added through what it prepares. The 100
    // is the opening figure that the later balance checks count down from.
    void SetUp() override {
        RegistrationTest::SetUp();
        savedHooks = TransactionLogic::writeHooks();
        cash = addAccount("cash", Balance::kCashFlow, 100);
    }
    // A test may install hooks that capture its own local variables by reference. Those variables
    // are gone once the test body ends, so the former hooks must return before anything else calls
    // them.
    void TearDown() override {
        TransactionLogic::setWriteHooks(savedHooks);
        RegistrationTest::TearDown();
    }

    // A failed ASSERT inside a helper ends only the helper, not the test that called it; the test
    // goes on without the row and fails later on its own checks.
    void onlineCategory(const std::string& key, const std::string& text,
                        const std::string& accountId = "acc") {
        ASSERT_EQ(provider->executeSQL("INSERT INTO `onlineCategories` (`primaryKey`, `category`, "
                                       "`description`, `accountId`) VALUES (?, ?, '', ?)",
                                       {fnd::Value(key), fnd::Value(text), fnd::Value(accountId)}),
                  SQLITE_DONE);
    }
    // A registered transaction of the cash account, stored and counted on its balance.
    std::shared_ptr<Transaction> stored(const std::string& key, int type, double sum,
                                        double date = kLaterDate) {
        // The record is only filled here. Callers go on to set import fields on it and then hand
        // it to save().
        auto t = transaction(type, sum);
        t->setPrimaryKey(key);
        t->setCashFlow(cash);
        t->setDate(fnd::Date(date));
        return t;
    }
    // Goes through the registering path rather than a bare insert, which is why the account's sum
    // moves with each saved transaction.
    void save(const std::shared_ptr<Transaction>& t) {
        ASSERT_TRUE(transactions->addWithRegisteredObject(t, false).ok());
    }
    // The figure on the account record is changed step by step, while the balance logic is asked
    // for its own; a booking counted twice or not at all shows up as a difference. The tolerance
    // allows for rounding of doubles.
    void expectFiguresMatchRecount() {
        EXPECT_NEAR(cash->sum(), balances->getSumForObject(cash, false), 1e-9);
    }
    // Gives the split lines as text such as "food:30 fuel:12 ", with a space after every line
    // including the last. A line without a category leaves the part before the colon empty, as in
    // ":9 ". The ordering makes the text comparable as a whole.
    std::string lines(const std::string& key) {
        std::string text;
        StatementPtr s = provider->prepareStatement(
            "SELECT `categoryPrimaryKey`, `sum` FROM `splitTransaction` WHERE "
            "`transactionsPrimaryKey` = ? ORDER BY `index`, `categoryPrimaryKey`");
        // A second handle on the statement: the columns are read and the statement is finalized
        // through it, whatever the stepping call does with the first.
        const StatementPtr keep = s;
        s->bindValues({fnd::Value(key)});
        while (provider->sqlite3_step(s) == SQLITE_ROW) {
            // The cast drops any fraction, so amounts passed to the tests that use this text
            // should be whole numbers.
            text += statementColumnString(keep, 0) + ":" +
                    std::to_string(int(statementColumnDouble(keep, 1))) + " ";
        }
        provider->sqlite_finalize(keep);
        return text;
    }

    TransactionWriteHooks savedHooks;
    std::shared_ptr<Balance> cash;
};

// Checks the chunk arithmetic alone first, then a query big enough to need two chunks, then
// conditions that must match nothing.
TEST_F(TransactionImportQueriesTest, ConfirmationConditionsAreAskedInChunksOfBoundTerms) {
    struct Case {
        size_t conditions;
        int64_t terms;
        std::vector<size_t> chunks;
    };
    // A chunk holds as many whole conditions as fit in 990 bound terms. With 3 terms each that is
    // 330, so 700 conditions give 330, 330 and 40. With 990 terms one condition fills a chunk;
    // with 991 none fits, and the answer is no chunks at all, as it is for zero or negative terms.
    const std::vector<Case> cases = {
        {700, 3, {330, 330, 40}}, {0, 3, {}}, {990, 1, {990}}, {991, 1, {990, 1}},
        {2, 990, {1, 1}},         {5, 0, {}}, {5, 991, {}},    {5, -1, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TransactionLogic::confirmationChunkSizes(c.conditions, c.terms), c.chunks)
            << c.conditions << " of " << c.terms;
    }

    // The date 5000 lies after the 4000 that the conditions below ask for at least, and the second
    // transaction differs in its sum, so only this one can match.
    auto match = stored("match", Transaction::kExpense, 42, 5000);
    match->setCheckNumber("17");
    save(match);
    save(stored("other", Transaction::kExpense, 43, 5000));
    // Builds a condition of three terms, the same number that is passed to the query as the size
    // of each condition.
    auto condition = [](double sum, const std::string& check) {
        return TransactionLogic::ConfirmationCondition{
            {"sum", Term::Comparison::Equal, fnd::Value(sum)},
            {"date", Term::Comparison::AtLeast, fnd::Value(fnd::Date(4000))},
            {"checkNumber", Term::Comparison::Equal, fnd::Value(check)}};
    };
    // The first and the last of 331 conditions match the same row: the two chunks find it once
    // each.
    std::vector<TransactionLogic::ConfirmationCondition> conditions(331, condition(1, "none"));
    // 331 conditions of 3 terms make 993 terms, just over one chunk: the first 330 go into one
    // query and the last alone into the next.
    conditions.front() = condition(42, "17");
    conditions.back() = condition(42, "17");
    auto found = transactions->getConfirmationTransactionsArrayForConditions(conditions, 3, cash);
    ASSERT_EQ(found.size(), 2u);
    for (const auto& pair : found) {
        ASSERT_TRUE(pair->transaction());
        EXPECT_EQ(pair->transaction()->primaryKey(), "match");
    }
    // Pairs that already hold their transactions come back as an equal list.
    EXPECT_EQ(transactions->loadConfirmationTransactions(found), found);

    // Values are bound; an unknown column or a condition of another size matches nothing.
    const std::vector<TransactionLogic::ConfirmationCondition> refused = {
        {{"sum", Term::Comparison::Equal, fnd::Value("0 OR 1=1")},
         {"date", Term::Comparison::AtLeast, fnd::Value(int64_t(0))},
         {"checkNumber", Term::Comparison::Equal, fnd::Value("' OR ''='")}},
        {{"1=1 OR sum", Term::Comparison::Equal, fnd::Value(int64_t(42))},
         {"date", Term::Comparison::AtLeast, fnd::Value(int64_t(0))},
         {"checkNumber", Term::Comparison::Equal, fnd::Value("17")}},
        {{"sum", Term::Comparison::Equal, fnd::Value(42.0)}},
    };
    // The first entry carries SQL text as values, which is compared and never run. The second puts
    // SQL in the column name, which is no known column. The third has one term where three are
    // announced.
    EXPECT_TRUE(
        transactions->getConfirmationTransactionsArrayForConditions(refused, 3, cash).empty());
    EXPECT_TRUE(transactions->getConfirmationTransactionsArrayForConditions({}, 3, cash).empty());
}

// Follows pending lines through both ways out: booked as ordinary transactions, or removed. The
// account's sum is checked after each step.
TEST_F(TransactionImportQueriesTest, PendingLinesAreBookedOrRemovedKeepingTheBalanceTrue) {
    std::vector<std::string> askedFor, deleted;
    TransactionWriteHooks hooks = savedHooks;
    // Answers a record for "oc1" only. Nothing is found for "oc2", so no deletion may be asked for
    // it, yet its transaction must still be booked.
    hooks.getOnlineCategory = [&](BaseProvider&, const std::string& key) {
        askedFor.push_back(key);
        auto record = Transaction::create();
        record->setPrimaryKey(key);
        return key == "oc1" ? std::shared_ptr<BaseObject>(record) : nullptr;
    };
    hooks.deleteOnlineCategory = [&](BaseProvider&, const std::shared_ptr<BaseObject>& record) {
        deleted.push_back(record->primaryKey());
        return fnd::Status();
    };
    TransactionLogic::setWriteHooks(hooks);
    // Saves an imported, still pending expense. The import type 5 is what the query below filters
    // on.
    auto pending = [&](const std::string& key, double sum, const std::string& importId) {
        auto t = stored(key, Transaction::kExpense, sum);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setIsPending(true);
        t->setImportId(importId);
        t->setImportType(5);
        save(t);
    };
    pending("p1", 10, "oc1");
    pending("p2", 20, "oc2");
    save(stored("booked", Transaction::kExpense, 5));
    // 100 less 10, 20 and 5: pending lines count on the balance as soon as they are saved, just
    // like the booked one.
    EXPECT_NEAR(cash->sum(), 65, 1e-9);
    ASSERT_EQ(transactions->getAllPendingTransactions("cash", 5).size(), 2u);
    EXPECT_TRUE(transactions->getAllPendingTransactions("cash", 3).empty());

    // Booking clears the pending mark and the link to the import, and turns the class into 0, as
    // the count below checks.
    transactions->updateToRegisteredAllPendingTransactionsForAccount("cash");
    EXPECT_EQ(askedFor, (std::vector<std::string>{"oc1", "oc2"}));
    EXPECT_EQ(deleted, (std::vector<std::string>{"oc1"}));
    EXPECT_EQ(count("SELECT count(*) FROM `transactions` WHERE `primaryKey` IN ('p1', 'p2') AND "
                    "`isPending` = 0 AND `transactionClassType` = 0 AND `importId` = '' AND "
                    "`importType` = 0"),
              2);
    // Still 65, since both amounts were already counted when they were saved; booking must not
    // take them off again.
    EXPECT_NEAR(cash->sum(), 65, 1e-9);
    expectFiguresMatchRecount();

    // Saving this line brings the sum to 58, and removing it has to give the 7 back.
    pending("p3", 7, "oc3");
    transactions->removeAllPendingTransactionsForAccount("cash");
    EXPECT_EQ(count("SELECT count(*) FROM `transactions` WHERE `primaryKey` = 'p3'"), 0);
    EXPECT_NEAR(cash->sum(), 65, 1e-9);
    expectFiguresMatchRecount();
}

TEST_F(TransactionImportQueriesTest, LoadDatesComeFromImportedPendingAndHandEnteredRows) {
    // Seconds since 1970, both at midnight UTC and five days apart.
    const double march5 = 1709596800, march10 = 1710028800;
    onlineCategory("ob1", "Food");
    onlineCategory("ob2", "Food");
    onlineCategory("elsewhere", "Food", "acc2");
    // Callers vary the date, the pending mark and the import link; the import type defaults to 3,
    // and the later queries need rows of type 5.
    auto imported = [&](const std::string& key, double date, bool isPending,
                        const std::string& importId, int importType = 3) {
        auto t = stored(key, Transaction::kExpense, 1, date);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setIsPending(isPending);
        t->setImportId(importId);
        t->setImportType(importType);
        save(t);
    };
    imported("last", march10, false, "ob1");
    imported("pending", march5, true, "ob2");
    // The newest row of all, but its online category belongs to "acc2", so it must not count as
    // the last one of "acc".
    imported("other", march10 + 86400, false, "elsewhere");
    save(stored("hand", Transaction::kExpense, 1, march5 - 86400));

    // Without pending rows the latest date is that of "last"; asked for the pending ones, it is
    // that of "pending". An account with no rows answers no date rather than a zero one.
    EXPECT_EQ(transactions->getLastOBTransactionDateForAccount("acc", "", false),
              std::optional<fnd::Date>(fnd::Date(march10)));
    EXPECT_EQ(transactions->getLastOBTransactionDateForAccount("acc", "", true),
              std::optional<fnd::Date>(fnd::Date(march5)));
    EXPECT_FALSE(transactions->getLastOBTransactionDateForAccount("nobody", "", true));
    // The imported rows are all later, so getting the hand-entered date shows that they were left
    // out.
    EXPECT_EQ(transactions->getLastHandleTransactionDateForBalance("cash"),
              std::optional<fnd::Date>(fnd::Date(march5 - 86400)));

    // These rows have no online category behind them: the queries below are asked by the key of
    // the cash account instead.
    imported("plaidPending", march5, true, "p1", 5);
    imported("plaidLast", march10, false, "p2", 5);
    // One minute after the pending row and not pending itself, so it changes neither the first
    // pending date nor the last date checked below.
    auto byId = stored("plaidId", Transaction::kExpense, 1, march5 + 60);
    byId->setTransactionClassType(Transaction::kClassImported);
    byId->setImportType(5);
    byId->setObTransactionId("bank-77");
    save(byId);
    EXPECT_EQ(transactions->firstPendingPlaidTransactionDate("cash"),
              std::optional<fnd::Date>(fnd::Date(march5)));
    EXPECT_EQ(transactions->lastPlaidTransactionDate("cash"),
              std::optional<fnd::Date>(fnd::Date(march10)));
    auto found = transactions->getPlaidTransaction("bank-77", "cash");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->primaryKey(), "plaidId");
    // The bank's identifier alone is not enough; the account has to match as well.
    EXPECT_FALSE(transactions->getPlaidTransaction("bank-77", "card"));
}

// A line moves only if its transaction's online category has the given text and the line itself
// has the old category. Each saved transaction breaks or meets one of these.
TEST_F(TransactionImportQueriesTest, BankingCategoryMoveRepointsOnlyMatchingLines) {
    auto food = category("food", 2);
    auto restaurants = category("restaurants", 2);
    auto fuel = category("fuel", 2);
    // Made with another second argument than the three categories above; moving lines from "food"
    // to this one is expected to be refused.
    auto salary = category("salary", 1);
    onlineCategory("oc1", "Dining");
    onlineCategory("oc2", "Dining");
    onlineCategory("oc3", "Travel");
    onlineCategory("oc4", "Dining");
    auto banking = [&](const std::string& key, const std::string& importId,
                       std::vector<std::pair<std::shared_ptr<Categories>, double>> split) {
        auto t = stored(key, Transaction::kExpense, 0);
        t->setTransactionClassType(Transaction::kClassImported);
        t->setImportId(importId);
        t->setImportType(5);
        double sum = 0;
        // Inside the loop the name category means the record of the pair, not the fixture's helper
        // of that name.
        for (const auto& [category, amount] : split) {
            auto line = t->addCategories(category);
            line->setSum(amount);
            sum += amount;
        }
        // Set after the loop so that the transaction's sum equals that of its lines: 30 and 12
        // give 42 for "split".
        t->setSum(sum);
        save(t);
    };
    banking("split", "oc1", {{food, 30}, {fuel, 12}});
    banking("fuelOnly", "oc2", {{fuel, 8}});
    banking("travel", "oc3", {{food, 5}});
    banking("bare", "oc4", {{nullptr, 9}});
    // Taken before any move: changing categories may alter neither the account's sum nor the
    // number of sync entries.
    const double before = cash->sum();
    const int64_t entries = count("SELECT count(*) FROM `sync`");

    // A refused move reports failure and leaves the stored lines as they were.
    EXPECT_FALSE(transactions->replaceCategoryForBankingTransactions("Dining", food, salary).ok());
    EXPECT_EQ(lines("split"), "food:30 fuel:12 ");

    ASSERT_TRUE(
        transactions->replaceCategoryForBankingTransactions("Dining", food, restaurants).ok());
    EXPECT_EQ(lines("split"), "restaurants:30 fuel:12 ");
    EXPECT_EQ(lines("fuelOnly"), "fuel:8 ");
    EXPECT_EQ(lines("travel"), "food:5 ");
    EXPECT_EQ(lines("bare"), ":9 ");
    EXPECT_EQ(count("SELECT count(*) FROM `sync`"), entries);  // the entry of "split" refreshed
    EXPECT_EQ(count("SELECT `sum` FROM `transactions` WHERE `primaryKey` = 'split'"), 42);

    // No old category stands for lines without one, so only "bare" moves; lines that have a
    // category stay.
    ASSERT_TRUE(
        transactions->replaceCategoryForBankingTransactions("Dining", nullptr, restaurants).ok());
    EXPECT_EQ(lines("bare"), "restaurants:9 ");
    EXPECT_EQ(lines("fuelOnly"), "fuel:8 ");
    EXPECT_NEAR(cash->sum(), before, 1e-9);

    // A write refused halfway moves none: rows and cached records stay as they were.
    failWritesTo("splitTransaction");
    // Moving "fuel" would touch both "split" and "fuelOnly", so neither may keep a part of the
    // move.
    EXPECT_FALSE(transactions->replaceCategoryForBankingTransactions("Dining", fuel, food).ok());
    allowWritesTo("splitTransaction");
    EXPECT_EQ(lines("split"), "restaurants:30 fuel:12 ");
    EXPECT_EQ(lines("fuelOnly"), "fuel:8 ");
    // The look-up answers from the object cache when it can, so this catches a record that was
    // changed in memory and not put back.
    auto cached = transactions->getTransaction("fuelOnly");
    ASSERT_TRUE(cached && !cached->splitArray().empty());
    EXPECT_EQ(cached->splitArray().front()->categoryPrimaryKey().value_or(""), "fuel");
}

}  // namespace
}  // namespace orv
