/*
 * Checks what the Plaid requests send: method, path and full body. The bodies depend on the clock,
 * the time zone, the interface language and a configured redirect address, so the main test fixes
 * all of these before it builds its table of requests. Each body is then turned into JSON text and
 * parsed again for comparison with the expected text. The other tests cover the choice of language
 * and client name, and a request whose offset or cursor moves between two sends.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/plaid/api/OVOBAPIBanksListFileUrlRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidFireWebhookRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidGetConnectionsRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsListRequest.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidAccessRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidDeleteConnectionRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidGetItemIdRequest.h"
#include "app/domain/sync/cloud/api/OVAPIPlaidOnlineBankingConnection.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv {
namespace {

class FixedLanguageServices : public OVTextServices {
public:
    explicit FixedLanguageServices(std::string key) : key_(std::move(key)) {}
    std::string currentLanguageKey() const override { return key_; }

private:
    std::string key_;
};

// The interface language and the configured redirect address for one test.
class PlaidRequestEnvironment {
public:
    // Saves the shared services in the initializer list, before the body replaces them; read any
    // later, previous_ would hold the replacement.
    explicit PlaidRequestEnvironment(const std::string& languageKey) : previous_(OVTextServices::shared()) {
        OVTextServices::setShared(std::make_shared<FixedLanguageServices>(languageKey));
        // Answers only the redirect key and gives an empty text for other settings, so these tests
        // don't depend on a real configuration.
        aws::CloudServices::setSettingsLookup([](const std::string& key) {
            return key == OBPlaidHelper::kRedirectUriKey ? std::string("https://relay.test:8443/connect/plaid/")
                                                         : std::string();
        });
    }
    // Undoes both global changes so that they don't leak into later tests. The language services
    // go back to the saved object, while the settings lookup is set to null and not to whatever
    // was there before. The environment has to outlive the building of the bodies.
    ~PlaidRequestEnvironment() {
        OVTextServices::setShared(previous_);
        aws::CloudServices::setSettingsLookup(nullptr);
    }

private:
    std::shared_ptr<const OVTextServices> previous_;
};

// Goes through text so that the same serialization as OVJSON's is tested, then compares as parsed
// JSON, where key order and spacing don't matter. A body that can't be serialized marks the test
// as failed and becomes JSON null, so parsing still has valid input.
nlohmann::json bodyOf(const OVAPIRequestProtocol& request) {
    const auto text = OVJSON(request.parameters()).jsonStringWithError();
    EXPECT_TRUE(text.ok());
    return nlohmann::json::parse(text.ok() ? text.value() : std::string("null"));
}

// Gives a fragment without braces, so a case can put "item_id" in front of it. The client name is
// worked out from the running bundle because the test program's own name is not fixed here.
std::string linkTokenParameters(const std::string& language) {
    return R"("client_name":")" +
           OBPlaidHelper::clientNameOf(fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName")) +
           R"(","language":")" + language +
           R"(","country_codes":["US","CA"],"products":["transactions"],)"
           R"("redirect_uri":"https://relay.test:8443/connect/plaid/")";
}

TEST(OVOBAPIPlaidRequestsTest, EveryRequestSendsItsExactBody) {
    // 10:00 on 5 March 2024 in a zone five hours behind UTC: the day starts at 05:00:00 UTC.
    const fnd::testing::DateEnvironment dates("America/New_York", "en_US",
                                              fnd::testing::utc(2024, 3, 5, 15));
    // The key is upper case on purpose: the bodies below must carry "fr".
    const PlaidRequestEnvironment environment("FR");
    const OBPlaidHelper helper;
    struct Case {
        std::shared_ptr<OVAPIRequestProtocol> request;
        const char* method;
        const char* path;
        std::string body;
    };
    // The window's end is midnight UTC on 5 March, which is 19:00 on 4 March in New York, yet
    // "2024-03-05" is expected: plaid dates follow UTC, while the balances time follows the local
    // day. Empty values are sent and not dropped, as "account_ids":[] and "cursor":"" show. The
    // bank list call has its own path and no "Parameters", and the GET request states its provider
    // through the same parameters() method.
    const Case cases[] = {
        {std::make_shared<OVOnlineBankingAPIPlaidAccessRequest>(helper), "POST", "/ob/plaid/access",
         R"({"Parameters":{)" + linkTokenParameters("fr") + "}}"},
        {std::make_shared<OVOBAPIPlaidUpdateLinkTokenRequest>("item-1", helper), "POST",
         "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"LinkToken/UpdateMode","Parameters":{"item_id":"item-1",)" + linkTokenParameters("fr") +
             "}}"},
        {std::make_shared<OVOnlineBankingAPIPlaidGetItemIdRequest>("public-sandbox-9", "ins_1"), "POST",
         "/ob/plaid/access/a", R"({"public_token":"public-sandbox-9","institution_id":"ins_1"})"},
        {std::make_shared<OVOBAPIPlaidAccountsListRequest>("item-1", std::vector<std::string>{}), "POST",
         "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"Accounts/List","Parameters":{"item_id":"item-1","account_ids":[]}})"},
        {std::make_shared<OVOBAPIPlaidBalancesListRequest>("item-1", std::vector<std::string>{"a1", "a2"}),
         "POST", "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"Balances/List","Parameters":{"item_id":"item-1","account_ids":["a1","a2"],)"
         R"("min_last_updated_datetime":"2024-03-05T05:00:00Z"}})"},
        {std::make_shared<OVOBAPIPlaidTransactionsListRequest>("item-1", fnd::testing::utc(2024, 1, 31, 23, 59),
                                                               fnd::testing::utc(2024, 3, 5), 200,
                                                               std::vector<std::string>{}),
         "POST", "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"Transactions/List","Parameters":{"item_id":"item-1","start_date":"2024-01-31",)"
         R"("end_date":"2024-03-05","offset":200,"account_ids":[]}})"},
        {std::make_shared<OVOBAPIPlaidTransactionsSyncRequest>("item-1", "", 250), "POST",
         "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"Transactions/Sync","Parameters":{"item_id":"item-1","cursor":"","count":250}})"},
        {std::make_shared<OVOnlineBankingAPIPlaidDeleteConnectionRequest>("item-1"), "POST",
         "/ob/plaid/request-to-provider/a", R"({"APIRequest":"Item/Remove","Parameters":{"item_id":"item-1"}})"},
        {std::make_shared<OVOBAPIPlaidUpdateWebhookRequest>("item-1"), "POST", "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"Webhook/Update","Provider":"Plaid","Parameters":{"item_id":"item-1"}})"},
        {std::make_shared<OVOBAPIPlaidFireWebhookRequest>("item-1", "SYNC_UPDATES_AVAILABLE"), "POST",
         "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"Sandbox/Item/FireWebhook","Provider":"Plaid",)"
         R"("Parameters":{"item_id":"item-1","webhook_code":"SYNC_UPDATES_AVAILABLE","webhook_type":"ITEM"}})"},
        {std::make_shared<OVOBAPIPlaidResetLoginRequest>("item-1"), "POST", "/ob/plaid/request-to-provider/a",
         R"({"APIRequest":"Sandbox/Item/ResetLogin","Parameters":{"item_id":"item-1"}})"},
        {std::make_shared<OVOBAPIBanksListFileUrlRequest>(), "POST", "/ob/plaid/request-to-provider",
         R"({"APIRequest":"Providers/ListFile"})"},
        {std::make_shared<OVOBAPIPlaidGetConnectionsRequest>(), "GET", "/ob/connections", R"({"Provider":"Plaid"})"},
    };
    for (const auto& c : cases) {
        // Names the request in a failure message, since the cases share the same checks.
        SCOPED_TRACE(c.request->className());
        EXPECT_EQ(c.request->method(), c.method);
        EXPECT_EQ(c.request->resourcePath(), c.path);
        EXPECT_EQ(bodyOf(*c.request), nlohmann::json::parse(c.body));
    }
}

TEST(OVOBAPIPlaidRequestsTest, TheLanguageIsALowerCasedSupportedKeyElseEnglish) {
    const OBPlaidHelper helper;
    // Case is folded before the lookup, so "DE" gives "de" and "Nl" gives "nl". Unsupported keys
    // such as "pt" and "zh-Hans", and the empty key, fall back to "en".
    const std::pair<const char*, const char*> cases[] = {
        {"en", "en"}, {"DE", "de"}, {"Nl", "nl"}, {"es", "es"}, {"pt", "en"}, {"zh-Hans", "en"}, {"", "en"},
    };
    for (const auto& [key, sent] : cases) {
        EXPECT_EQ(helper.language(key), sent) << key;
    }
    // A missing bundle name and one that is a number both give the fixed default; only a text is
    // used as it is.
    EXPECT_EQ(OBPlaidHelper::clientNameOf(fnd::Value()), "Orvane");
    EXPECT_EQ(OBPlaidHelper::clientNameOf(fnd::Value(3)), "Orvane");
    EXPECT_EQ(OBPlaidHelper::clientNameOf(fnd::Value("Ledger Pro")), "Ledger Pro");
}

TEST(OVOBAPIPlaidRequestsTest, AMovedOffsetOrCursorChangesTheNextBody) {
    OVOBAPIPlaidTransactionsListRequest list("item-1", fnd::testing::utc(2024, 1, 1), fnd::testing::utc(2024, 1, 2),
                                             0, {});
    EXPECT_EQ(bodyOf(list)["Parameters"]["offset"], 0);
    list.setOffset(100);
    EXPECT_EQ(bodyOf(list)["Parameters"]["offset"], 100);
    // The comparison with 100 would also hold for 100.0, because nlohmann compares numbers by
    // value, so the integer type needs its own check.
    EXPECT_TRUE(bodyOf(list)["Parameters"]["offset"].is_number_integer());

    OVOBAPIPlaidTransactionsSyncRequest sync("item-1", "", 250);
    sync.setCursor("c2");
    EXPECT_EQ(bodyOf(sync)["Parameters"]["cursor"], "c2");
}

}  // namespace
}  // namespace orv
