// The sync and list page loops over scripted relay replies: the pages asked for, what a load
// gathers, and every reply that must end it.

#include <gtest/gtest.h>

#include <future>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBBankHelper.h"
#include "app/domain/banking/plaid/loading/OBPlaidLoadTransactionsListOperation.h"
#include "app/domain/banking/plaid/loading/OBPlaidLoadTransactionsSyncOperation.h"
#include "app/domain/banking/plaid/loading/OBPlaidReplyCheck.h"
#include "app/domain/banking/plaid/loading/testing/PlaidScriptedReplies.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

using testing::PlaidRow;

// What a sync operation reported, once.
struct SyncOutcome {
    // The other fields are overwritten by each report, so only this counter reveals a second one
    // or none at all.
    int calls = 0;
    std::optional<OBPlaidLoadTransactionsSyncOperation::TransactionsByAccount> byAccount;
    std::optional<std::string> next;
    std::optional<fnd::Error> error;
};

// Runs one sync operation to its end on its own queue. whileQueued is called before the operation
// is added to the queue, which lets a test cancel it early or keep a pointer to it.
SyncOutcome runSync(const std::shared_ptr<testing::ScriptedRelayClient>& client, const std::string& cursor,
                    const std::function<void(fnd::Operation&)>& whileQueued = {}) {
    SyncOutcome outcome;
    // The database provider returns null, so these runs convert without a last import date.
    auto operation = std::make_shared<OBPlaidLoadTransactionsSyncOperation>(
        "ins_orv_harbor", nullptr, "item-1", OBPlaidHelper{},
        [&outcome](const auto& byAccount, const auto& next, const auto& error) {
            ++outcome.calls;
            outcome.byAccount = byAccount;
            outcome.next = next;
            outcome.error = error;
        },
        cursor, OBSaltedgeLoadingEnvironment{client, [] { return nullptr; }});
    if (whileQueued) whileQueued(*operation);
    auto queue = fnd::OperationQueue::make("plaid-sync-test");
    queue->addOperation(operation);
    // The completion writes to the local outcome by reference, so the queue has to be drained
    // before this function returns.
    queue->waitUntilAllOperationsAreFinished();
    return outcome;
}

// "<transaction id>:<action>" of an account's entry, in order.
std::vector<std::string> actionsOf(const std::vector<std::shared_ptr<OBTransaction>>& entry) {
    // The number is the action: 0 for an added transaction, 1 for a modified one and 2 for a
    // removed one, so "a1:1" is a change to a1.
    std::vector<std::string> all;
    for (const auto& loaded : entry) {
        all.push_back(loaded->transaction()->obTransactionId() + ":" + std::to_string(loaded->transactionAction()));
    }
    return all;
}

// Empty both for no error and for an error that is not a provider error, so comparing the result
// with a case fails in either situation.
std::optional<OBPartnersProviderError::Case> providerCase(const std::optional<fnd::Error>& error) {
    const auto known = error ? OBPartnersProviderError::fromError(*error) : std::nullopt;
    return known ? std::optional(known->errorCase()) : std::nullopt;
}

// Three pages are chained by their cursors. Within an account the result is ordered by kind first
// and by page second, so page 2's modified a1 comes after page 2's added a2.
TEST(PlaidSyncOperationTest, EveryPageIsReadFromTheCursorAndEachAccountsChangesKeepTheirOrder) {
    testing::LogCapture log;
    auto client = testing::plaidScriptedClient();
    client->add("Sync ''", testing::syncPage({{"a1", "acc-A"}, {"b1", "acc-B"}}, {}, {}, "c1", true));
    // a1 changed after page 1 was read: it comes again as modified.
    client->add("Sync 'c1'", testing::syncPage({{"a2", "acc-A"}}, {{"a1", "acc-A", 12}}, {}, "c2", true));
    // a0 was not added by any page of this load; its removal must still be reported.
    client->add("Sync 'c2'", testing::syncPage({}, {}, {{"a0", "acc-A"}}, "c3", false));
    const SyncOutcome outcome = runSync(client, "");
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_FALSE(outcome.error) << outcome.error->localizedDescription();
    // Only the cursor of the last page is reported, not c1 or c2 from the pages on the way.
    EXPECT_EQ(outcome.next, "c3");
    // Each call must carry the cursor returned by the page before it, starting from the one the
    // operation was given.
    EXPECT_EQ(client->calls(), (std::vector<std::string>{"Sync '' 250", "Sync 'c1' 250", "Sync 'c2' 250"}));
    ASSERT_TRUE(outcome.byAccount);
    // Page 1 mixes two accounts, and its rows must be split between them.
    ASSERT_EQ(outcome.byAccount->size(), 2u);
    EXPECT_EQ(actionsOf(outcome.byAccount->at("acc-A")),
              (std::vector<std::string>{"a1:0", "a2:0", "a1:1", "a0:2"}));
    EXPECT_EQ(actionsOf(outcome.byAccount->at("acc-B")), (std::vector<std::string>{"b1:0"}));
    EXPECT_EQ(log.flagOf("PlaidProvider: Load next transactions page 'has_more' = true"), kLogFlagInfo);
}

// The starting cursor goes to the request unchanged. A load that finds nothing is still a success:
// the map is present but empty, which differs from the absent map of a failed load.
TEST(PlaidSyncOperationTest, ASyncFromNowEndsWithNoChangesAndTheCurrentCursor) {
    auto client = testing::plaidScriptedClient();
    client->add("Sync 'now'", testing::syncPage({}, {}, {}, "head-7", false));
    const SyncOutcome outcome = runSync(client, "now");
    ASSERT_FALSE(outcome.error);
    ASSERT_TRUE(outcome.byAccount);
    EXPECT_TRUE(outcome.byAccount->empty());
    EXPECT_EQ(outcome.next, "head-7");
    EXPECT_EQ(client->calls(), (std::vector<std::string>{"Sync 'now' 250"}));
}

// Each case puts its reply behind two good pages, so the test also shows that transactions already
// gathered do not leak out with an error.
TEST(PlaidSyncOperationTest, AnyBadPageEndsTheSyncWithItsErrorAndNoCursor) {
    struct Case {
        const char* label;
        std::string thirdPage;
        // Checks the error the operation ended with.
        std::function<void(const fnd::Error&)> check;
    };
    const auto parsing = [](const fnd::Error& error) {
        EXPECT_EQ(providerCase(error), OBPartnersProviderError::Case::responseParsingError);
    };
    // Builds a check for one expected code. The assertion on the key comes first because at()
    // would throw on a missing one; being inside a lambda, it leaves only that lambda and not the
    // whole test.
    const auto withCode = [](const std::string& code) {
        return [code](const fnd::Error& error) {
            ASSERT_TRUE(error.userInfo.count(plaid_reply::kErrorCodeKey)) << fnd::Value(error.userInfo).description();
            EXPECT_EQ(error.userInfo.at(plaid_reply::kErrorCodeKey).stringOr(""), code);
        };
    };
    const std::vector<Case> cases = {
        {"the mutation code", testing::plaidFailure("TRANSACTIONS_ERROR", plaid_reply::kMutationDuringPagination),
         [&](const fnd::Error& error) {
             // The mutation has its own domain and code, so a caller can tell it from other
             // failures without reading the message.
             EXPECT_EQ(error.domain, plaid_reply::kErrorDomain);
             EXPECT_EQ(error.code, plaid_reply::kErrorMutationDuringPagination);
             withCode(plaid_reply::kMutationDuringPagination)(error);
         }},
        {"the mutation code only in the relay's provider error",
         R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObBase/ProviderError", "Message": "m", "Line": 1,
             "ProviderError": {"error_type": "TRANSACTIONS_ERROR",
             "error_code": "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION"}}})",
         [&](const fnd::Error& error) { EXPECT_EQ(error.code, plaid_reply::kErrorMutationDuringPagination); }},
        {"the mutation code in the body of a page that reads well",
         R"({"Status": 0, "Error": null, "Response": {"added": [], "modified": [], "removed": [],
             "next_cursor": "c3", "has_more": false, "error_code": "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION"}})",
         [&](const fnd::Error& error) {
             // This reply has Status 0 and all the fields of a last page, so without the look at
             // its error_code it would end the sync as a success.
             EXPECT_EQ(error.code, plaid_reply::kErrorMutationDuringPagination);
             withCode(plaid_reply::kMutationDuringPagination)(error);
         }},
        {"Plaid's own failure", testing::plaidFailure("ITEM_ERROR", "ITEM_LOGIN_REQUIRED"),
         [&](const fnd::Error& error) {
             // The error has to keep both levels: Plaid's code and the relay's own error type.
             withCode("ITEM_LOGIN_REQUIRED")(error);
             EXPECT_EQ(error.userInfo.at("ErrorType").stringOr(""), "ObBase/ProviderError");
         }},
        {"the relay's own failure",
         R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObBase/UnknownError", "Message": "down", "Line": 3}})",
         [](const fnd::Error& error) {
             EXPECT_EQ(error.userInfo.at("ErrorType").stringOr(""), "ObBase/UnknownError");
             // No Plaid error stands behind this failure, so the key must be absent and not merely
             // empty.
             EXPECT_FALSE(error.userInfo.count(plaid_reply::kErrorCodeKey));
         }},
        {"a reply that never reached the relay", testing::ScriptedRelayClient::kTransportFailure,
         [](const fnd::Error& error) { EXPECT_EQ(error.code, -1004); }},
        {"a page without has_more",
         R"({"Status": 0, "Error": null, "Response": {"added": [], "modified": [], "removed": [], "next_cursor": "c3"}})",
         parsing},
        {"a page with a transaction that makes no record",
         R"({"Status": 0, "Error": null, "Response": {"added": [{"account_id": "acc-A"}], "modified": [], "removed": [],
             "next_cursor": "c3", "has_more": false}})",
         parsing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh client for each case keeps the scripted replies and the call count apart.
        auto client = testing::plaidScriptedClient();
        client->add("Sync 'stored'", testing::syncPage({{"a1", "acc-A"}}, {}, {}, "c1", true));
        client->add("Sync 'c1'", testing::syncPage({{"a2", "acc-A"}}, {}, {}, "c2", true));
        client->add("Sync 'c2'", c.thirdPage);
        const SyncOutcome outcome = runSync(client, "stored");
        EXPECT_EQ(outcome.calls, 1);
        // Neither a1 nor a2 from the good pages may be reported, and without a cursor the caller
        // has no new position to store for changes it did not receive.
        EXPECT_FALSE(outcome.byAccount);
        EXPECT_FALSE(outcome.next);
        ASSERT_TRUE(outcome.error);
        c.check(*outcome.error);
        // Two good pages and the bad one: the operation does not ask again after a failure.
        EXPECT_EQ(client->calls().size(), 3u);
    }
}

// Only the mutation code overrules a page that otherwise reads well. Another string and a number
// are both ignored, and the page's cursor is reported as usual.
TEST(PlaidSyncOperationTest, AnErrorCodeOfAGoodPageThatIsNotTheMutationIsNoFailure) {
    for (const char* code : {R"("SOMETHING_ELSE")", "17"}) {
        SCOPED_TRACE(code);
        auto client = testing::plaidScriptedClient();
        // The code is spliced in as raw JSON, which is why the string case brings its own quotes
        // while 17 becomes a number.
        client->add("Sync 'stored'",
                    std::string(R"({"Status": 0, "Error": null, "Response": {"added": [], "modified": [], "removed": [],
                        "next_cursor": "c9", "has_more": false, "error_code": )") + code + "}}");
        const SyncOutcome outcome = runSync(client, "stored");
        EXPECT_FALSE(outcome.error);
        EXPECT_EQ(outcome.next, "c9");
    }
}

// The cancel comes once the first page has been asked for. The operation still takes in that
// reply, then sees the cancel and reports it in place of the page.
TEST(PlaidSyncOperationTest, ACancelWhileAPageIsInFlightWaitsForTheReplyAndReportsOnlyTheCancel) {
    auto client = testing::plaidScriptedClient();
    client->add("Sync ''", testing::syncPage({{"a1", "acc-A"}}, {}, {}, "c1", true));
    // This page is scripted but must not be asked for; the call count of 1 below proves it.
    client->add("Sync 'c1'", testing::syncPage({{"a2", "acc-A"}}, {}, {}, "c2", false));
    // Does not own the operation. It is set before the operation is queued and used only while
    // runSync() still holds the operation.
    fnd::Operation* running = nullptr;
    client->beforeAnswer = [&running] { running->cancel(); };
    const SyncOutcome outcome = runSync(client, "", [&running](fnd::Operation& operation) { running = &operation; });
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(providerCase(outcome.error), OBPartnersProviderError::Case::operationsCancelled);
    EXPECT_FALSE(outcome.next);
    EXPECT_EQ(client->calls().size(), 1u);

    // Cancelled before it starts: no call at all.
    auto idle = testing::plaidScriptedClient();
    // The reported outcome is of no interest here, only that nothing was sent.
    runSync(idle, "", [](fnd::Operation& operation) { operation.cancel(); });
    EXPECT_TRUE(idle->calls().empty());
}

// Calls the check directly, without a queue or a client. The null pointer and the plain base-class
// reply both fail the cast and must give the same error.
TEST(PlaidSyncOperationTest, TheReplyCheckRefusesAReplyOfAnotherClass) {
    OBPlaidLoadTransactionsSyncOperation operation("ins", nullptr, "item", OBPlaidHelper{}, nullptr, "");
    for (const auto& reply : {std::shared_ptr<OVAPIResponse>(), std::make_shared<OVAPIResponse>()}) {
        const auto checked = operation.handleGetTransactionsError(reply);
        ASSERT_FALSE(checked.ok());
        EXPECT_EQ(providerCase(checked.error()), OBPartnersProviderError::Case::responseParsingError);
    }
}

// What a list operation reported, once.
struct ListOutcome {
    // Counts reports for the same reason as in the sync outcome: a later report would overwrite
    // the fields unnoticed.
    int calls = 0;
    std::optional<OBLoadTransactionsResult> result;
    std::optional<fnd::Error> error;
};

// A balance whose online account has an identifier and a bank, without which the operation ends
// with accountNotFound before it sends anything. The primary key set here is the one expected back
// in the result.
std::shared_ptr<Balance> listedBalance() {
    auto balance = Balance::create();
    balance->setPrimaryKey("checking");
    OBAccountValues values;
    values.identifier = "acc-A";
    values.name = "Everyday Checking";
    values.type = "depository";
    values.bankName = "Harbor Federal Bank";
    values.bankCode = "ins_orv_harbor";
    values.source = OBBankHelper::kPlaid;
    balance->setOnlineAccount(banking::OBAccount::accountWithValues(values));
    return balance;
}

// Runs one list operation over a fixed window and returns after the queue is drained, so the
// captured outcome is complete. There is no profile database here either.
ListOutcome runList(const std::shared_ptr<testing::ScriptedRelayClient>& client) {
    ListOutcome outcome;
    auto operation = std::make_shared<OBPlaidLoadTransactionsListOperation>(
        listedBalance(), nullptr, "item-1", OBPlaidHelper{},
        [&outcome](const auto& result, const auto& error) {
            ++outcome.calls;
            outcome.result = result;
            outcome.error = error;
        },
        fnd::Date(1764547200), fnd::Date(1767225599), OBSaltedgeLoadingEnvironment{client, [] { return nullptr; }});
    auto queue = fnd::OperationQueue::make("plaid-list-test");
    queue->addOperation(operation);
    queue->waitUntilAllOperationsAreFinished();
    return outcome;
}

// With 120 rows in all, the first page leaves 100 held, the second is asked for at offset 100, and
// 120 of 120 ends the loop without a third call.
TEST(PlaidListOperationTest, AWindowIsReadByOffsetUntilItsTotalIsHeld) {
    testing::LogCapture log;
    auto client = testing::plaidScriptedClient();
    const auto rows = testing::plaidRows("w", "acc-A", 120);
    // The offset is part of the scripted key, so a request with a wrong offset would not match the
    // page meant for it.
    client->add("List acc-A 0", testing::listPage({rows.begin(), rows.begin() + 100}, 120));
    client->add("List acc-A 100", testing::listPage({rows.begin() + 100, rows.end()}, 120));
    const ListOutcome outcome = runList(client);
    EXPECT_EQ(outcome.calls, 1);
    ASSERT_FALSE(outcome.error);
    EXPECT_EQ(client->calls(), (std::vector<std::string>{"List acc-A 0 -", "List acc-A 100 -"}));
    ASSERT_TRUE(outcome.result && outcome.result->obTransactions);
    EXPECT_EQ(outcome.result->balancePrimaryKey, "checking");
    // Paging by offset leaves no position to continue from, so the result carries no cursor.
    EXPECT_FALSE(outcome.result->cursor);
    const auto& loaded = *outcome.result->obTransactions;
    ASSERT_EQ(loaded.size(), 120u);
    // Rows must come out in the order they were read, across the page boundary too, each marked as
    // an import.
    for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i]->transaction()->obTransactionId(), rows[i].id);
        EXPECT_EQ(loaded[i]->transactionAction(), OBTransaction::kActionImport);
    }
    EXPECT_EQ(log.flagOf("PlaidProvider: Load next transactions page with 'offset' = 100"), kLogFlagInfo);
}

TEST(PlaidListOperationTest, TheTotalEndsTheLoopAndABadPageEndsTheLoad) {
    struct Case {
        const char* label;
        std::vector<std::string> pages;
        size_t expectedCalls;
        std::optional<size_t> loaded;  // none: the load fails
        // Empty for a failing case means that only the presence of some error is checked, not
        // which one.
        std::optional<OBPartnersProviderError::Case> failure;
    };
    const auto rows = testing::plaidRows("t", "acc-A", 5);
    // In the first case 0 of 0 is enough after one call. In the second, 5 rows exceed a total of 3
    // and none is trimmed. The remaining cases hold 2 of 5 after the first page, so a second call
    // follows, and that call ends the load.
    const std::vector<Case> cases = {
        {"an empty window", {testing::listPage({}, 0)}, 1, 0, std::nullopt},
        {"a page with more than the total", {testing::listPage(rows, 3)}, 1, 5, std::nullopt},
        {"an empty page before the total",
         {testing::listPage({rows.begin(), rows.begin() + 2}, 5), testing::listPage({}, 5)},
         2,
         std::nullopt,
         OBPartnersProviderError::Case::responseParsingError},
        {"a failed second page",
         {testing::listPage({rows.begin(), rows.begin() + 2}, 5), testing::plaidFailure("ITEM_ERROR", "ITEM_NOT_FOUND")},
         2,
         std::nullopt,
         std::nullopt},
        {"an incomplete second page",
         {testing::listPage({rows.begin(), rows.begin() + 2}, 5),
          R"({"Status": 0, "Error": null, "Response": {"transactions": []}})"},
         2,
         std::nullopt,
         OBPartnersProviderError::Case::responseParsingError},
        {"a second page that never reached the relay",
         {testing::listPage({rows.begin(), rows.begin() + 2}, 5), testing::ScriptedRelayClient::kTransportFailure},
         2,
         std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto client = testing::plaidScriptedClient();
        for (const auto& page : c.pages) client->add("", page);
        const ListOutcome outcome = runList(client);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(client->calls().size(), c.expectedCalls);
        if (c.loaded) {
            ASSERT_FALSE(outcome.error);
            ASSERT_TRUE(outcome.result && outcome.result->obTransactions);
            EXPECT_EQ(outcome.result->obTransactions->size(), *c.loaded);
        } else {
            // The two rows of the good first page must not be reported as a partial result.
            EXPECT_FALSE(outcome.result);
            ASSERT_TRUE(outcome.error);
            if (c.failure) {
                EXPECT_EQ(providerCase(outcome.error), *c.failure);
            }
        }
    }
}

}  // namespace
}  // namespace orv
