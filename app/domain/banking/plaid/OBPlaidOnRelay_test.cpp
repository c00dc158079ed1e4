/*
 * Runs the client's Plaid requests against a relay process that is started for each test, once per
 * store. The fixture points the cloud services at that process; a test then makes a user, mostly
 * connects an item, and sends typed requests through send(). Where the spelled-out path is tested,
 * a link token leads to a public token and that to an item id, which the later calls need. Results
 * are checked against what the relay itself holds or recorded, read past the client. Order matters
 * within a test, since a login reset or a removal changes the answers that follow.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/domain/banking/plaid/loading/OBPlaidModels.h"
#include "app/domain/banking/plaid/loading/OBPlaidTransactionsConverter.h"
#include "app/domain/banking/plaid/PlaidBanksLogic.h"
#include "app/domain/banking/plaid/api/OBPlaidLoadFireWebhook.h"
#include "app/domain/banking/plaid/api/OVOBAPIBanksListFileUrlRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidFireWebhookRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidGetConnectionsRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidAccessRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidDeleteConnectionRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidGetItemIdRequest.h"
#include "app/domain/banking/plaid/loading/testing/PlaidRelay.h"
#include "app/domain/banking/providers/OBLoginsDataManagerV2.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/testing/DateTesting.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// The institution the tests connect to. It comes back as the provider code of the connection, as
// the bank code of the search and inside the push message.
constexpr const char* kHarbor = "ins_orv_harbor";

// The sign-in that ties a push device to the identity, as the sync client sends it.
class PlaidDeviceSignIn : public OVAPIRequest {
public:
    PlaidDeviceSignIn(std::string subject, std::string pushToken)
        : subject_(std::move(subject)), pushToken_(std::move(pushToken)) {}
    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/signin"; }
    // Id and name are both derived from the subject, so one subject stands for one device:
    // "plaid-push-user" signs in as "plaid-push-user-phone".
    fnd::Value::Dictionary parameters() const override {
        return {{"CognitoUserId", subject_},
                {"Device", fnd::Value::Dictionary{{"Id", subject_ + "-phone"},
                                                  {"Name", subject_ + "-phone"},
                                                  {"Type", "Linux"},
                                                  {"PushToken", pushToken_}}}};
    }

private:
    std::string subject_;
    std::string pushToken_;
};

// A running orvane-cloud with its Plaid sandbox calls, on the store the parameter names.
class PlaidOnRelayTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::vector<std::string> arguments{"--plaid-sandbox"};
        if (GetParam() == "postgresql") {
            // The skip returns from SetUp and the test body doesn't run, but TearDown still does.
            // It then meets null members, which reset() accepts.
            if (orvc::testing::testPostgresUri().empty()) {
                GTEST_SKIP() << "ORVANE_TEST_POSTGRES_URI is not set: the PostgreSQL cases skip";
            }
            // The store has to exist before the server starts, because its address is one of the
            // start arguments.
            store_ = std::make_unique<orvc::testing::BackendStore>("postgresql");
            ASSERT_TRUE(store_->available());
            arguments.insert(arguments.end(), {"--store", store_->uri()});
        }
        server_ = std::make_unique<fnd::testing::CloudServerProcess>(arguments);
        ASSERT_FALSE(server_->url().empty()) << server_->startError();
        // Has to precede the requests of a test, which would otherwise not be directed at this
        // server.
        testing::useCloudServicesOf(*server_);
        folder_ = std::make_unique<fnd::testing::TemporaryFolder>();
        settings_ = std::make_unique<OVUserDefaults>(OVUserDefaultsFile::initWithFile(folder_->path() / "settings.plist"));
    }
    void TearDown() override {
        // Work still queued on the main loop runs while the server and the settings exist; after
        // the resets below it could touch destroyed objects.
        fnd::RunLoop::main().runUntilIdle();
        // The lookup is static, so one set by a test would otherwise last into the next.
        aws::CloudServices::setSettingsLookup(nullptr);
        // Reverse order of creation: the settings file lies in the folder, and the server works on
        // the store.
        settings_.reset();
        folder_.reset();
        server_.reset();
        store_.reset();
    }

    // Sends the request and narrows the reply to the expected type. No reply or one of another
    // class records a failure and gives null; EXPECT is used because ASSERT can't return from a
    // function with a result. Callers therefore test the pointer before they read from it.
    template <typename Reply>
    std::shared_ptr<Reply> send(const testing::CloudTestUser& user, std::shared_ptr<OVAPIRequestProtocol> request) {
        const auto reply = testing::sendToRelay(*user.client, std::move(request));
        const auto typed = std::dynamic_pointer_cast<Reply>(reply);
        EXPECT_TRUE(typed) << (reply ? reply->className() : "no reply");
        return typed;
    }

    std::string publicToken(const std::string& linkToken, const std::string& institution) {
        return testing::plaidPublicToken(*server_, linkToken, institution);
    }
    std::string connect(const testing::CloudTestUser& user, const std::string& institution) {
        return testing::connectPlaidItem(*server_, user, institution);
    }
    // What the relay itself holds for an item. The tests read its "transactions" and "calls" and
    // compare them with what the client received or sent.
    nlohmann::json itemOracle(const testing::CloudTestUser& user, const std::string& itemId) {
        return testing::plaidItemOracle(*server_, user, itemId);
    }

    std::unique_ptr<orvc::testing::BackendStore> store_;
    std::unique_ptr<fnd::testing::CloudServerProcess> server_;
    std::unique_ptr<fnd::testing::TemporaryFolder> folder_;
    std::unique_ptr<OVUserDefaults> settings_;
};

TEST_P(PlaidOnRelayTest, TheLinkTokenAndTheExchangeAnswerAndNeitherTokenIsLogged) {
    // Capturing starts before the user is made, so the log holds the whole exchange.
    testing::LogCapture log;
    auto user = testing::cloudTestUser(*server_, "plaid-link-user");
    const auto access = send<OVOnlineBankingAPIPlaidAccessResponse>(
        user, std::make_shared<OVOnlineBankingAPIPlaidAccessRequest>(OBPlaidHelper{}));
    ASSERT_TRUE(access);
    ASSERT_TRUE(access->linkToken()) << access->debugDescription() << (access->error() ? access->error()->domain + std::to_string(access->error()->code) + fnd::Value(access->error()->userInfo).description() : "");
    EXPECT_TRUE(access->linkToken()->starts_with("link-sandbox-"));
    // Takes the place of the person who signs in at the bank: the relay's sandbox turns the link
    // token and an institution into a public token.
    const std::string publicTokenText = publicToken(*access->linkToken(), kHarbor);
    ASSERT_FALSE(publicTokenText.empty());
    const auto item = send<OVOnlineBankingAPIPlaidGetItemIdResponse>(
        user, std::make_shared<OVOnlineBankingAPIPlaidGetItemIdRequest>(publicTokenText, kHarbor));
    ASSERT_TRUE(item && item->itemId());

    // A link token for an item that already exists, asked for by item id. It is the third text
    // that must stay out of the log.
    const auto update = send<OVOnlineBankingAPIPlaidAccessResponse>(
        user, std::make_shared<OVOBAPIPlaidUpdateLinkTokenRequest>(*item->itemId(), OBPlaidHelper{}));
    ASSERT_TRUE(update && update->linkToken());

    // A spent public token is refused.
    const auto again = send<OVOnlineBankingAPIPlaidGetItemIdResponse>(
        user, std::make_shared<OVOnlineBankingAPIPlaidGetItemIdRequest>(publicTokenText, kHarbor));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isFailed());
    EXPECT_FALSE(again->itemId());

    const auto messages = log.messages();
    ASSERT_FALSE(messages.empty());
    // Guards the checks for absence: a log that recorded nothing of the exchange would pass them
    // all, so at least one message has to name the request that carried the public token.
    bool sawRequest = false;
    for (const auto& message : messages) {
        sawRequest = sawRequest || message.find("OVOnlineBankingAPIPlaidGetItemIdRequest") != std::string::npos;
        EXPECT_EQ(message.find(*access->linkToken()), std::string::npos) << message;
        EXPECT_EQ(message.find(*update->linkToken()), std::string::npos) << message;
        EXPECT_EQ(message.find(publicTokenText), std::string::npos) << message;
    }
    EXPECT_TRUE(sawRequest);
}

TEST_P(PlaidOnRelayTest, ALinkTokenForAnotherRedirectAddressIsRefusedWithTheRelaysText) {
    auto user = testing::cloudTestUser(*server_, "plaid-redirect-user");
    // Replaces the settings lookup after the user has been made, so only the redirect address of
    // the next request differs from what the relay expects. TearDown removes the lookup again.
    aws::CloudServices::setSettingsLookup([](const std::string& key) {
        return key == OBPlaidHelper::kRedirectUriKey ? std::string("https://elsewhere.test/connect/plaid/")
                                                     : std::string();
    });
    const auto refused = send<OVOnlineBankingAPIPlaidAccessResponse>(
        user, std::make_shared<OVOnlineBankingAPIPlaidAccessRequest>(OBPlaidHelper{}));
    ASSERT_TRUE(refused);
    // The refusal arrives as a regular reply, not as a failed one: a caller that looks only at
    // isFailed() would miss it and has to check for the link token.
    EXPECT_FALSE(refused->isFailed());
    EXPECT_FALSE(refused->linkToken());
    ASSERT_TRUE(refused->errorMessage());
    EXPECT_FALSE(refused->errorMessage()->empty());
}

// Takes one item through its life: accounts, balances, transactions, webhook, login reset,
// removal. The steps build on each other, as the account ids from the first reply feed the later
// requests and the reset makes the same calls fail.
TEST_P(PlaidOnRelayTest, AccountsTransactionsAndConnectionsReadTheRelaysAnswers) {
    auto user = testing::cloudTestUser(*server_, "plaid-day-user");
    const std::string itemId = connect(user, kHarbor);
    ASSERT_FALSE(itemId.empty());

    const auto accounts = send<OVOBAPIPlaidAccountsListResponse>(
        user, std::make_shared<OVOBAPIPlaidAccountsListRequest>(itemId, std::vector<std::string>{}));
    ASSERT_TRUE(accounts && accounts->accountsList());
    // The empty id list in the request sets no limit, so all three accounts of the item come back.
    // The balances call below names one id and gets one account.
    ASSERT_EQ(accounts->accountsList()->size(), 3u);
    EXPECT_EQ(accounts->institutionId(), kHarbor);
    const auto bank = banking::OBBank::bankWithBankCode(std::string(kHarbor), std::string("Harbor"), OBBankHelper::kPlaid);
    std::vector<std::string> ids;
    for (const auto& account : *accounts->accountsList()) {
        ids.push_back(account->accountId());
        const auto online = OBPlaidModels::initWithPlaidAccount(account, bank);
        // Each account type the relay sends must have a conversion; the message names the type
        // that has none.
        ASSERT_TRUE(online) << account->type();
        if (account->type() == "credit") {
            EXPECT_EQ(online->limit(), 5000);
            EXPECT_EQ(online->balanceType(), 1);
        }
        EXPECT_EQ(online->currencyCode(), "USD");
    }
    const auto balances = send<OVOBAPIPlaidAccountsListResponse>(
        user, std::make_shared<OVOBAPIPlaidBalancesListRequest>(itemId, std::vector<std::string>{ids.front()}));
    ASSERT_TRUE(balances && balances->accountsList());
    EXPECT_EQ(balances->accountsList()->size(), 1u);

    // The first sync, page by page with the same request, then the window list.
    auto sync = std::make_shared<OVOBAPIPlaidTransactionsSyncRequest>(itemId, "", 250);
    // Summed over the pages and compared with the relay's own count below, so a page that is lost
    // or sent twice shows up.
    size_t added = 0;
    int pages = 0;
    // The bound of ten pages ends the loop should the relay go on announcing more.
    for (bool more = true; more && pages < 10; ++pages) {
        const auto page = send<OVOBAPIPlaidTransactionsSyncResponse>(user, sync);
        ASSERT_TRUE(page && page->isComplete()) << (page ? page->debugDescription() : "");
        added += page->addedTransactions().size();
        // The converter must not drop entries: each added transaction of the page has to yield a
        // loaded one.
        const auto loaded = OBPlaidTransactionsConverter::convertToOBTransactions(page->addedTransactions(), kHarbor,
                                                                                 std::nullopt, OBTransaction::kActionImport);
        EXPECT_EQ(loaded.size(), page->addedTransactions().size());
        more = page->hasMore();
        // The same request object moves on with the cursor of each page. After the last page it
        // keeps the final cursor, and the sync after the login reset is sent with it.
        sync->setCursor(page->nextCursor());
    }
    const auto oracle = itemOracle(user, itemId);
    EXPECT_EQ(added, oracle["transactions"].size());
    // With fewer than two pages the cursor would never have been used, and the loop would prove
    // nothing about paging.
    EXPECT_GE(pages, 2);

    // The window reaches back 30 * 86400 = 2,592,000 seconds from now. The offset of 0 asks for
    // the first page, and ids names the accounts collected above.
    auto list = std::make_shared<OVOBAPIPlaidTransactionsListRequest>(
        itemId, fnd::Date::now().addingTimeInterval(-30 * 86400.0), fnd::Date::now(), 0, ids);
    const auto firstPage = send<OVOBAPIPlaidTransactionsListResponse>(user, list);
    ASSERT_TRUE(firstPage && firstPage->isComplete());
    EXPECT_GT(firstPage->totalTransactions(), 0);
    EXPECT_TRUE(firstPage->accountsList());
    // The offset counts transactions, not pages: after a first page of 100 the next one starts at
    // offset 100.
    list->setOffset(static_cast<int64_t>(firstPage->transactionsList().size()));
    const auto nextPage = send<OVOBAPIPlaidTransactionsListResponse>(user, list);
    ASSERT_TRUE(nextPage && nextPage->isComplete());
    // Two pages together are expected to hold 200 at most: a total of 130 must arrive in full,
    // while a total of 450 gives 200 here.
    EXPECT_EQ(static_cast<int64_t>(firstPage->transactionsList().size() + nextPage->transactionsList().size()),
              std::min<int64_t>(firstPage->totalTransactions(), 200));

    // The update call is answered with the same reply type as the firing of a webhook, hence the
    // template argument.
    const auto webhook = send<OVOBAPIPlaidFireWebhookResponse>(user, std::make_shared<OVOBAPIPlaidUpdateWebhookRequest>(itemId));
    ASSERT_TRUE(webhook);
    EXPECT_FALSE(webhook->isFailed());
    EXPECT_TRUE(OBPlaidLoadFireWebhook::fireWebhookWithItemId(itemId, WebhookCode::syncUpdatesAvailable, user.client));

    const auto connections = send<OVOBAPIPlaidGetConnectionsResponse>(user, std::make_shared<OVOBAPIPlaidGetConnectionsRequest>());
    ASSERT_TRUE(connections && connections->connections());
    // The user is new and has connected once, so exactly one connection is expected and front() is
    // the item of this test.
    ASSERT_EQ(connections->connections()->size(), 1u);
    EXPECT_EQ(connections->connections()->front()->identifier, itemId);
    EXPECT_EQ(connections->connections()->front()->providerCode, kHarbor);
    EXPECT_EQ(connections->connections()->front()->status, "active");

    // The item's login reset: the accounts reply carries Plaid's error, the connection its code.
    const auto reset = testing::sendToRelay(*user.client, std::make_shared<OVOBAPIPlaidResetLoginRequest>(itemId));
    ASSERT_TRUE(reset);
    EXPECT_FALSE(reset->isFailed());
    const auto locked = send<OVOBAPIPlaidAccountsListResponse>(
        user, std::make_shared<OVOBAPIPlaidAccountsListRequest>(itemId, std::vector<std::string>{}));
    ASSERT_TRUE(locked);
    // The same request that succeeded at the start. After the reset the reply fails, carries the
    // provider's error and has no account list.
    EXPECT_TRUE(locked->isFailed());
    ASSERT_TRUE(locked->providerError());
    EXPECT_EQ(locked->providerError()->errorCode, "ITEM_LOGIN_REQUIRED");
    EXPECT_FALSE(locked->accountsList());
    const auto lockedSync = send<OVOBAPIPlaidTransactionsSyncResponse>(user, sync);
    ASSERT_TRUE(lockedSync);
    // The sync fails as well, and isComplete() is false, so a caller can't take the reply for a
    // page without changes.
    EXPECT_TRUE(lockedSync->isFailed());
    EXPECT_FALSE(lockedSync->isComplete());
    const auto afterReset = send<OVOBAPIPlaidGetConnectionsResponse>(user, std::make_shared<OVOBAPIPlaidGetConnectionsRequest>());
    ASSERT_TRUE(afterReset && afterReset->connections());
    // The connection that read "active" before now carries the error code as its status, so the
    // need for a new login shows without asking for accounts.
    EXPECT_EQ(afterReset->connections()->front()->status, "ITEM_LOGIN_REQUIRED");

    // The relay received the calls in the order sent.
    const auto calls = itemOracle(user, itemId)["calls"];
    std::vector<std::string> received;
    for (const auto& call : calls) received.push_back(call.get<std::string>());
    // Each of these names has to occur among the recorded calls. Position and repeats play no part
    // in the search, and further calls are accepted.
    for (const char* expected : {"Accounts/List", "Balances/List", "Transactions/Sync", "Transactions/List",
                                 "Webhook/Update", "Sandbox/Item/FireWebhook", "Sandbox/Item/ResetLogin"}) {
        EXPECT_NE(std::find(received.begin(), received.end(), expected), received.end()) << expected;
    }

    // Comes last because nothing can be read from the item afterwards.
    const auto removed =
        testing::sendToRelay(*user.client, std::make_shared<OVOnlineBankingAPIPlaidDeleteConnectionRequest>(itemId));
    ASSERT_TRUE(removed);
    EXPECT_FALSE(removed->isFailed());
    const auto gone = send<OVOBAPIPlaidAccountsListResponse>(
        user, std::make_shared<OVOBAPIPlaidAccountsListRequest>(itemId, std::vector<std::string>{}));
    ASSERT_TRUE(gone && gone->providerError());
    // Removal outweighs the earlier reset: the code is no longer ITEM_LOGIN_REQUIRED.
    EXPECT_EQ(gone->providerError()->errorCode, "ITEM_NOT_FOUND");
}

// python3 compares what the relay received with the bodies the calls must send, types included
// (1 is not 1.0, true is not 1, a key missing or extra is a difference); its answer is the first
// difference, or empty when there is none.
constexpr const char* kStrictJsonComparison = R"PY(
import json, sys
def diff(a, b, at):
    if type(a) is not type(b):
        return "%s: %s %r, received %s %r" % (at, type(a).__name__, a, type(b).__name__, b)
    if isinstance(a, dict):
        if sorted(a) != sorted(b):
            return "%s: keys %s, received %s" % (at, sorted(a), sorted(b))
        for key in a:
            found = diff(a[key], b[key], at + "." + key)
            if found:
                return found
        return ""
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: %d elements, received %d" % (at, len(a), len(b))
        for n, (x, y) in enumerate(zip(a, b)):
            found = diff(x, y, "%s[%d]" % (at, n))
            if found:
                return found
        return ""
    return "" if a == b else "%s: %r, received %r" % (at, a, b)
expected = json.load(open(sys.argv[1]))
received = json.load(open(sys.argv[2]))
print(diff(expected, received, "$"))
)PY";

// The local start of today in `zone`, written in UTC, as python3 reckons it.
std::string startOfTodayInUTC(const std::string& zone) {
    // Reckoned outside the program, so the client's own time zone code isn't measured against
    // itself. Midnight is set on the zone's local time and only then converted: a winter day in
    // New York gives 05:00:00Z, a summer day 04:00:00Z. The empty end leaves out the line break,
    // so the text can go straight into the expected body.
    return testing::commandOutput(
        "python3 -c 'import datetime, zoneinfo; z = zoneinfo.ZoneInfo(\"" + zone +
        "\"); d = datetime.datetime.now(z).replace(hour=0, minute=0, second=0, microsecond=0); "
        "print(d.astimezone(datetime.timezone.utc).strftime(\"%Y-%m-%dT%H:%M:%SZ\"), end=\"\")'");
}

// Answers in upper case, while the expected bodies hold "de": the link token requests have to
// carry the key in lower case.
class FixedLanguage : public OVTextServices {
public:
    std::string currentLanguageKey() const override { return "DE"; }
};

// Sends thirteen calls and compares the relay's record of them with bodies written out by hand.
// The replies matter only as far as later calls need their values; the judgement is made at the
// end, element by element, so the expected list must follow the order of sending.
TEST_P(PlaidOnRelayTest, EveryCallReachesTheRelayWithItsExactBody) {
    // A device five hours behind UTC in winter (four in summer), speaking German.
    fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("America/New_York"));
    // Kept because the shared text service is replaced for the whole process, not for this test
    // alone.
    const auto previousTexts = OVTextServices::shared();
    OVTextServices::setShared(std::make_shared<FixedLanguage>());
    // Its destructor also runs when an ASSERT leaves the test early, so neither the time zone nor
    // the language reaches the tests that follow.
    struct Restore {
        std::shared_ptr<const OVTextServices> texts;
        ~Restore() {
            fnd::TimeZone::resetDefaultTimeZone();
            OVTextServices::setShared(texts);
        }
    } restore{previousTexts};

    auto user = testing::cloudTestUser(*server_, "plaid-bodies-user");
    const OBPlaidHelper helper;
    const auto access = send<OVOnlineBankingAPIPlaidAccessResponse>(
        user, std::make_shared<OVOnlineBankingAPIPlaidAccessRequest>(helper));
    ASSERT_TRUE(access && access->linkToken());
    const std::string publicTokenText = publicToken(*access->linkToken(), kHarbor);
    ASSERT_FALSE(publicTokenText.empty());
    const auto item = send<OVOnlineBankingAPIPlaidGetItemIdResponse>(
        user, std::make_shared<OVOnlineBankingAPIPlaidGetItemIdRequest>(publicTokenText, kHarbor));
    ASSERT_TRUE(item && item->itemId());
    const std::string itemId = *item->itemId();
    // Here and in the calls below it is enough that a reply of the right type arrives, because the
    // content of the request is checked in the relay's record.
    ASSERT_TRUE(send<OVOnlineBankingAPIPlaidAccessResponse>(
        user, std::make_shared<OVOBAPIPlaidUpdateLinkTokenRequest>(itemId, helper)));
    const auto accounts = send<OVOBAPIPlaidAccountsListResponse>(
        user, std::make_shared<OVOBAPIPlaidAccountsListRequest>(itemId, std::vector<std::string>{}));
    ASSERT_TRUE(accounts && accounts->accountsList() && !accounts->accountsList()->empty());
    const std::string accountId = accounts->accountsList()->front()->accountId();
    // Read before and again after the balances call, whose body names the start of the device's
    // day. Two equal readings prove that the day didn't turn in between.
    const std::string todayBefore = startOfTodayInUTC("America/New_York");
    ASSERT_TRUE(send<OVOBAPIPlaidAccountsListResponse>(
        user, std::make_shared<OVOBAPIPlaidBalancesListRequest>(itemId, std::vector<std::string>{accountId})));
    const std::string todayAfter = startOfTodayInUTC("America/New_York");
    // Noon in New York on both days: the window is written as the device's local days.
    ASSERT_TRUE(send<OVOBAPIPlaidTransactionsListResponse>(
        user, std::make_shared<OVOBAPIPlaidTransactionsListRequest>(
                  itemId, fnd::testing::utc(2024, 1, 31, 17), fnd::testing::utc(2024, 3, 5, 17), 0,
                  std::vector<std::string>{accountId})));
    // An empty cursor asks for the first sync, as for an item that was never loaded; the expected
    // body must hold it as an empty text, not leave the key out.
    ASSERT_TRUE(send<OVOBAPIPlaidTransactionsSyncResponse>(
        user, std::make_shared<OVOBAPIPlaidTransactionsSyncRequest>(itemId, "", 250)));
    ASSERT_TRUE(send<OVOBAPIPlaidFireWebhookResponse>(user, std::make_shared<OVOBAPIPlaidUpdateWebhookRequest>(itemId)));
    ASSERT_TRUE(testing::sendToRelay(
        *user.client, std::make_shared<OVOBAPIPlaidFireWebhookRequest>(itemId, "SYNC_UPDATES_AVAILABLE")));
    ASSERT_TRUE(testing::sendToRelay(*user.client, std::make_shared<OVOBAPIPlaidResetLoginRequest>(itemId)));
    ASSERT_TRUE(testing::sendToRelay(*user.client, std::make_shared<OVOBAPIBanksListFileUrlRequest>()));
    ASSERT_TRUE(send<OVOBAPIPlaidGetConnectionsResponse>(user, std::make_shared<OVOBAPIPlaidGetConnectionsRequest>()));
    ASSERT_TRUE(testing::sendToRelay(*user.client,
                                     std::make_shared<OVOnlineBankingAPIPlaidDeleteConnectionRequest>(itemId)));

    // Shared by the first link token and the update mode. nlohmann reads braces as an object only
    // if every element is a pair that begins with a text, so {"US", "CA"} becomes an array and the
    // outer list an object. The redirect address is built from the server's URL, as that differs
    // from run to run.
    const nlohmann::json linkParameters = {
        {"client_name",
         OBPlaidHelper::clientNameOf(fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName"))},
        {"language", "de"},
        {"country_codes", {"US", "CA"}},
        {"products", {"transactions"}},
        {"redirect_uri", server_->url() + "/connect/plaid/"}};
    // The form in which the relay reports a received request: method, path, query and body. The
    // query is there even when empty, since a missing key would count as a difference.
    const auto post = [](const std::string& path, nlohmann::json body) {
        return nlohmann::json{{"method", "POST"}, {"path", path}, {"query", ""}, {"body", std::move(body)}};
    };
    // Calls about an item share one path and differ in APIRequest and Parameters. Only some of
    // them carry a Provider, so it is added on demand: a surplus key fails the comparison just as
    // a missing one does.
    const auto itemCall = [&](const std::string& call, nlohmann::json parameters, bool provider = false) {
        nlohmann::json body{{"APIRequest", call}, {"Parameters", std::move(parameters)}};
        if (provider) body["Provider"] = "Plaid";
        return post("/api/ob/plaid/request-to-provider/a", std::move(body));
    };
    // The update mode sends the same parameters plus the item id, so a change to the shared ones
    // needs to be made only once.
    nlohmann::json updateParameters = linkParameters;
    updateParameters["item_id"] = itemId;
    // The relay reports "sha256:" and the hex digest in place of the public token. Computing it
    // from the token proves that the right one arrived, although the record doesn't contain it.
    // python3 prints no line break, which would otherwise end up in the expected text.
    const std::string digest = testing::commandOutput(
        "python3 -c 'import hashlib, sys; print(hashlib.sha256(sys.argv[1].encode()).hexdigest(), end=\"\")' '" +
        publicTokenText + "'");
    // One element per call in the order of sending; a call added above needs its entry at the same
    // position.
    nlohmann::json expected = nlohmann::json::array({
        post("/api/ob/plaid/access", {{"Parameters", linkParameters}}),
        // The public token is kept as its digest only.
        post("/api/ob/plaid/access/a", {{"public_token", "sha256:" + digest}, {"institution_id", kHarbor}}),
        itemCall("LinkToken/UpdateMode", updateParameters),
        itemCall("Accounts/List", {{"item_id", itemId}, {"account_ids", nlohmann::json::array()}}),
        itemCall("Balances/List",
                 {{"item_id", itemId}, {"account_ids", {accountId}}, {"min_last_updated_datetime", todayBefore}}),
        itemCall("Transactions/List", {{"item_id", itemId},
                                       {"start_date", "2024-01-31"},
                                       {"end_date", "2024-03-05"},
                                       {"offset", 0},
                                       {"account_ids", {accountId}}}),
        itemCall("Transactions/Sync", {{"item_id", itemId}, {"cursor", ""}, {"count", 250}}),
        itemCall("Webhook/Update", {{"item_id", itemId}}, true),
        itemCall("Sandbox/Item/FireWebhook",
                 {{"item_id", itemId}, {"webhook_code", "SYNC_UPDATES_AVAILABLE"}, {"webhook_type", "ITEM"}}, true),
        itemCall("Sandbox/Item/ResetLogin", {{"item_id", itemId}}),
        post("/api/ob/plaid/request-to-provider", {{"APIRequest", "Providers/ListFile"}}),
        nlohmann::json{{"method", "GET"}, {"path", "/api/ob/connections"}, {"query", "Provider=Plaid"}, {"body", nullptr}},
        itemCall("Item/Remove", {{"item_id", itemId}}),
    });
    // Index 4, counted from 0, is Balances/List: two access calls, the update mode and
    // Accounts/List come before it. An entry inserted ahead of it has to move this index.
    if (todayAfter != todayBefore) {
        // The day turned in New York between the two readings: the body names one of them.
        expected[4]["body"]["Parameters"]["min_last_updated_datetime"] = todayAfter;
    }

    // The record is asked for by identity, so it holds the calls of this user alone.
    const auto reply = server_->control("POST", "/banking/plaid/requests",
                                        nlohmann::json{{"identity", user.credentials->identityId()}}.dump());
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto received = nlohmann::json::parse(reply.body, nullptr, false);
    ASSERT_TRUE(received.is_object() && received["requests"].is_array()) << reply.body;
    // Searches the whole raw reply, not single fields, so neither token can hide in a place the
    // comparison doesn't expect.
    EXPECT_EQ(reply.body.find(publicTokenText), std::string::npos);
    EXPECT_EQ(reply.body.find(*access->linkToken()), std::string::npos);
    // The temporary stream is closed at the end of its statement, so the file is complete before
    // python3 opens it. The returned path goes into the command line.
    const auto write = [&](const std::string& name, const std::string& text) {
        const auto path = folder_->path() / name;
        std::ofstream(path) << text;
        return path.string();
    };
    const std::string script = write("compare.py", kStrictJsonComparison);
    const std::string expectedFile = write("expected.json", expected.dump());
    const std::string receivedFile = write("received.json", received["requests"].dump());
    const std::string difference =
        testing::commandOutput("python3 '" + script + "' '" + expectedFile + "' '" + receivedFile + "'");
    // With no difference the script prints an empty text and its line break, so "\n" is the sign
    // of success. A script that stops with an error before it prints doesn't give that output and
    // can't pass for equality.
    EXPECT_EQ(difference, "\n") << "expected " << expected.dump(1) << "\nreceived " << received["requests"].dump(1);
}

// The user has a connected item, but the call names another: the failure comes from the unknown
// id, not from a user without connections.
TEST_P(PlaidOnRelayTest, TheFireWebhookToolAnswersFalseAndLogsTheCodesNumberOnFailure) {
    testing::LogCapture log;
    auto user = testing::cloudTestUser(*server_, "plaid-sandbox-user");
    const std::string itemId = connect(user, kHarbor);
    ASSERT_FALSE(itemId.empty());
    // Runs the blocking tool on a worker thread while this one waits in get(), so the log entry
    // exists before it is looked up.
    EXPECT_FALSE(std::async(std::launch::async, [&] {
                     return OBPlaidLoadFireWebhook::fireWebhookWithItemId("item-unknown",
                                                                         WebhookCode::syncUpdatesAvailable, user.client);
                 }).get());
    // The log shows the webhook code as its number, 4, and the entry must carry the error flag.
    EXPECT_EQ(log.flagOf("OBPlaidLoadFireWebhook: itemId: item-unknown, webhookCode: 4, error: "), kLogFlagError);
}

TEST_P(PlaidOnRelayTest, TheInstitutionListLoadsFromTheRelaysZip) {
    auto user = testing::cloudTestUser(*server_, "plaid-banks-user");
    auto logins = std::make_shared<OBLoginsDataManagerV2>(*settings_, "Plaid");
    PlaidBanksLogic banks(logins, user.client, settings_.get());
    // Filled by the callback through references. The get() below waits for loadBanks to return, so
    // both are read only after the worker has finished.
    std::optional<PlaidBanksLogic::BankList> loaded;
    std::optional<fnd::Error> failure;
    std::async(std::launch::async, [&] {
        banks.loadBanks([&](const auto& list, const auto& error) {
            loaded = list;
            failure = error;
        });
    }).get();
    ASSERT_TRUE(loaded) << (failure ? failure->localizedDescription() : "");
    // A lower bound, not an exact count: the list may change, but one that was cut short would
    // fail.
    EXPECT_GT(loaded->size(), 1000u);
    const auto harbor = banks.cachedBank(kHarbor);
    ASSERT_TRUE(harbor);
    EXPECT_EQ(harbor->name(), "Harbor Federal Bank");
    EXPECT_FALSE(harbor->isOAuth());
    // Lower case and an unfinished second word: "harbor fed" has to find "Harbor Federal Bank" and
    // put it first.
    const auto found = banks.searchBanks(std::string("harbor fed"));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front()->bankCode(), kHarbor);
    // Loading must also mark the cache as fresh, or the next use would ask for the list again.
    EXPECT_FALSE(banks.banksCache().needUpdate());
    // The download lay in a folder only this user may enter, and is gone.
    struct stat folder {};
    ASSERT_EQ(::stat(PlaidBanksLogic::downloadFolder().c_str(), &folder), 0);
    // The mask removes the file type bits from st_mode and leaves the permissions; 0700 is read,
    // write and enter for the owner alone.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(PlaidBanksLogic::downloadFolder()));
    // The preference is stored under the profile's id and read back with the same id.
    logins->addPreferredBank(kHarbor, "profile-1");
    EXPECT_EQ(banks.preferredBanks(std::string("profile-1")).size(), 1u);
}

// Follows a webhook to its end: a device registers with the push service, the user signs in with
// its token, the webhook is fired, and the message has to appear on the device's stream.
// Registration and sign-in must precede the firing, because they tell the relay where to push.
TEST_P(PlaidOnRelayTest, AFiredWebhookReachesTheDeviceTheUserSignedInWith) {
    auto user = testing::cloudTestUser(*server_, "plaid-push-user");
    const std::string itemId = connect(user, kHarbor);
    ASSERT_FALSE(itemId.empty());
    // curl has to be told the server's own CA file to accept its certificate. -sS hides the
    // progress display but still reports errors.
    const std::string curl = "curl -sS --cacert '" + server_->caFile() + "' ";
    // The reply holds two values with different uses: the token goes to the relay with the
    // sign-in, the secret opens the stream as its bearer.
    const auto device =
        nlohmann::json::parse(testing::commandOutput(curl + "-X POST '" + server_->url() + "/push/v1/devices'"), nullptr, false);
    ASSERT_TRUE(device.is_object() && device["token"].is_string()) << device.dump();
    // The subject is the name the test user was made with, so the device is tied to the identity
    // that owns the item.
    const auto signedIn = testing::sendToRelay(
        *user.client, std::make_shared<PlaidDeviceSignIn>("plaid-push-user", device["token"].get<std::string>()));
    ASSERT_TRUE(signedIn && !signedIn->isFailed());
    const auto webhook = send<OVOBAPIPlaidFireWebhookResponse>(user, std::make_shared<OVOBAPIPlaidUpdateWebhookRequest>(itemId));
    ASSERT_TRUE(webhook && !webhook->isFailed());
    // Has to listen before the webhook is fired, hence the worker thread. -N passes each piece on
    // without buffering, and --max-time 4 ends a stream that would otherwise stay open.
    auto stream = std::async(std::launch::async, [&] {
        return testing::commandOutput(curl + "-N --max-time 4 -H 'Authorization: Bearer " +
                                      device["secret"].get<std::string>() + "' '" + server_->url() + "/push/v1/stream'");
    });
    // Gives curl time to connect. Of its 4 seconds about 3.3 remain for the message to arrive; a
    // longer pause here needs a longer --max-time.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const bool fired = std::async(std::launch::async, [&] {
                           return OBPlaidLoadFireWebhook::fireWebhookWithItemId(
                               itemId, WebhookCode::syncUpdatesAvailable, user.client);
                       }).get();
    EXPECT_TRUE(fired);
    // Waits until curl reaches its time limit and returns all it received, so the test takes about
    // four seconds even when the message comes at once.
    const std::string pushed = stream.get();
    EXPECT_NE(pushed.find("SYNC_UPDATES_AVAILABLE"), std::string::npos) << pushed;
    // The message must name the institution as well as the code, so the device can tell which bank
    // has news.
    EXPECT_NE(pushed.find(kHarbor), std::string::npos) << pushed;
}

// Runs each test above once per value, which SetUp reads through GetParam(). "sqlite" adds no
// argument and uses the server's default store.
INSTANTIATE_TEST_SUITE_P(Stores, PlaidOnRelayTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
