/*
 * Checks the Salt Edge calls from both ends: the envelope the requests send and the object a reply
 * makes of a JSON text. Replies are made through the request's own responseClass() and fed with
 * initWithJSON, so a request tied to the wrong reply class fails as well. The reply tests keep two
 * levels of failure apart: an error of the relay, beside "Response", and an error of the provider
 * inside the page. The logging test runs bodies through the white lists of the replies and looks
 * for texts that must or must not remain.
 */
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBankListRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBanksListFileUrlRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetBankRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"

namespace orv {
namespace {

using Dict = fnd::Value::Dictionary;

// Makes the reply from the request's factory, parses the text and feeds it the document. The
// result is null only when the factory made another class; a text that is no JSON is reported and
// then passed on as a null document, so callers still get a reply.
template <typename Reply>
std::shared_ptr<Reply> replyOf(const OVAPIRequestProtocol& request, const std::string& text) {
    auto reply = std::dynamic_pointer_cast<Reply>(request.responseClass()());
    EXPECT_TRUE(reply) << "not the request's reply class";
    // EXPECT_TRUE lets the function go on, so the null has to be caught here before the reply is
    // used. ASSERT_TRUE can't stand in, since it returns without a value and this function returns
    // one.
    if (!reply) {
        return nullptr;
    }
    auto json = OVJSON::jsonWithJSONString(text);
    EXPECT_TRUE(json.ok()) << text;
    reply->initWithJSON(json.ok() ? json.value() : nullptr);
    return reply;
}

TEST(SaltedgeRequestsTest, EveryRequestSendsItsEnvelope) {
    struct EnvelopeCase {
        std::shared_ptr<OVOBAPISaltedgeRequest> request;
        const char* path;
        const char* apiRequest;
        std::optional<Dict> parameters;
    };
    // 1614641400 is 2021-03-01 23:30 UTC. At that moment a clock one hour ahead of UTC already
    // shows 2 March, yet the case below expects "2021-03-01".
    auto pageAfter = std::make_shared<OVOBAPISaltedgeBankListRequest>("Saltedge", fnd::Date(1614641400.0));
    pageAfter->setNextId("600");
    // Both bank list rows carry include_fake_providers and per_page; from_id and from_date show up
    // only in the row whose request was given them. The same holds for the from_id of the
    // transaction calls: three arguments leave it out, a fourth adds it.
    const std::vector<EnvelopeCase> cases = {
        {std::make_shared<OVOBAPISaltedgeBanksListFileUrlRequest>("SaltedgePartners"),
         "/ob/request-to-provider", "Providers/ListFile", std::nullopt},
        {std::make_shared<OVOBAPISaltedgeGetBankRequest>("Saltedge", "fakebank_three_xf"),
         "/ob/request-to-provider/a", "Providers/Show", Dict{{"provider_code", "fakebank_three_xf"}}},
        {std::make_shared<OVOBAPISaltedgeBankListRequest>("Saltedge", std::nullopt),
         "/ob/request-to-provider", "Providers/List",
         Dict{{"include_fake_providers", false}, {"per_page", 500}}},
        {pageAfter, "/ob/request-to-provider", "Providers/List",
         Dict{{"include_fake_providers", false}, {"per_page", 500}, {"from_id", "600"}, {"from_date", "2021-03-01"}}},
        {std::make_shared<OVOBAPISaltedgeGetAccountsRequest>("SaltedgePartners", "1042"),
         "/ob/request-to-provider/a", "Accounts/List", Dict{{"connection_id", "1042"}}},
        {std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", "1042"),
         "/ob/request-to-provider/a", "Connection/Show", Dict{{"connection_id", "1042"}}},
        {std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>("Saltedge", "1042", "3001"),
         "/ob/request-to-provider/a", "Transactions/List", Dict{{"connection_id", "1042"}, {"account_id", "3001"}}},
        {std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>("Saltedge", "1042", "3001", "5010"),
         "/ob/request-to-provider/a", "Transactions/List",
         Dict{{"connection_id", "1042"}, {"account_id", "3001"}, {"from_id", "5010"}}},
        {std::make_shared<OVOBAPISaltedgeGetPendingTransactionsRequest>("Saltedge", "1042", "3001", "5010"),
         "/ob/request-to-provider/a", "Transactions/Pending",
         Dict{{"connection_id", "1042"}, {"account_id", "3001"}, {"from_id", "5010"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apiRequest);
        EXPECT_EQ(c.request->method(), "POST");
        EXPECT_EQ(c.request->resourcePath(), c.path);
        Dict expected{{"Provider", c.request->providerType()}, {"APIRequest", c.apiRequest}};
        if (c.parameters) {
            expected["Parameters"] = *c.parameters;
        }
        EXPECT_EQ(c.request->parameters(), expected);
    }
}

TEST(SaltedgeRequestsTest, TheFileAddressIsReadOnlyFromATextThatIsAnAddress) {
    const OVOBAPISaltedgeBanksListFileUrlRequest request("Saltedge");
    struct AddressCase {
        const char* reply;
        std::optional<std::string> fileUrl;
        bool failed;
    };
    // A FileURL that is a number, no address or missing gives no address, but the reply does not
    // count as failed: isFailed() is true only in the row with Status 1. Callers therefore have to
    // check fileUrl() even after a reply that succeeded.
    const std::vector<AddressCase> cases = {
        {R"({"Status":0,"Response":{"FileURL":"https://127.0.0.1:4443/ob/files/abc"},"Error":null})",
         "https://127.0.0.1:4443/ob/files/abc", false},
        {R"({"Status":0,"Response":{"FileURL":7},"Error":null})", std::nullopt, false},
        {R"({"Status":0,"Response":{"FileURL":"not an address"},"Error":null})", std::nullopt, false},
        {R"({"Status":0,"Response":{},"Error":null})", std::nullopt, false},
        {R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/CustomerNotFound","Message":"m"}})",
         std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto reply = replyOf<OVOBAPISaltedgeBanksListFileUrlResponse>(request, c.reply);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->fileUrl(), c.fileUrl);
        EXPECT_EQ(reply->isFailed(), c.failed);
    }
    auto transport = std::make_shared<OVOBAPISaltedgeBanksListFileUrlResponse>();
    transport->initWithError(fnd::Error("NSURLErrorDomain", -1004));
    EXPECT_FALSE(transport->fileUrl());
}

TEST(SaltedgeRequestsTest, OneBankIsReadFromItsData) {
    const OVOBAPISaltedgeGetBankRequest request("Saltedge", "fakebank_three_xf");
    const auto shown = replyOf<OVOBAPISaltedgeGetBankResponse>(
        request, R"({"Status":0,"Error":null,"Response":{"data":{"code":"fakebank_three_xf","status":"disabled",)"
                 R"("automatic_fetch":false,"customer_notified_on_sign_in":false,"interactive":true,"refresh_timeout":60}}})");
    ASSERT_TRUE(shown && shown->saltedgeBank());
    EXPECT_EQ(shown->saltedgeBank()->status(), "disabled");
    EXPECT_TRUE(shown->saltedgeBank()->interactive());
    // This bank lacks customer_notified_on_sign_in, interactive and refresh_timeout. Such a record
    // gives no bank at all rather than one filled up with default values.
    const auto incomplete = replyOf<OVOBAPISaltedgeGetBankResponse>(
        request, R"({"Status":0,"Error":null,"Response":{"data":{"code":"x","automatic_fetch":false}}})");
    EXPECT_FALSE(incomplete->saltedgeBank());
    // The provider's own error sits one level deeper, in "ProviderError" inside the relay's
    // "Error". Its class is what tells a missing bank from other failures, since the relay's
    // ErrorType just says ObBase/ProviderError.
    const auto notFound = replyOf<OVOBAPISaltedgeGetBankResponse>(
        request, R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/ProviderError","Message":"m",)"
                 R"("ProviderError":{"class":"ProviderNotFound","message":"no"}}})");
    EXPECT_FALSE(notFound->saltedgeBank());
    ASSERT_TRUE(notFound->providerError());
    EXPECT_EQ(notFound->providerError()->errorClass, "ProviderNotFound");
}

constexpr const char* kConnectionData =
    R"({"id":"1042","customer_id":"1001","provider_id":"101","provider_code":"fakebank_three_xf",)"
    R"("provider_name":"Fake Three Accounts Bank","country_code":"XF","status":"active","daily_refresh":false,)"
    R"("store_credentials":true,"last_attempt":{"id":"77","last_stage":{"name":"fetch_accounts"}}})";

TEST(SaltedgeRequestsTest, TheConnectionReplyBuildsTheRelayRecordFromData) {
    const OVOBAPISaltedgeGetConnectionRequest request("Saltedge", "1042");
    const auto reply = replyOf<OVOBAPISaltedgeGetConnectionResponse>(
        request, std::string(R"({"Status":0,"Error":null,"Response":{"data":)") + kConnectionData + "}}");
    ASSERT_TRUE(reply && reply->connection());
    const auto& connection = *reply->connection();
    EXPECT_EQ(connection.identifier, "1042");
    EXPECT_EQ(connection.providerCode, "fakebank_three_xf");
    EXPECT_EQ(connection.providerName, "Fake Three Accounts Bank");
    EXPECT_EQ(connection.status, "active");
    // No key of the text says so: the reply derives the flag itself, here true although the status
    // is "active".
    EXPECT_TRUE(connection.inProgress);
    // The record holds the connection through a more general pointer, so the cast is needed to
    // reach Salt Edge fields such as the last attempt.
    const auto saltedge = std::dynamic_pointer_cast<OVSaltedgeConnection>(connection.saltedgeConnection);
    ASSERT_TRUE(saltedge);
    EXPECT_EQ(saltedge->lastAttempt()->lastStage()->name(), "fetch_accounts");

    // Data that is a text, data with nothing but an id, a missing "data" and a relay error all end
    // the same way, with a null connection. The second row shows that no partly filled record
    // comes out.
    for (const char* text : {R"({"Status":0,"Error":null,"Response":{"data":"1042"}})",
                             R"({"Status":0,"Error":null,"Response":{"data":{"id":"1042"}}})",
                             R"({"Status":0,"Error":null,"Response":{}})",
                             R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObRequestToProvider/NoActiveConnectionFound","Message":"m"}})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(replyOf<OVOBAPISaltedgeGetConnectionResponse>(request, text)->connection());
    }
}

// One complete transaction, used as a building block inside the list brackets of the tests below.
// Its description, amount, category and currency are also the texts that the log test expects to
// be gone.
constexpr const char* kTransactionObject =
    R"({"id":"5001","account_id":"3001","duplicated":false,"mode":"normal","status":"posted","made_on":"2020-05-18",)"
    R"("amount":-9.99,"currency_code":"EUR","description":"Corner Shop","category":"groceries",)"
    R"("created_at":"2020-05-18T10:00:00Z","updated_at":"2020-05-18T10:00:00Z","extra":{}})";

TEST(SaltedgeRequestsTest, TransactionPagesReadTheirListCursorAndErrors) {
    const OVOBAPISaltedgeGetTransactionsRequest request("Saltedge", "1042", "3001");
    const auto page = replyOf<OVOBAPISaltedgeGetTransactionsResponse>(
        request, std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + kTransactionObject + "," +
                     kTransactionObject + R"(],"meta":{"next_id":"5003","next_page":"/x"},"error":null}})");
    ASSERT_TRUE(page && page->transactionsListProviderResponse());
    const auto& body = *page->transactionsListProviderResponse();
    // Both elements carry the id 5001, and both become records: the reading does not drop
    // duplicates.
    EXPECT_EQ(body.transactionsList.size(), 2u);
    EXPECT_FALSE(body.isUnreadable);
    ASSERT_TRUE(body.meta);
    EXPECT_EQ(body.meta->nextId, "5003");

    // hasBody says whether the reply makes a page object at all; the fields after it count only
    // when it does. An unreadable page and an empty one both list nothing, so isUnreadable is what
    // tells them apart.
    struct PageCase {
        const char* name;
        std::string reply;
        bool hasBody;
        size_t count;
        bool unreadable;
        bool hasError;
    };
    // One bad element empties the whole list: with 5001 readable and 5002 lacking its keys, the
    // page holds 0 records and is marked unreadable. An error inside the page also leaves 0
    // records, but without that mark, and data that is no list counts as empty. A relay error or a
    // missing "Response" gives no page object.
    const std::vector<PageCase> cases = {
        {"an error inside the page",
         std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + kTransactionObject +
             R"(],"meta":{},"error":{"class":"AccountNotFound","message":"m"}}})",
         true, 0, false, true},
        {"an empty last page", R"({"Status":0,"Error":null,"Response":{"data":[],"meta":{},"error":null}})", true, 0, false, false},
        {"data that is no list", R"({"Status":0,"Error":null,"Response":{"data":{},"meta":{}}})", true, 0, false, false},
        {"a transaction that makes no record",
         std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + kTransactionObject +
             R"(,{"id":"5002"}],"meta":{}}})",
         true, 0, true, false},
        {"an element that is no object",
         std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + kTransactionObject + R"(,7],"meta":{}}})",
         true, 0, true, false},
        {"a relay error", R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/CustomerNotFound","Message":"m"}})",
         false, 0, false, false},
        {"no Response object", R"({"Status":0,"Error":null})", false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = replyOf<OVOBAPISaltedgeGetTransactionsResponse>(request, c.reply);
        ASSERT_TRUE(reply);
        const auto& listed = reply->transactionsListProviderResponse();
        ASSERT_EQ(listed != nullptr, c.hasBody);
        if (!listed) {
            continue;
        }
        EXPECT_EQ(listed->transactionsList.size(), c.count);
        EXPECT_EQ(listed->isUnreadable, c.unreadable);
        EXPECT_EQ(listed->error != nullptr, c.hasError);
    }
}

TEST(SaltedgeRequestsTest, AccountPagesAreReadEvenBesideAnError) {
    const OVOBAPISaltedgeGetAccountsRequest request("Saltedge", "1042");
    const char* account = R"({"id":"3001","connection_id":"1042","name":"Checking","nature":"checking","balance":12.5,"currency_code":"EUR"})";
    // Unlike a transactions page, an accounts page with an error beside its data keeps the
    // accounts: one record and the error come out together. A caller can't take a filled list as
    // proof that the provider reported nothing.
    const auto withError = replyOf<OVOBAPISaltedgeGetAccountsResponse>(
        request, std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + account +
                     R"(],"meta":{},"error":{"class":"ConnectionNotFound","message":"m"}}})");
    ASSERT_TRUE(withError && withError->accountsListResponse());
    EXPECT_EQ(withError->accountsListResponse()->accountsList.size(), 1u);
    EXPECT_TRUE(withError->accountsListResponse()->error);
    // The second account lacks connection_id and balance, and the first, though readable, is
    // dropped with it.
    const auto unreadable = replyOf<OVOBAPISaltedgeGetAccountsResponse>(
        request, std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + account +
                     R"(,{"id":"3002","name":"Savings","nature":"savings","currency_code":"EUR"}]}})");
    EXPECT_TRUE(unreadable->accountsListResponse()->isUnreadable);
    EXPECT_TRUE(unreadable->accountsListResponse()->accountsList.empty());
    const auto failed = replyOf<OVOBAPISaltedgeGetAccountsResponse>(
        request, R"({"Status":1,"Response":null,"Error":{"ErrorType":"ObBase/CustomerNotFound","Message":"m"}})");
    EXPECT_FALSE(failed->accountsListResponse());
}

TEST(SaltedgeRequestsTest, LogLinesKeepOnlyTheWhiteListedKeys) {
    const OVAPILoggingFilter filter;
    // The text is the content of "Response" without the envelope, which is the level the white
    // list's keys are matched from.
    auto body = OVJSON::jsonWithJSONString(
        std::string(R"({"data":[)") + kTransactionObject + R"(],"meta":{"next_id":"5002","next_page":"/p"},"error":null})");
    ASSERT_TRUE(body.ok());
    const auto transactions = std::make_shared<OVOBAPISaltedgeGetTransactionsResponse>();
    ASSERT_TRUE(transactions->isLoggingByWhiteList());
    const auto kept = filter.filteredLogInfo(fnd::Value(body.value()->jsonObject()), transactions->loggingWhiteList());
    ASSERT_TRUE(kept);
    const std::string text = kept->description();
    for (const char* shown : {"5001", "3001", "posted", "2020-05-18", "5002"}) {
        EXPECT_NE(text.find(shown), std::string::npos) << shown;
    }
    for (const char* hidden : {"Corner Shop", "9.99", "groceries", "EUR"}) {
        EXPECT_EQ(text.find(hidden), std::string::npos) << hidden;
    }

    // The white list reaches into "extra": the status and the posted count remain, while
    // account_name and iban beside them go. "posted" is a key in this text, not a value, so
    // finding it shows that transactions_count was entered.
    auto accountsBody = OVJSON::jsonWithJSONString(
        R"({"data":[{"id":"3001","name":"Checking","balance":12.5,"nature":"card","extra":{"account_name":"Mine",)"
        R"("transactions_count":{"posted":12,"pending":2},"status":"active","iban":"XF00"}}],"meta":{"next_id":null}})");
    ASSERT_TRUE(accountsBody.ok());
    const auto accounts = std::make_shared<OVOBAPISaltedgeGetAccountsResponse>();
    ASSERT_TRUE(accounts->isLoggingByWhiteList());
    const auto keptAccounts =
        filter.filteredLogInfo(fnd::Value(accountsBody.value()->jsonObject()), accounts->loggingWhiteList());
    ASSERT_TRUE(keptAccounts);
    const std::string accountsText = keptAccounts->description();
    for (const char* shown : {"3001", "card", "posted", "active"}) {
        EXPECT_NE(accountsText.find(shown), std::string::npos) << shown;
    }
    for (const char* hidden : {"Checking", "12.5", "Mine", "XF00"}) {
        EXPECT_EQ(accountsText.find(hidden), std::string::npos) << hidden;
    }
    // The bank list reply turns logging off altogether, so no white list has to cover it.
    EXPECT_FALSE(std::make_shared<OVOBAPISaltedgeBankListResponse>()->isLoggingAllowed());
}

TEST(SaltedgeRequestsTest, BankListPagesAreReadOnlyWithoutAnError) {
    const OVOBAPISaltedgeBankListRequest request("Saltedge", std::nullopt);
    const char* bank = R"({"code":"b","automatic_fetch":false,"customer_notified_on_sign_in":false,"interactive":false,"refresh_timeout":60})";
    const auto page = replyOf<OVOBAPISaltedgeBankListResponse>(
        request, std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + bank + R"(],"meta":{}}})");
    ASSERT_TRUE(page && page->banksListResponse());
    EXPECT_EQ(page->banksListResponse()->banksList.size(), 1u);
    // The same readable bank gives one record without an error and none with one, so this page
    // behaves like transactions and not like accounts.
    const auto withError = replyOf<OVOBAPISaltedgeBankListResponse>(
        request, std::string(R"({"Status":0,"Error":null,"Response":{"data":[)") + bank +
                     R"(],"error":{"class":"X","message":"m"}}})");
    EXPECT_TRUE(withError->banksListResponse()->banksList.empty());
}

}  // namespace
}  // namespace orv
