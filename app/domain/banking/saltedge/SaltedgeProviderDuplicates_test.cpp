// The direct provider's duplicate operations: against the banking relay (flag transactions,
// page through the flagged ones, unflag them) and against scripted replies (the cursor sent,
// the reply cases, the requests' bodies).

#include <gtest/gtest.h>

#include <future>
#include <set>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Balance.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/core/OBTransactionDataManager.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/SaltedgePartnersProvider.h"
#include "app/domain/banking/saltedge/SaltedgeProvider.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeMeta.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeDuplicateTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetAccountsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetConnectionRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetDuplicateTransactionsRequest.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeIterableState.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/banking/saltedge/loading/testing/ScriptedRelayClient.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/core/model/Transaction.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;
// The connection is saved under this bank code, and balanceOf puts the same code on the account. A
// balance with another code therefore finds no stored connection.
constexpr const char* kDuplicatesBank = "fakebank_three_xf";
constexpr const char* kDuplicatesProfile = "profile-dup";

// What one completion of the page load delivered. An absent ids means the provider handed over no
// list, which the tests keep apart from a list without entries. A null next means there is no
// further page to ask for.
struct DuplicatesPage {
    std::optional<std::vector<std::string>> ids;  // the transactions' provider ids
    std::shared_ptr<OBIterableStateProtocol> next;
    std::optional<fnd::Error> error;
};

// One page through the provider, waited for.
DuplicatesPage duplicatesPage(SaltedgeProvider& provider, const std::shared_ptr<Balance>& balance,
                              const std::shared_ptr<OBIterableStateProtocol>& state) {
    // The promise and the counter are shared with the callback, so a completion that arrives after
    // the wait below has given up still writes to live objects.
    auto promise = std::make_shared<std::promise<DuplicatesPage>>();
    auto calls = std::make_shared<std::atomic<int>>(0);
    provider.loadDuplicateTransactionsForBalance(
        balance, state, [promise, calls](const auto& list, const auto& next, const auto& error) {
            // A second set_value on the same promise would throw, so a repeated completion is
            // counted and reported as a test failure instead. The counter is atomic because the
            // callback may run on another thread.
            if (++*calls > 1) {
                ADD_FAILURE() << "completed twice";
                return;
            }
            DuplicatesPage page{std::nullopt, next, error};
            if (list) {
                page.ids.emplace();
                // An entry without an inner transaction is written as "?", so it shows up in the
                // comparison of ids instead of shortening the page.
                for (const auto& transaction : *list)
                    page.ids->push_back(transaction->transaction()
                                            ? transaction->transaction()->obTransactionId()
                                            : "?");
            }
            promise->set_value(page);
        });
    // The completion may already have run by now. The promise keeps its value until the future
    // asks for it, so taking the future after the call loses nothing.
    auto future = promise->get_future();
    // The limit turns a completion that never comes into a failure instead of a hang. The page
    // returned then has neither ids nor error, so a caller's loop over pages stops on it.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return future.get();
}

// Flags or unflags the ids and waits for the result, where no value means success. The balance
// handed over is null in both directions, so these tests also hold the provider to working from
// the transaction ids alone.
std::optional<fnd::Error> marking(SaltedgeProvider& provider, bool flag,
                                  const std::vector<std::string>& ids) {
    auto promise = std::make_shared<std::promise<std::optional<fnd::Error>>>();
    auto done = [promise](const std::optional<fnd::Error>& error) { promise->set_value(error); };
    if (flag)
        provider.markTransactionAsDuplicateForBalance(nullptr, ids, done);
    else
        provider.unmarkTransactionAsDuplicateForBalance(nullptr, ids, done);
    auto future = promise->get_future();
    // A timeout returns an error and not an empty optional, since an empty one would read as
    // success to the callers.
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer";
        return fnd::Error("test", -1, {});
    }
    return future.get();
}

// Builds a balance bound to an online account. The bank code leads to the stored connection and
// the identifier names the account at the provider, so both have to match what the test stored or
// received.
std::shared_ptr<Balance> balanceOf(const std::string& code, const std::string& identifier) {
    auto balance = Balance::create();
    balance->setPrimaryKey("dup-" + identifier);
    OBAccountValues values;
    values.identifier = identifier;
    values.name = "Account " + identifier;
    values.type = "checking";
    values.bankName = code;
    values.bankCode = code;
    values.source = 1;
    balance->setOnlineAccount(banking::OBAccount::accountWithValues(values));
    return balance;
}

// Gives each test fresh user defaults, the registered record factories and a fixed user. The
// defaults hold the stored connection ids, so a leftover from another test could make a lookup
// succeed that ought to fail.
class DuplicatesTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        OBSaltedgeModels::registerRecordFactories();
        session_ = std::make_shared<testing::FixedAccountSession>("dup-user");
    }
    void TearDown() override {
        // The factories are set through static functions and outlive the fixture, so they are
        // taken back here before another test runs in the same process.
        banking::OBBank::setSaltedgeRecordFactory(nullptr);
        OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
        OVUserDefaults::resetStandardUserDefaults();
        SandboxTest::TearDown();
    }

    // The direct provider over `client`, with the bank's connection id stored for the profile.
    std::shared_ptr<SaltedgeProvider> provider(std::shared_ptr<OVAPIClientProtocol> client,
                                               const std::optional<std::string>& connectionId) {
        // The login store and the cache below share these defaults and the "Saltedge" name, which
        // is how the provider comes to see the id saved here.
        auto logins = std::make_shared<OBLoginsDataManagerV2>(
            OVUserDefaults::standardUserDefaults(), "Saltedge");
        // Without an id nothing is saved, which sets up the case of a missing connection. The id
        // is filed by bank, profile and user, so the session and the cache given to the provider
        // must use the same profile and user.
        if (connectionId)
            logins->saveConnectionId(connectionId, kDuplicatesBank, kDuplicatesProfile,
                                     session_->userId().value_or(""));
        // The loading environment carries the client, so the provider's requests end up at the
        // scripted replies.
        auto made = OBSaltedgeBaseProvider::create<SaltedgeProvider>(
            session_, nullptr, std::make_shared<OBTransactionDataManager>(),
            OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1}, logins, nullptr,
            nullptr, OBSaltedgeLoadingEnvironment{std::move(client), {}});
        // The cache is attached after creation and has to be in place before the first call that
        // looks up a connection.
        made->setLoginsCache(std::make_shared<OBLoginsCache>(logins, session_, kDuplicatesProfile));
        return made;
    }

    std::shared_ptr<testing::FixedAccountSession> session_;
};

// Runs the same paging loop over each scripted reply and checks three things: the pages delivered,
// the error if there is one, and the exact list of requests sent.
TEST_F(DuplicatesTest, PagesFollowTheCursorAndEachReplyCaseCompletesOnce) {
    // The relay writes its cursor as text.
    std::string posted = testing::ScriptedRelayClient::page({"11", "12"}, "13");
    // The scripted page writes the cursor as a bare number, so it is put in quotes here. If the
    // helper's spelling changed, find would return npos and replace would throw, so the test could
    // not go on with an unquoted cursor.
    posted.replace(posted.find("\"next_id\": 13"), std::string_view("\"next_id\": 13").size(),
                   "\"next_id\": \"13\"");
    const std::string last = testing::ScriptedRelayClient::page({"13"});
    // An error of -1 expects success and -2 accepts whatever error comes. Other values must equal
    // the code exactly, and pages is compared only for rows that expect success.
    struct Row {
        const char* name;
        std::vector<std::string> replies;
        std::vector<std::vector<std::string>> pages;  // ids of each page, until no next state
        int64_t error;                                // -1: none
    };
    // A reply whose Response is null counts as one empty page, not as an error. An error object
    // inside a successful reply, or a transaction that can't be read, fails the whole page.
    const std::vector<Row> rows = {
        {"two pages", {posted, last}, {{"11", "12"}, {"13"}}, -1},
        {"no list body", {R"({"Status": 0, "Error": null, "Response": null})"}, {{}}, -1},
        {"a Salt Edge error in the body",
         {R"({"Status": 0, "Error": null, "Response": {"data": [], "meta": {}, "error": {"class": "ConnectionNotFound", "message": "x"}}})"},
         {},
         int64_t(Case::connectionNotFound)},
        {"an unreadable transaction",
         {R"({"Status": 0, "Error": null, "Response": {"data": [{"id": 5}], "meta": {}, "error": null}})"},
         {},
         int64_t(Case::responseParsingError)},
        {"a failed reply",
         {R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObRequestToProvider/NoActiveConnectionFound", "Message": "m", "Line": 1}})"},
         {},
         -2},
        {"no transport", {testing::ScriptedRelayClient::kTransportFailure}, {}, -1004},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own client, so the recorded calls belong to that row alone.
        auto client = std::make_shared<testing::ScriptedRelayClient>();
        for (const auto& reply : row.replies)
            client->add("Transactions/Duplicated", reply);
        auto direct = provider(client, "c-1");
        const auto balance = balanceOf(kDuplicatesBank, "a-1");
        std::shared_ptr<OBIterableStateProtocol> state;
        std::vector<std::vector<std::string>> pages;
        std::vector<std::string> cursors;
        // For the first row, call 0 starts without a state and gets 11 and 12 with a next state,
        // and call 1 gets 13 and no next state, which ends the loop. The bound of 4 stops a
        // provider that keeps returning a next state.
        for (int call = 0; call < 4; ++call) {
            const DuplicatesPage page = duplicatesPage(*direct, balance, state);
            if (page.error) {
                if (row.error != -2) {  // -2: the reply's own error, whatever its code
                    EXPECT_EQ(page.error->code, row.error);
                }
                // A failed page brings neither a list nor a state to go on from, so a caller can't
                // mistake it for a partial result.
                EXPECT_FALSE(page.ids);
                EXPECT_FALSE(page.next);
                break;
            }
            // Reaching this point means a page arrived, so a row that expects an error fails here.
            EXPECT_EQ(row.error, -1);
            ASSERT_TRUE(page.ids);
            pages.push_back(*page.ids);
            if (!page.next)
                break;
            state = page.next;
        }
        if (row.error == -1) {
            EXPECT_EQ(pages, row.pages);
        }
        // The first page is asked without a cursor, the next from the returned one.
        std::vector<std::string> expected{"Transactions/Duplicated -"};
        // Only the row with two pages sends a second request, and its cursor 13 comes from the
        // first reply. The "-" above marks a call without a cursor. Comparing the whole list also
        // catches repeated or extra requests.
        if (row.pages.size() == 2)
            expected.push_back("Transactions/Duplicated 13");
        EXPECT_EQ(client->calls(), expected);
    }
}

// Covers the ways in which the bank's connection or the account can't be determined. They all end
// in the same connectionNotFound error, and the lookup has to fail before the transport is
// touched.
TEST_F(DuplicatesTest, WithoutAStoredConnectionOrAccountIdentifierNothingIsSent) {
    struct Row {
        const char* name;
        std::optional<std::string> stored;
        std::shared_ptr<Balance> balance;
    };
    // This balance exists but has no online account, so it offers neither a bank code nor an
    // account identifier.
    auto unbound = Balance::create();
    // In the second row a connection is stored, but for kDuplicatesBank, while the balance belongs
    // to a different bank. It shows that a connection of one bank is not used for another.
    const std::vector<Row> rows = {
        {"no stored connection", std::nullopt, balanceOf(kDuplicatesBank, "a-1")},
        {"another bank", "c-1", balanceOf("fakebank_oauth_xf", "a-1")},
        {"no online account", "c-1", unbound},
        {"no balance", "c-1", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto client = std::make_shared<testing::ScriptedRelayClient>();
        auto direct = provider(client, row.stored);
        const DuplicatesPage page = duplicatesPage(*direct, row.balance, nullptr);
        ASSERT_TRUE(page.error);
        EXPECT_EQ(page.error->code, int64_t(Case::connectionNotFound));
        // No reply is scripted for this client, and the empty call list proves that the error came
        // from the provider itself and not from a failed request.
        EXPECT_TRUE(client->calls().empty());
    }
}

// Checks first the requests on their own, without a provider, and then how the provider turns
// replies into success or an error for both directions.
TEST_F(DuplicatesTest, MarkingRequestsAndReplies) {
    // Bodies: the ids unchanged, an empty list as an empty list; neither names an account.
    for (const auto& ids : {std::vector<std::string>{"7", "8"}, std::vector<std::string>{}}) {
        const OVOBAPISaltedgeDuplicateTransactionsRequest flag(ids);
        const OVOBAPISaltedgeUnduplicateTransactionsRequest unflag(ids);
        // Both requests are checked through their common base, so the same expectations hold for
        // flagging and unflagging. They differ only in the request name checked after the loop.
        for (const OVOBAPISaltedgeRequest* request :
             {static_cast<const OVOBAPISaltedgeRequest*>(&flag),
              static_cast<const OVOBAPISaltedgeRequest*>(&unflag)}) {
            const auto body = request->parameters();
            EXPECT_EQ(body.at("Provider").string() ? *body.at("Provider").string() : "",
                      "Saltedge");
            const auto& parameters = *body.at("Parameters").dictionary();
            // Exactly one parameter is allowed, so an account or connection id added to the body
            // would fail here. The size checks are assertions because the lines after them read by
            // key and by index.
            ASSERT_EQ(parameters.size(), 1u);
            const auto& sent = *parameters.at("transaction_ids").array();
            ASSERT_EQ(sent.size(), ids.size());
            for (size_t i = 0; i < ids.size(); ++i)
                EXPECT_EQ(*sent[i].string(), ids[i]);
            EXPECT_EQ(request->resourcePath(), "/ob/request-to-provider/a");
        }
        EXPECT_EQ(flag.apiRequest(), "Transaction/Duplicate");
        EXPECT_EQ(unflag.apiRequest(), "Transaction/Unduplicate");
    }
    const OVOBAPISaltedgeGetDuplicateTransactionsRequest first("Saltedge", "c", "a");
    EXPECT_EQ(first.apiRequest(), "Transactions/Duplicated");
    // Without a cursor the key is left out altogether, instead of being sent with a null value.
    EXPECT_FALSE(first.apiParameters()->contains("from_id"));

    // A code of -1 expects success, -2 accepts any error, and zero or more must match exactly. The
    // message is compared only where a row gives one.
    struct Row {
        const char* name;
        std::string reply;
        int64_t code;  // -1: success
        std::optional<std::string> message;
    };
    // The last row has a failing Status but no error object to report. The provider then supplies
    // its own `unknown` error with a fixed message, so the failure does not pass as a success.
    const std::vector<Row> rows = {
        {"success", R"({"Status": 0, "Error": null, "Response": {"data": []}})", -1, std::nullopt},
        {"a relay error",
         R"({"Status": 1, "Response": null, "Error": {"ErrorType": "ObBase/ProviderError", "Message": "m", "Line": 1, "ProviderError": {"class": "TransactionNotFound", "message": "no"}}})",
         -2, std::nullopt},
        {"a failure without an error object", R"({"Status": 3, "Response": null, "Error": null})",
         int64_t(Case::unknown), "Duplicate marking failed"},
    };
    for (const auto& row : rows) {
        for (const bool flag : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (flag ? " flag" : " unflag"));
            auto client = std::make_shared<testing::ScriptedRelayClient>();
            client->add("", row.reply);
            const auto error = marking(*provider(client, "c-1"), flag, {"1"});
            if (row.code == -1) {
                EXPECT_FALSE(error);
            } else {
                ASSERT_TRUE(error);
                // Zero has to be included, because Case::unknown has the code 0 and the last row
                // expects it.
                if (row.code >= 0) {
                    EXPECT_EQ(error->code, row.code);
                }
                if (row.message) {
                    // An `unknown` error shows its message as the description, so the fixed text
                    // arrives here unchanged.
                    EXPECT_EQ(error->localizedDescription(), *row.message);
                }
            }
            // One request goes out for each marking, under the name that belongs to the direction,
            // with "-" for the missing cursor.
            EXPECT_EQ(client->calls(),
                      std::vector<std::string>{flag ? "Transaction/Duplicate -"
                                                    : "Transaction/Unduplicate -"});
        }
    }
    // The partners provider reports that it can't mark duplicates. It is created here with null
    // collaborators, so the answer must not depend on a session, logins or a client.
    EXPECT_FALSE(OBSaltedgeBaseProvider::create<SaltedgePartnersProvider>(
                     nullptr, nullptr, nullptr,
                     OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 2}, nullptr,
                     nullptr, nullptr, OBSaltedgeLoadingEnvironment{})
                     ->isMarkTransactionAsDuplicateSupported());
}

// Runs against a relay started by the base fixture, once for each store named at the end of the
// file.
class DuplicatesOnRelayTest : public testing::RelayTest {};

// Goes through a whole cycle: connect to the test bank, read its accounts, check that nothing is
// flagged, flag all posted transactions, page through them, and unflag one.
TEST_P(DuplicatesOnRelayTest, FlaggedTransactionsArePagedThroughAndUnflagged) {
    testing::useCloudServicesOf(*server_);
    // DuplicatesTest's setup does not apply to this fixture, so the factories and defaults are
    // prepared here and put back at the end of the test.
    OBSaltedgeModels::registerRecordFactories();
    OVUserDefaults::resetStandardUserDefaults();
    // The store's name is part of the user's name, so the two runs use different users.
    const auto user = testing::cloudTestUser(*server_, "dup-" + GetParam());
    const std::string connectionId = testing::connectThroughPage(
        *server_, *user.client, std::make_shared<testing::NewConnectionSession>(kDuplicatesBank));
    ASSERT_FALSE(connectionId.empty());
    // Accounts and transactions are read only after the connection has left its in-progress state,
    // so it is asked for again up to ten times.
    for (int call = 0; call < 10; ++call) {
        const auto shown =
            std::dynamic_pointer_cast<OVOBAPISaltedgeGetConnectionResponse>(testing::sendToRelay(
                *user.client,
                std::make_shared<OVOBAPISaltedgeGetConnectionRequest>("Saltedge", connectionId)));
        ASSERT_TRUE(shown && shown->connection());
        if (!shown->connection()->inProgress)
            break;
    }
    const auto accounts = std::dynamic_pointer_cast<OVOBAPISaltedgeGetAccountsResponse>(
        testing::sendToRelay(*user.client, std::make_shared<OVOBAPISaltedgeGetAccountsRequest>(
                                               "Saltedge", connectionId)));
    ASSERT_TRUE(accounts && accounts->accountsListResponse());
    const std::string accountId = accounts->accountsListResponse()->accountsList.front()->id();

    // The session must carry the relay's user id, because the connection is saved under that id
    // and looked up by it.
    auto session = std::make_shared<testing::FixedAccountSession>(user.userId);
    auto logins =
        std::make_shared<OBLoginsDataManagerV2>(OVUserDefaults::standardUserDefaults(), "Saltedge");
    logins->saveConnectionId(connectionId, kDuplicatesBank, kDuplicatesProfile, user.userId);
    auto direct = OBSaltedgeBaseProvider::create<SaltedgeProvider>(
        session, nullptr, std::make_shared<OBTransactionDataManager>(),
        OBSaltedgeHelper{OBSaltedgeHelper::defaultSupportedLocales(), 1}, logins, nullptr, nullptr,
        OBSaltedgeLoadingEnvironment{user.client, {}});
    direct->setLoginsCache(std::make_shared<OBLoginsCache>(logins, session, kDuplicatesProfile));
    const auto balance = balanceOf(kDuplicatesBank, accountId);

    // Gathers the flagged ids over all pages in the order received. Each run begins with a null
    // state and so from the first page, which lets it be repeated after every change.
    auto everyPage = [&] {
        std::vector<std::string> all;
        std::shared_ptr<OBIterableStateProtocol> state;
        for (int call = 0; call < 20; ++call) {
            const DuplicatesPage page = duplicatesPage(*direct, balance, state);
            // The text after << is evaluated only when the expectation fails, so the error is
            // dereferenced only when there is one.
            EXPECT_FALSE(page.error) << page.error->localizedDescription();
            // An error or a timeout leaves ids absent. What was gathered so far is returned, and
            // the comparison at the caller then shows the gap.
            if (!page.ids)
                break;
            all.insert(all.end(), page.ids->begin(), page.ids->end());
            if (!page.next)
                break;
            state = page.next;
        }
        return all;
    };
    // With nothing flagged yet the list has to be empty, so the ids found later can only come from
    // the marking below.
    EXPECT_TRUE(everyPage().empty());
    // The account's posted transactions: flag more than a page of them (the bank's page is 5).
    std::vector<std::string> ids;
    std::optional<std::string> cursor;
    for (int call = 0; call < 20; ++call) {
        const auto posted =
            std::dynamic_pointer_cast<OVOBAPISaltedgeGetTransactionsResponse>(testing::sendToRelay(
                *user.client, std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>(
                                  "Saltedge", connectionId, accountId, cursor)));
        ASSERT_TRUE(posted && posted->transactionsListProviderResponse());
        const auto& body = *posted->transactionsListProviderResponse();
        for (const auto& transaction : body.transactionsList)
            ids.push_back(transaction->id());
        // A reply without meta has no cursor either and ends the loop like a last page does.
        cursor = body.meta ? body.meta->nextId : std::nullopt;
        if (!cursor)
            break;
    }
    // With five to a page, six ids are the fewest that need a second page. A smaller account would
    // leave the cursor untested.
    ASSERT_GT(ids.size(), 5u);
    ASSERT_FALSE(marking(*direct, true, ids));
    // The comparison covers order as well as content: the flagged transactions come back in the
    // order in which the posted ones were listed.
    EXPECT_EQ(everyPage(), ids);
    // An unknown id changes nothing and fails.
    EXPECT_TRUE(marking(*direct, false, {ids.front(), "999999999"}));
    // The first id in that request was valid, yet it is still flagged. A request with one unknown
    // id is refused as a whole and not applied in part.
    EXPECT_EQ(everyPage(), ids);
    ASSERT_FALSE(marking(*direct, false, {ids.front()}));
    // Only the first id was unflagged, so the list starts at the second one and keeps its order.
    EXPECT_EQ(everyPage(), std::vector<std::string>(ids.begin() + 1, ids.end()));
    OVUserDefaults::resetStandardUserDefaults();
    banking::OBBank::setSaltedgeRecordFactory(nullptr);
    OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);
}

// The values are both the store to run on and, through GetParam, part of the user's name.
INSTANTIATE_TEST_SUITE_P(Stores, DuplicatesOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
