// Transactions and actions from the watch, applied on the serial queue and answered only once
// stored or refused.

#include <gtest/gtest.h>

#include "app/core/model/Balance.h"
#include "app/domain/exchange/watch/WatchExtensiontDataController.h"
#include "app/domain/exchange/watch/testing/WatchExchangeTestSupport.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"

namespace {

using orv::testing::waitFor;
using orv::testing::WatchExchangeTest;

// Builds the message as the watch would send it, always for 15 February 2024, 09:00 UTC, so that a
// test varies just key, account, category and sum. An actionDate belongs on the outer level beside
// "request", not in the inner transaction; the batch tests add it there themselves.
fnd::Value::Dictionary expenseRequest(const std::string& key, const std::string& account,
                                      const std::string& category, double sum) {
    return {{"request", "transaction"},
            {"transaction", fnd::Value::dictionary({{"primaryKey", key},
                                                    {"transactionTypeIdentifier", 0},
                                                    {"cashFlowPrimaryKey", account},
                                                    {"categoryPrimaryKey", category},
                                                    {"date", fnd::testing::utc(2024, 2, 15, 9)},
                                                    {"sum", sum}})}};
}

class WatchTransactionsTest : public WatchExchangeTest {
protected:
    // Leaves out rows marked as deleted. The key is spliced into the SQL text, so a key used here
    // must not contain a single quote.
    int64_t rowsWithKey(const std::string& key) {
        return count("SELECT COUNT(*) FROM `transactions` WHERE `primaryKey` = '" + key + "' AND `isDeleted` = 0");
    }
};

// The whole reply is compared, so an extra key beside "status" would fail as well.
TEST_F(WatchTransactionsTest, anExpenseIsStoredWithOneSplitLineBeforeTheWatchHearsOk) {
    const auto reply = request(expenseRequest("W-1", "cash", "rent", 7.5));
    EXPECT_EQ(reply, (fnd::Value::Dictionary{{"status", "Ok"}}));
    // Answered after the commit: the row is there already.
    EXPECT_EQ(rowsWithKey("W-1"), 1);
    // rowsOf joins a row's columns with a bar, so sum 7.5 on account cash reads "7.5|cash".
    EXPECT_EQ(rowsOf("SELECT `sum`, `cashFlowPrimaryKey` FROM `transactions` WHERE `primaryKey` = 'W-1'"),
              std::vector<std::string>{"7.5|cash"});
    // The request names a category but no split lines; storing it must make one line that carries
    // the full sum, or the category would be lost.
    EXPECT_EQ(rowsOf("SELECT `categoryPrimaryKey`, `sum` FROM `splitTransaction` WHERE `transactionsPrimaryKey` = 'W-1'"),
              std::vector<std::string>{"rent|7.5"});
}

TEST_F(WatchTransactionsTest, refusedTransactionsAreAnsweredCantSaveAndStoreNothing) {
    // The key stands beside the request because the last case has no transaction dictionary from
    // which it could be read.
    struct Case {
        const char* what;
        fnd::Value::Dictionary request;
        std::string key;
    };
    // Each request spoils one thing and keeps the rest storable: "food" has subcategories and so
    // cannot be booked on directly, "nowhere" is no account, 65 bytes is one above the limit, and
    // "../x" is a path rather than a name.
    auto parent = expenseRequest("W-parent", "cash", "food", 3);
    auto noAccount = expenseRequest("W-noaccount", "nowhere", "rent", 3);
    auto longKey = expenseRequest(std::string(65, 'k'), "cash", "rent", 3);
    auto pathKey = expenseRequest("../x", "cash", "rent", 3);
    const std::vector<Case> cases = {
        {"a category with subcategories", parent, "W-parent"},
        {"an unknown account", noAccount, "W-noaccount"},
        {"a key above 64 bytes", longKey, std::string(65, 'k')},
        {"a key that is no plain name", pathKey, "../x"},
        {"no transaction dictionary", {{"request", "transaction"}, {"transaction", "W-text"}}, "W-text"},
    };
    for (const auto& test : cases) {
        // Comparing the full dictionary also rules out a reply that carries both an error and a
        // status.
        EXPECT_EQ(request(test.request), (fnd::Value::Dictionary{{"error", "can't save"}})) << test.what;
        EXPECT_EQ(rowsWithKey(test.key), 0) << test.what;
    }
}

TEST_F(WatchTransactionsTest, withoutAnOpenProfileNothingIsSaved) {
    // Cash and rent are accepted while a profile is open, as the first test shows, so the missing
    // provider is what gets this request refused.
    accounts->setDataProvider(nullptr);
    EXPECT_EQ(request(expenseRequest("W-closed", "cash", "rent", 1)), (fnd::Value::Dictionary{{"error", "can't save"}}));
    accounts->setDataProvider(provider);
    EXPECT_EQ(rowsWithKey("W-closed"), 0);
}

TEST_F(WatchTransactionsTest, theSameTransactionByMessageAndBatchIsStoredOnce) {
    const auto single = expenseRequest("W-twice", "cash", "rent", 4);
    // A repeat is no refusal. The watch may not have heard the first answer, so a key that is
    // already stored must be answered with Ok again, without a second row.
    EXPECT_EQ(request(single).at("status"), fnd::Value("Ok"));
    // Sent again at once, and again in a batch with another.
    EXPECT_EQ(request(single).at("status"), fnd::Value("Ok"));
    // The batch mixes the repeated key with a new one: skipping the repeat must not cost its
    // neighbour.
    controller->handleTransactionRequests({fnd::Value(single), fnd::Value(expenseRequest("W-other", "cash", "rent", 2))});
    EXPECT_EQ(rowsWithKey("W-twice"), 1);
    EXPECT_EQ(rowsWithKey("W-other"), 1);
}

TEST_F(WatchTransactionsTest, aTransferTakesBothSumsAndTheFirstReconciledAccountsClearedFlag) {
    auto balances = provider->getLogic<orv::BalanceLogic>();
    auto bank = std::dynamic_pointer_cast<orv::Balance>(balances->getObject("bank"));
    ASSERT_TRUE(bank);
    // Only the bank, the transfer's second account, is set up here. As long as cash does not use
    // reconciling, the 1 expected in isCleared has to come from the bank, so looking at the first
    // account alone would not be enough.
    bank->setUseReconcile(true);
    bank->setDefaultCleared(true);
    // The two sums differ on purpose: with 100 leaving cash and 95 reaching the bank, a swapped or
    // copied sum would show in the row.
    const fnd::Value::Dictionary transfer{
        {"request", "transaction"},
        {"transaction", fnd::Value::dictionary({{"primaryKey", "W-transfer"},
                                                {"transactionTypeIdentifier", 2},
                                                {"cashFlowPrimaryKey", "cash"},
                                                {"secondCashFlowPrimaryKey", "bank"},
                                                {"date", fnd::testing::utc(2024, 2, 15, 10)},
                                                {"sum", 100},
                                                {"secondSum", 95}})}};
    EXPECT_EQ(request(transfer).at("status"), fnd::Value("Ok"));
    // The sums were given as the integers 100 and 95 but read back as 100.0 and 95.0, so the
    // expected text needs the decimals.
    EXPECT_EQ(rowsOf("SELECT `cashFlowPrimaryKey`, `sum`, `secondCashFlowPrimaryKey`, `secondSum`, `isCleared` FROM `transactions` "
                     "WHERE `primaryKey` = 'W-transfer'"),
              std::vector<std::string>{"cash|100.0|bank|95.0|1"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM `splitTransaction` WHERE `transactionsPrimaryKey` = 'W-transfer' "
                    "AND `categoryPrimaryKey` != ''"),
              0);
}

TEST_F(WatchTransactionsTest, aBatchPublishesItsLargestActionDateAndItsRefusedKeys) {
    // Pairing has to come first, because an unpaired session refuses an application context and
    // there would be nothing to read the results from.
    pairWatch();
    controller->updateApplicationContextIfNeeded();
    auto first = expenseRequest("W-b1", "cash", "rent", 1);
    first["actionDate"] = 200;
    auto refused = expenseRequest("W-b2", "cash", "food", 1);
    auto third = expenseRequest("W-b3", "cash", "rent", 1);
    third["actionDate"] = 300;
    // Four messages with dates 200, none, 300 and 900. The last is not a transaction, so its 900
    // must not count and the published maximum is 300. The second is refused for its category and
    // must not keep the third from being stored.
    const fnd::Value::Array batch = {fnd::Value(first), fnd::Value(refused), fnd::Value(third),
                                     fnd::Value::dictionary({{"request", "generateData"}, {"actionDate", 900}})};
    controller->handleTransactionRequests(batch);
    const auto context = session->applicationContext();
    EXPECT_EQ(context.at("transactionActionDate").doubleValue(), 300);
    EXPECT_EQ(context.at("rejectedTransactionKeys"), fnd::Value::array({"W-b2"}));
    // Refusing W-b2 in the middle leaves both neighbours stored, one row each.
    EXPECT_EQ(rowsWithKey("W-b1") + rowsWithKey("W-b3"), 2);

    // The first without a date: the second's becomes the latest; refused keys accumulate.
    auto undated = expenseRequest("W-b4", "cash", "food", 1);
    auto dated = expenseRequest("W-b5", "cash", "rent", 1);
    // 5 is the largest date within this batch but lies below the 300 already published, so the
    // published date must stay where it is.
    dated["actionDate"] = 5;
    controller->handleTransactionRequests({fnd::Value(undated), fnd::Value(dated)});
    EXPECT_EQ(session->applicationContext().at("transactionActionDate").doubleValue(), 300);
    // Refused keys are appended in order of arrival, so W-b2 of the first batch stands before W-b4
    // of the second.
    EXPECT_EQ(session->applicationContext().at("rejectedTransactionKeys"), fnd::Value::array({"W-b2", "W-b4"}));
}

TEST_F(WatchTransactionsTest, theRefusedKeysKeepTheLastHundred) {
    pairWatch();
    controller->updateApplicationContextIfNeeded();
    fnd::Value::Array batch;
    // All 120 requests name the category with subcategories, so each is refused and adds its key.
    // With room for 100, the oldest 20 (R-0 to R-19) drop out, which leaves R-20 at the front and
    // R-119 at the back.
    for (int i = 0; i < 120; ++i) batch.emplace_back(expenseRequest("R-" + std::to_string(i), "cash", "food", 1));
    controller->handleTransactionRequests(batch);
    const auto context = session->applicationContext();
    // The pointer leads into context, so that copy has to be kept in a variable for as long as
    // keys is used.
    const auto* keys = context.at("rejectedTransactionKeys").array();
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 100u);
    EXPECT_EQ(keys->front(), fnd::Value("R-20"));
    EXPECT_EQ(keys->back(), fnd::Value("R-119"));
}

TEST_F(WatchTransactionsTest, anActionOnAnOccurrenceWithoutPlanKeyOrOnAnUnknownWordDoesNothing) {
    // Counted without a filter on isDeleted, so that an added row shows whatever its state.
    const auto before = count("SELECT COUNT(*) FROM `transactions`");
    // The dictionary holds a primaryKey that matches no row and no planPrimaryKey, so there is
    // neither a stored transaction nor a plan to act on. The reply is an empty dictionary, not the
    // "can't save" error that a refused new transaction gets.
    for (const char* action : {"paid", "reshedule", "delete", "archive"}) {
        EXPECT_TRUE(request({{"request", "transaction"},
                             {"action", action},
                             {"transaction", fnd::Value::dictionary({{"primaryKey", "no-such-row"},
                                                                     {"date", fnd::testing::utc(2024, 2, 15)}})}})
                        .empty())
            << action;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM `transactions`"), before);
}

TEST_F(WatchTransactionsTest, anActionOnAnOccurrenceTakesTheWatchsDateWithThePlansMinuteAndSecond) {
    // The monthly plan runs at 09:00:00 from 10 December 2023; the watch says 09:25:10 of its
    // 10 March occurrence.
    const auto paid = request({{"request", "transaction"},
                               {"action", "paid"},
                               {"transaction", fnd::Value::dictionary({{"primaryKey", "MONTHLY.occurrence"},
                                                                       {"planPrimaryKey", "MONTHLY"},
                                                                       {"date", fnd::testing::utc(2024, 3, 10, 9, 25, 10)}})}});
    EXPECT_TRUE(paid.empty());
    // Classes 0 and 3 are the registered rows, so planned occurrences of MONTHLY do not count. The
    // expected list has one entry, which also proves that the action registered the occurrence
    // once. The cast gives whole seconds, to match the text built from the expected date.
    EXPECT_EQ(rowsOf("SELECT CAST(`date` AS INTEGER) FROM `transactions` WHERE `planPrimaryKey` = 'MONTHLY' AND `isDeleted` = 0 "
                     "AND `transactionClassType` IN (0, 3)"),
              std::vector<std::string>{std::to_string(static_cast<int64_t>(
                  fnd::testing::utc(2024, 3, 10, 9).timeIntervalSince1970()))});
}

}  // namespace
