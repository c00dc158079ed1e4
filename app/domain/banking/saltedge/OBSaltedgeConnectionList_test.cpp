/*
 * Runs a hand-written connection list through OVOnlineBankingAPIGetConnectionsResponse and checks
 * which connections stay listed and which count as in progress. The registered factories build the
 * Salt Edge record nested in each "Connection".
 */
#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/providers/OVOnlineBankingAPIGetConnectionsRequest.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"
#include "app/domain/sync/cloud/api/OVAPIOnlineBankingConnection.h"

namespace orv {
namespace {

// The relay's "/ob/connections" reply with its Salt Edge records made by the registered maker.
TEST(SaltedgeConnectionListTest, AConnectionWhoseRecordDoesNotReadIsLeftOut) {
    OBSaltedgeModels::registerRecordFactories();
    const std::string connection =
        R"({"id":"%ID%","customer_id":"1001","provider_id":"101","provider_code":"fakebank_three_xf",)"
        R"("provider_name":"Fake Three Accounts Bank","country_code":"XF","status":"active",)"
        R"("daily_refresh":false,"store_credentials":true%ATTEMPT%})";
    // Each call fills a fresh copy of the template; 4 and 9 are the lengths of the two
    // placeholders and must change with them.
    const auto record = [&](const std::string& id, const std::string& attempt) {
        std::string text = connection;
        text.replace(text.find("%ID%"), 4, id);
        text.replace(text.find("%ATTEMPT%"), 9, attempt);
        return text;
    };
    const std::string reply =
        R"({"Status":0,"Error":null,"Response":{"Connections":[)"
        R"({"Id":"1","ProviderCode":"fakebank_three_xf","ProviderName":"Fake","Status":"active","Connection":)" +
        record("1", R"(,"last_attempt":{"id":"7"})") +
        R"(},{"Id":"2","ProviderCode":"fakebank_three_xf","ProviderName":"Fake","Status":"active","Connection":{"id":"2"}},)"
        R"({"Id":"3","ProviderCode":"fakebank_three_xf","ProviderName":"Fake","Status":"active"},)"
        R"({"Id":"4","ProviderCode":"fakebank_three_xf","ProviderName":"Fake","Status":"inactive","Connection":)" +
        record("4", R"(,"last_attempt":{"id":"8","fail_at":"2020-05-20T10:25:02Z"})") + "}]}}";
    OVOnlineBankingAPIGetConnectionsResponse response;
    response.initWithJSON(OVJSON::jsonWithJSONString(reply).value());
    // The factories are static and outlive the test, so they are cleared before the first ASSERT,
    // which could return early and leave them set.
    banking::OBBank::setSaltedgeRecordFactory(nullptr);
    OVAPIOnlineBankingConnection::setSaltedgeConnectionFactory(nullptr);

    ASSERT_TRUE(response.connections());
    std::vector<std::string> ids;
    for (const auto& listed : *response.connections()) ids.push_back(listed->identifier.value_or(""));
    // A record that is present but holds only an id removes connection 2, while connection 3, with
    // no record at all, stays listed.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "3", "4"}));
    const auto& first = *response.connections()->at(0);
    EXPECT_TRUE(first.inProgress);
    EXPECT_EQ(std::dynamic_pointer_cast<OVSaltedgeConnection>(first.saltedgeConnection)->id(), "1");
    EXPECT_FALSE(response.connections()->at(1)->saltedgeConnection);
    // Position 2 holds connection 4, since 2 was left out; its attempt carries a fail_at, the
    // first one's does not.
    EXPECT_FALSE(response.connections()->at(2)->inProgress);
}

}  // namespace
}  // namespace orv
