#pragma once

// Test support: a Plaid item connected through the relay's Link pages as a browser would, and
// the relay's own record of it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidAccessRequest.h"
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidGetItemIdRequest.h"
#include "app/domain/banking/saltedge/loading/testing/SaltedgeRelay.h"
#include "app/domain/sync/cloud/api/testing/CloudApiTesting.h"
#include "platform/foundation/testing/CloudServerProcess.h"

namespace orv::testing {

// Link's pages walked as a browser would, to the "connected" message's public token.
inline std::string plaidPublicToken(const fnd::testing::CloudServerProcess& server, const std::string& linkToken,
                                    const std::string& institution) {
    const std::string base = server.url() + "/link/v2/stable/";
    const std::string query = "?token=" + linkToken + "&institution_id=" + institution;
    const std::string curl = "curl -s --cacert '" + server.caFile() + "' ";
    commandOutput(curl + "-o /dev/null '" + base + "select" + query + "'");
    const std::string location = commandOutput(curl + "-o /dev/null -w '%{redirect_url}' '" + base + "done" + query + "'");
    const size_t at = location.find("public_token=");
    EXPECT_NE(at, std::string::npos) << location;
    if (at == std::string::npos) return "";
    return location.substr(at + 13, location.find('&', at) - at - 13);
}

// A new item at the institution through the program's own requests; empty when it failed.
inline std::string connectPlaidItem(const fnd::testing::CloudServerProcess& server, const CloudTestUser& user,
                                    const std::string& institution) {
    const auto reply = sendToRelay(*user.client, std::make_shared<OVOnlineBankingAPIPlaidAccessRequest>(OBPlaidHelper{}));
    const auto access = std::dynamic_pointer_cast<OVOnlineBankingAPIPlaidAccessResponse>(reply);
    if (!access || !access->linkToken()) {
        ADD_FAILURE() << "no link token: "
                      << (reply && reply->error() ? reply->error()->localizedDescription() : std::string("(no error)"));
        return "";
    }
    const auto item = std::dynamic_pointer_cast<OVOnlineBankingAPIPlaidGetItemIdResponse>(sendToRelay(
        *user.client, std::make_shared<OVOnlineBankingAPIPlaidGetItemIdRequest>(
                          plaidPublicToken(server, *access->linkToken(), institution), institution)));
    EXPECT_TRUE(item && item->itemId());
    return item && item->itemId() ? *item->itemId() : "";
}

// A control call on the user's item: the relay's answer as JSON (null when it failed).
inline nlohmann::json plaidControl(const fnd::testing::CloudServerProcess& server, const CloudTestUser& user,
                                   const std::string& itemId, const std::string& call, nlohmann::json body = {}) {
    if (!body.is_object()) body = nlohmann::json::object();
    body["identity"] = user.credentials->identityId();
    body["item_id"] = itemId;
    const auto reply = server.control("POST", "/banking/plaid/" + call, body.dump());
    EXPECT_EQ(reply.status, 200) << call << ": " << reply.body;
    return nlohmann::json::parse(reply.body, nullptr, false);
}

// The relay's own record of the item (its oracle): calls received, live transactions.
inline nlohmann::json plaidItemOracle(const fnd::testing::CloudServerProcess& server, const CloudTestUser& user,
                                      const std::string& itemId) {
    return plaidControl(server, user, itemId, "item");
}

}  // namespace orv::testing
