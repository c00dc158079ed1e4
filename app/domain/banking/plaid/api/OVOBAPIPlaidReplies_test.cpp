/*
 * Feeds JSON text to the Plaid reply classes and checks what their getters give back. The helpers
 * build the relay's envelope as text, replyFrom parses it and hands it to a new reply, and the
 * tests then read that reply. They pin down three behaviours: token and connection replies give
 * nothing when the status is a failure, account and webhook replies are read even then, and
 * transaction pages are taken whole or not at all. Values of the wrong JSON type count as missing
 * and are not converted.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidFireWebhookRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidGetConnectionsRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidAccessRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidGetItemIdRequest.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {
namespace {

// Uses EXPECT and not ASSERT because a fatal assertion can't be used in a function that returns a
// value. Text that doesn't parse therefore marks the test as failed, passes a null pointer to
// initWithJSON and still returns a reply.
template <typename Reply>
std::shared_ptr<Reply> replyFrom(const std::string& text) {
    auto reply = std::make_shared<Reply>();
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    reply->initWithJSON(json.ok() ? json.value() : nullptr);
    return reply;
}

// The argument is pasted in as it stands, so it must be valid JSON itself: "{}" gives
// {"Status":0,"Error":null,"Response":{}}.
std::string succeeded(const std::string& response) {
    return R"({"Status":0,"Error":null,"Response":)" + response + "}";
}

// The relay's failure of a Plaid error, as server/banking/plaid answers it.
std::string plaidFailure(const std::string& errorCode) {
    // The code is written twice, in "Response" and in "ProviderError" under "Error". The accounts
    // test looks at it through providerError(), the sync test through responseJSON(), so both
    // places must carry it.
    return R"({"Status":1,"Response":{"error_type":"ITEM_ERROR","error_code":")" + errorCode +
           R"(","error_message":"m","display_message":null,"request_id":"r"},)"
           R"("Error":{"ErrorType":"ObBase/ProviderError","Message":"m","Line":1,)"
           R"("ProviderError":{"error_type":"ITEM_ERROR","error_code":")" + errorCode + R"("}}})";
}

// Shared by the list and sync page tests. The sync test expects the id "t1" back, so a change to
// it must be made there too.
constexpr const char* kPlaidTransactionElement =
    R"({"transaction_id":"t1","account_id":"a1","date":"2024-03-05","amount":12.5,"name":"Shop"})";

TEST(OVOBAPIPlaidRepliesTest, LinkTokenRepliesReadTheTokenOrTheRelaysRefusal) {
    const auto token = replyFrom<OVOnlineBankingAPIPlaidAccessResponse>(
        succeeded(R"({"link_token":"link-sandbox-ab","expiration":"2024-03-05T10:00:00Z"})"));
    EXPECT_EQ(token->linkToken(), "link-sandbox-ab");
    EXPECT_FALSE(token->errorMessage());

    // The envelope reports success here, so the refusal shows only in the shape of "link_token":
    // an object with a message where a text was expected.
    const auto refused = replyFrom<OVOnlineBankingAPIPlaidAccessResponse>(
        succeeded(R"({"link_token":{"errorMessage":"redirect_uri is not registered"}})"));
    EXPECT_FALSE(refused->linkToken());
    EXPECT_EQ(refused->errorMessage(), "redirect_uri is not registered");

    // A message that is the number 4 is not turned into text, which leaves a successful reply with
    // neither a token nor a message. Callers have to expect that third outcome.
    const auto bare = replyFrom<OVOnlineBankingAPIPlaidAccessResponse>(succeeded(R"({"link_token":{"errorMessage":4}})"));
    EXPECT_FALSE(bare->linkToken());
    EXPECT_FALSE(bare->errorMessage());

    // The token is present and well formed, but with status 1 it must not be handed out.
    const auto failed = replyFrom<OVOnlineBankingAPIPlaidAccessResponse>(
        R"({"Status":1,"Response":{"link_token":"link-x"},"Error":{"ErrorType":"ObBase/NotAuthorized","Message":"m"}})");
    EXPECT_TRUE(failed->isFailed());
    EXPECT_FALSE(failed->linkToken());

    const auto item = replyFrom<OVOnlineBankingAPIPlaidGetItemIdResponse>(succeeded(R"({"item_id":"item-7"})"));
    EXPECT_EQ(item->itemId(), "item-7");
    // The number 7 must not become the text "7".
    EXPECT_FALSE(replyFrom<OVOnlineBankingAPIPlaidGetItemIdResponse>(succeeded(R"({"item_id":7})"))->itemId());
}

// The token reply is logged by its white list, which leaves the token out.
TEST(OVOBAPIPlaidRepliesTest, TheLinkTokenNeverReachesTheReplysLogForm) {
    const auto reply = replyFrom<OVOnlineBankingAPIPlaidAccessResponse>(
        succeeded(R"({"link_token":"link-sandbox-secret","expiration":"2024-03-05T10:00:00Z"})"));
    ASSERT_TRUE(reply->isLoggingByWhiteList());
    const auto logged = OVAPILoggingFilter().filteredLogInfo(fnd::Value(reply->responseJSON()->jsonObject()),
                                                             reply->loggingWhiteList());
    ASSERT_TRUE(logged);
    EXPECT_EQ(logged->description().find("link-sandbox-secret"), std::string::npos) << logged->description();
    // Guards the check above: an empty log form would also lack the token, so this shows that a
    // listed key still gets through.
    EXPECT_NE(logged->description().find("expiration"), std::string::npos);
}

TEST(OVOBAPIPlaidRepliesTest, AccountsRepliesReadWhateverTheStatus) {
    // The middle account has no "name" and is dropped, so three elements give a list of two and
    // "a3" moves from index 2 to index 1. Positions in the list therefore don't match positions in
    // the JSON.
    const auto listed = replyFrom<OVOBAPIPlaidAccountsListResponse>(succeeded(
        R"({"accounts":[{"account_id":"a1","name":"Checking","type":"depository"},{"account_id":"a2","type":"credit"},)"
        R"({"account_id":"a3","name":"Card","type":"credit"}],"item":{"item_id":"i","institution_id":"ins_1"}})"));
    ASSERT_TRUE(listed->accountsList());
    ASSERT_EQ(listed->accountsList()->size(), 2u);
    EXPECT_EQ((*listed->accountsList())[1]->accountId(), "a3");
    EXPECT_EQ(listed->institutionId(), "ins_1");
    EXPECT_FALSE(listed->providerError());

    // An array holding a number is not an array of objects, so the list is absent and not empty.
    // The institution is then withheld too, although its text is there.
    const auto noArray = replyFrom<OVOBAPIPlaidAccountsListResponse>(
        succeeded(R"({"accounts":[1],"item":{"institution_id":"ins_1"}})"));
    EXPECT_FALSE(noArray->accountsList());
    EXPECT_FALSE(noArray->institutionId());

    const auto login = replyFrom<OVOBAPIPlaidAccountsListResponse>(plaidFailure("ITEM_LOGIN_REQUIRED"));
    EXPECT_TRUE(login->isFailed());
    ASSERT_TRUE(login->providerError());
    EXPECT_EQ(login->providerError()->errorCode, "ITEM_LOGIN_REQUIRED");
    EXPECT_EQ(login->providerError()->type, "ITEM_ERROR");
    EXPECT_FALSE(login->accountsList());

    // One field of the wrong type is enough to lose the whole provider error: "error_type" is a
    // proper text, but the numeric "error_code" leaves providerError() absent while the reply
    // still counts as failed.
    const auto numeric = replyFrom<OVOBAPIPlaidAccountsListResponse>(
        R"({"Status":1,"Error":{"ErrorType":"ObBase/ProviderError","ProviderError":{"error_type":"X","error_code":3}}})");
    EXPECT_TRUE(numeric->isFailed());
    EXPECT_FALSE(numeric->providerError());
}

TEST(OVOBAPIPlaidRepliesTest, AnAccountWithoutItsTextsIsLeftOutWithAnErrorLine) {
    // Has to exist before the reply is read, because the error line is written while the accounts
    // are being parsed.
    testing::LogCapture log;
    const auto reply = replyFrom<OVOBAPIPlaidAccountsListResponse>(
        succeeded(R"({"accounts":[{"account_id":"a1","name":"N","type":"depository"},{"account_id":"a2","name":"N"}]})"));
    ASSERT_TRUE(reply->accountsList());
    EXPECT_EQ(reply->accountsList()->size(), 1u);
    // The index in the message is the element's zero-based place in the JSON array, so the second
    // account, which has no "type", is reported as 1.
    EXPECT_NE(log.flagOf("Account at index 1"), 0u);
    EXPECT_EQ(log.flagOf("Account at index 1"), kLogFlagError);
}

TEST(OVOBAPIPlaidRepliesTest, ListPagesAreAllOrNothing) {
    const std::string element = kPlaidTransactionElement;
    struct Case {
        std::string response;
        bool complete;
        size_t transactions;
        int64_t total;
        bool accounts;
    };
    // A total of 5 with one transaction is complete, since the total is not compared with the
    // page. Missing "accounts" does no harm, but a total that is missing, a text or a boolean
    // empties the page. So does a single bad element beside a good one: no id, an unreadable date,
    // or a plain number. The last case shows why isComplete is needed: an empty page with total 0
    // is a valid answer, and its list and total look just like those of an unreadable page.
    const Case cases[] = {
        {R"({"transactions":[)" + element + R"(],"total_transactions":5,"accounts":[]})", true, 1, 5, true},
        {R"({"transactions":[)" + element + R"(],"total_transactions":5})", true, 1, 5, false},
        {R"({"transactions":[)" + element + R"(],"accounts":[]})", false, 0, 0, false},
        {R"({"transactions":[)" + element + R"(],"total_transactions":"5","accounts":[]})", false, 0, 0, false},
        {R"({"transactions":[)" + element + R"(],"total_transactions":true})", false, 0, 0, false},
        {R"({"transactions":[)" + element + R"(,{"account_id":"a1"}],"total_transactions":2,"accounts":[]})", false, 0,
         0, false},
        {R"({"transactions":[)" + element + R"(,{"transaction_id":"t2","date":"5 March"}],"total_transactions":2})",
         false, 0, 0, false},
        {R"({"transactions":[)" + element + R"(,3],"total_transactions":2})", false, 0, 0, false},
        {R"({"transactions":[],"total_transactions":0})", true, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        const auto reply = replyFrom<OVOBAPIPlaidTransactionsListResponse>(succeeded(c.response));
        EXPECT_EQ(reply->isComplete(), c.complete);
        EXPECT_EQ(reply->transactionsList().size(), c.transactions);
        EXPECT_EQ(reply->totalTransactions(), c.total);
        // Compares presence and not size, because an empty "accounts" array gives a list with no
        // elements while a missing key gives no list.
        EXPECT_EQ(reply->accountsList().has_value(), c.accounts);
    }
}

TEST(OVOBAPIPlaidRepliesTest, SyncPagesAreAllOrNothing) {
    const std::string element = kPlaidTransactionElement;
    const std::string removed = R"({"account_id":"a1","transaction_id":"t0"})";
    // Left without its outer braces so that each case can add its own cursor and flag before
    // closing the object.
    const std::string whole = R"("added":[)" + element + R"(],"modified":[],"removed":[)" + removed + "]";
    struct Case {
        std::string response;
        bool complete;
    };
    // Only the first case has all five keys with the right types. The others lack "has_more", give
    // the cursor as a number or the flag as a text, lack "modified", add a transaction without an
    // id, or remove one dated in month 13. The good removed element has no date at all, so a date
    // may be missing there but not malformed.
    const Case cases[] = {
        {"{" + whole + R"(,"next_cursor":"c1","has_more":true})", true},
        {"{" + whole + R"(,"next_cursor":"c1"})", false},
        {"{" + whole + R"(,"next_cursor":7,"has_more":true})", false},
        {"{" + whole + R"(,"next_cursor":"c1","has_more":"true"})", false},
        {R"({"added":[],"removed":[],"next_cursor":"c1","has_more":false})", false},
        {R"({"added":[{"name":"no id"}],"modified":[],"removed":[],"next_cursor":"c1","has_more":false})", false},
        {R"({"added":[],"modified":[],"removed":[{"transaction_id":"t","date":"2024-13-01"}],"next_cursor":"c","has_more":false})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.response);
        const auto reply = replyFrom<OVOBAPIPlaidTransactionsSyncResponse>(succeeded(c.response));
        EXPECT_EQ(reply->isComplete(), c.complete);
        // Nothing of an unreadable page may show. A cursor kept from it would let a caller move on
        // past changes it never received.
        if (!c.complete) {
            EXPECT_TRUE(reply->addedTransactions().empty());
            EXPECT_TRUE(reply->removedTransactions().empty());
            EXPECT_EQ(reply->nextCursor(), "");
            EXPECT_FALSE(reply->hasMore());
            continue;
        }
        ASSERT_EQ(reply->addedTransactions().size(), 1u);
        EXPECT_EQ(reply->addedTransactions()[0]->transactionId(), "t1");
        ASSERT_EQ(reply->removedTransactions().size(), 1u);
        EXPECT_EQ(reply->removedTransactions()[0]->transactionId(), "t0");
        EXPECT_EQ(reply->nextCursor(), "c1");
        EXPECT_TRUE(reply->hasMore());
    }
    // The failed reply keeps its body, so a caller can still tell this error code from others.
    const auto mutation = replyFrom<OVOBAPIPlaidTransactionsSyncResponse>(
        plaidFailure("TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION"));
    EXPECT_TRUE(mutation->isFailed());
    EXPECT_EQ(mutation->responseJSON()->stringForKey("error_code"), "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION");
}

TEST(OVOBAPIPlaidRepliesTest, ConnectionsFromItems) {
    // The five items cover how the status is derived: a null error gives "active", and an error
    // with both type and code gives the code. An error with only a type (i3) or only a code (i4)
    // gives "inactive". The element without "item" still makes a connection, one without
    // identifier or status, so the size is 5 and users of the list must check those fields.
    const auto reply = replyFrom<OVOBAPIPlaidGetConnectionsResponse>(succeeded(
        R"({"Items":[{"item":{"item_id":"i1","institution_id":"ins_1","webhook":"https://w","error":null}},)"
        R"({"item":{"item_id":"i2","institution_id":"ins_2","error":{"error_type":"ITEM_ERROR","error_code":"ITEM_LOGIN_REQUIRED"}}},)"
        R"({"item":{"item_id":"i3","error":{"error_type":"ITEM_ERROR"}}},)"
        R"({"item":{"item_id":"i4","error":{"error_code":"INTERNAL"}}},{"other":1}]})"));
    ASSERT_TRUE(reply->connections());
    const auto& connections = *reply->connections();
    ASSERT_EQ(connections.size(), 5u);
    EXPECT_EQ(connections[0]->identifier, "i1");
    EXPECT_EQ(connections[0]->providerCode, "ins_1");
    EXPECT_EQ(connections[0]->webhook, "https://w");
    EXPECT_EQ(connections[0]->status, "active");
    EXPECT_EQ(connections[1]->status, "ITEM_LOGIN_REQUIRED");
    EXPECT_EQ(connections[2]->status, "inactive");
    EXPECT_EQ(connections[3]->status, "inactive");
    EXPECT_FALSE(connections[4]->identifier);
    EXPECT_FALSE(connections[4]->status);

    EXPECT_FALSE(replyFrom<OVOBAPIPlaidGetConnectionsResponse>(succeeded("{}"))->connections());
    // Even an "Items" array that is present is ignored when the status is a failure, so an absent
    // list doesn't tell this case from a missing key.
    EXPECT_FALSE(replyFrom<OVOBAPIPlaidGetConnectionsResponse>(
                     R"({"Status":1,"Response":{"Items":[]},"Error":{"ErrorType":"ObBase/PlaidUserNotFound"}})")
                     ->connections());
}

TEST(OVOBAPIPlaidRepliesTest, WebhookFiredIsReadWhateverTheStatus) {
    EXPECT_TRUE(replyFrom<OVOBAPIPlaidFireWebhookResponse>(succeeded(R"({"webhook_fired":true})"))->webhookFired());
    EXPECT_FALSE(replyFrom<OVOBAPIPlaidFireWebhookResponse>(succeeded(R"({"item":{}})"))->webhookFired());
    // The number 1 does not count as true.
    EXPECT_FALSE(replyFrom<OVOBAPIPlaidFireWebhookResponse>(succeeded(R"({"webhook_fired":1})"))->webhookFired());
    // Status and flag are independent: a reply can be failed and still say that the webhook fired,
    // so neither can stand in for the other.
    const auto failed = replyFrom<OVOBAPIPlaidFireWebhookResponse>(
        R"({"Status":1,"Response":{"webhook_fired":true},"Error":{"ErrorType":"X","Message":"m"}})");
    EXPECT_TRUE(failed->isFailed());
    EXPECT_TRUE(failed->webhookFired());
    // With initWithError there is no JSON to read, so the flag must come out false.
    auto transport = std::make_shared<OVOBAPIPlaidFireWebhookResponse>();
    transport->initWithError(fnd::Error("OrvaneErrorDomain", -1004));
    EXPECT_FALSE(transport->webhookFired());
}

}  // namespace
}  // namespace orv
