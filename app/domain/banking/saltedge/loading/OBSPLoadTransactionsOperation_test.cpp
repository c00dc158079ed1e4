// One account's load over scripted relay pages: the pages asked for, the cursors, failures and
// cancellation.

#include <gtest/gtest.h>

#include <future>

#include "app/core/model/Balance.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/loading/OBSPLoadTransactionsOperation.h"
#include "app/domain/banking/saltedge/loading/testing/ScriptedRelayClient.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

using Client = testing::ScriptedRelayClient;

// The primary key set here is what the tests expect back as the result's balancePrimaryKey, so the
// two must change together.
std::shared_ptr<Balance> linkedBalance() {
    auto balance = Balance::create();
    balance->setPrimaryKey("checking");
    OBAccountValues values;
    values.identifier = "5001";
    values.name = "Checking";
    values.type = "checking";
    values.bankName = "Fake Three Accounts Bank";
    values.bankCode = "fakebank_three_xf";
    values.source = 1;
    balance->setOnlineAccount(banking::OBAccount::accountWithValues(values));
    return balance;
}

// The call count starts at zero and is raised rather than set, so a completion that runs twice, or
// not at all, shows up in the tests.
struct Outcome {
    std::optional<OBLoadTransactionsResult> result;
    std::optional<fnd::Error> error;
    int calls = 0;
};

// Runs one load operation on a queue, as the loading logic does, and waits for its end.
Outcome runOperation(const std::shared_ptr<Client>& client, std::optional<std::string> fromId,
                const std::function<void(fnd::Operation&)>& whileRunning = {}) {
    // The outcome is shared with the completion closure because that closure runs inside the
    // operation, and its own copy of the pointer keeps the target alive for as long as the
    // operation holds it.
    auto outcome = std::make_shared<Outcome>();
    // The profile is null and the environment's second member returns null, so these tests cover a
    // load that is given neither; every reply comes from the scripted client.
    auto operation = std::make_shared<OBSPLoadTransactionsOperation>(
        linkedBalance(), nullptr, "1042", OBSaltedgeHelper{{"en"}, 1},
        [outcome](const std::optional<OBLoadTransactionsResult>& result, const std::optional<fnd::Error>& error) {
            outcome->result = result;
            outcome->error = error;
            ++outcome->calls;
        },
        std::move(fromId), OBSaltedgeLoadingEnvironment{client, [] { return nullptr; }});
    // The hook has to be in place before the operation is queued, because the queue may start it
    // as soon as it is added and the first answer would then go unseen.
    if (whileRunning) {
        client->beforeAnswer = [operation, whileRunning] { whileRunning(*operation); };
    }
    auto queue = fnd::OperationQueue::make("load-test");
    queue->addOperation(operation);
    // The outcome is read without a lock, so it may only be copied once the queue has finished and
    // the closure can no longer write to it.
    queue->waitUntilAllOperationsAreFinished();
    return *outcome;
}

// Gives the provider's ids in the order of the result. A missing list reads as empty, and a
// transaction whose import category is not an OBCategoryObject becomes "?", so it fails the
// comparison instead of vanishing from it.
std::vector<std::string> providerIds(const OBLoadTransactionsResult& result) {
    std::vector<std::string> ids;
    for (const auto& transaction : result.obTransactions.value_or(std::vector<std::shared_ptr<OBTransaction>>{})) {
        const auto record = std::dynamic_pointer_cast<OBCategoryObject>(transaction->importCategory());
        ids.push_back(record ? record->transactionId() : "?");
    }
    return ids;
}

// Each row scripts the replies and states the exact calls, ids and two cursors that must follow.
// The pending part is asked for in each row, even when the posted pages were empty, and starts
// without a from id whatever cursor was stored.
TEST(SaltedgeLoadOperationTest, PagesAndCursors) {
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        std::vector<std::string> posted;   // envelopes in order
        std::vector<std::string> pending;
        // Each entry is the call's name and the from id it was sent with, or "-" when it had none.
        std::vector<std::string> calls;
        std::vector<std::string> ids;
        // Stays without a value when no cursor was stored and no posted transaction arrived.
        std::optional<std::string> nextId;
        std::optional<std::string> pendingNextId;
    };
    // The second argument of page is raw JSON, so R"("12")" is a string and a bare "12" is a
    // number, which ends the paging with the second envelope unused. In the second row the stored
    // cursor is 12: the first page brings 12 and 13, the 12 is dropped, the next id 14 brings 14,
    // and so the ids are 13 and 14 and the cursor ends at 14.
    const std::vector<Case> cases = {
        {"first load over two pages",
         std::nullopt,
         {Client::page({"10", "11"}, R"("12")"), Client::page({"12"})},
         {Client::page({"90"}, "", true)},
         {"Transactions/List -", "Transactions/List 12", "Transactions/Pending -"},
         {"10", "11", "12", "90"},
         "12",
         "90"},
        {"the cursor's own transaction is dropped",
         "12",
         {Client::page({"12", "13"}, R"("14")"), Client::page({"14"})},
         {Client::page({})},
         {"Transactions/List 12", "Transactions/List 14", "Transactions/Pending -"},
         {"13", "14"},
         "14",
         std::nullopt},
        {"only the cursor's transaction: the cursor stays",
         "12",
         {Client::page({"12"})},
         {Client::page({"91", "92"}, "", true)},
         {"Transactions/List 12", "Transactions/Pending -"},
         {"91", "92"},
         "12",
         "92"},
        {"a cursor not at the front is kept",
         "12",
         {Client::page({"15"})},
         {Client::page({})},
         {"Transactions/List 12", "Transactions/Pending -"},
         {"15"},
         "15",
         std::nullopt},
        {"a number as next id ends the paging",
         std::nullopt,
         {Client::page({"10", "11"}, "12"), Client::page({"12"})},
         {Client::page({})},
         {"Transactions/List -", "Transactions/Pending -"},
         {"10", "11"},
         "11",
         std::nullopt},
        {"pending pages follow their own next ids",
         std::nullopt,
         {Client::page({})},
         {Client::page({"90"}, R"("91")", true), Client::page({"91"}, "", true)},
         {"Transactions/List -", "Transactions/Pending -", "Transactions/Pending 91"},
         {"90", "91"},
         std::nullopt,
         "91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<Client>();
        // Replies are queued under their call name, so posted and pending pages are scripted
        // independently and each list is used up in its own order.
        for (const auto& envelope : c.posted) client->add("Transactions/List", envelope);
        for (const auto& envelope : c.pending) client->add("Transactions/Pending", envelope);
        const auto outcome = runOperation(client, c.stored);
        EXPECT_EQ(outcome.calls, 1);
        // An assertion, not an expectation, because the lines below dereference the result; the
        // error's text is printed to explain a failed row.
        ASSERT_TRUE(outcome.result) << (outcome.error ? outcome.error->localizedDescription() : "");
        EXPECT_EQ(client->calls(), c.calls);
        EXPECT_EQ(providerIds(*outcome.result), c.ids);
        EXPECT_EQ(outcome.result->balancePrimaryKey, "checking");
        EXPECT_EQ(outcome.result->nextId, c.nextId);
        EXPECT_EQ(outcome.result->pendingNextId, c.pendingNextId);
    }
}

// The good pages before the failing one matter here: their transactions must not surface as a
// partial result.
TEST(SaltedgeLoadOperationTest, AnyFailedPageEndsTheAccountWithItsError) {
    // The relay itself reports success with Status 0, and the error sits inside the Response, so
    // checking the status alone would miss it.
    const std::string providerErrorPage =
        R"({"Status": 0, "Error": null, "Response": {"data": [], "meta": {}, "error": {"class": "ConnectionNotFound", "message": "gone"}}})";
    // Here the relay's own Status is 1 and there is no Response; the test expects this error not
    // to be recognised as an OBPartnersProviderError.
    const std::string relayFailure =
        R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObRequestToProvider/NoActiveConnectionFound", "Message": "no", "Line": 3}})";
    // The transaction has nothing but an id, and the whole page is expected to fail with
    // responseParsingError instead of skipping the entry.
    const std::string unreadable =
        R"({"Status": 0, "Error": null, "Response": {"data": [{"id": "13"}], "meta": {}, "error": null}})";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> script;
        std::optional<OBPartnersProviderError::Case> expected;  // none: not a provider error
    };
    const std::vector<Case> cases = {
        {"Salt Edge's error on the third posted page",
         {{"Transactions/List", Client::page({"10"}, R"("11")")},
          {"Transactions/List", Client::page({"11"}, R"("12")")},
          {"Transactions/List", providerErrorPage}},
         OBPartnersProviderError::Case::connectionNotFound},
        {"the relay's failure on the pending page",
         {{"Transactions/List", Client::page({"10"})}, {"Transactions/Pending", relayFailure}},
         std::nullopt},
        {"a page with a transaction that reads as none",
         {{"Transactions/List", Client::page({"10"}, R"("13")")}, {"Transactions/List", unreadable}},
         OBPartnersProviderError::Case::responseParsingError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<Client>();
        // The script is added in order under each call's name. In the first row two pages succeed,
        // and the third List reply is the one that fails.
        for (const auto& [call, envelope] : c.script) client->add(call, envelope);
        const auto outcome = runOperation(client, std::nullopt);
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_FALSE(outcome.result);
        ASSERT_TRUE(outcome.error);
        const auto known = OBPartnersProviderError::fromError(*outcome.error);
        if (c.expected) {
            ASSERT_TRUE(known) << outcome.error->domain;
            EXPECT_EQ(known->errorCase(), *c.expected);
        } else {
            EXPECT_FALSE(known) << "a relay error is passed on as it is";
        }
    }
}

// Cancels between the request for the second page and its answer, the moment when a page could
// still slip into the result.
TEST(SaltedgeLoadOperationTest, APageArrivingForACancelledOperationIsDropped) {
    auto client = std::make_shared<Client>();
    client->add("Transactions/List", Client::page({"10"}, R"("11")"));
    client->add("Transactions/List", Client::page({"11"}));
    int answers = 0;
    const auto outcome = runOperation(client, std::nullopt, [&answers](fnd::Operation& operation) {
        // The hook runs before each answer, so a count of 2 means that the first page has been
        // taken in and the second has been requested but not delivered.
        if (++answers == 2) operation.cancel();
    });
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.result);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(OBPartnersProviderError::fromError(*outcome.error)->errorCase(),
              OBPartnersProviderError::Case::operationsCancelled);
    // The second request was already sent and is therefore listed; no pending call may follow the
    // cancellation.
    EXPECT_EQ(client->calls(), (std::vector<std::string>{"Transactions/List -", "Transactions/List 11"}));
}

}  // namespace
}  // namespace orv
