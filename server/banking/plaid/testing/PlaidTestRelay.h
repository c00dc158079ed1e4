#pragma once

// Test support for the Plaid side: the relay with its sandbox calls, Plaid calls signed as the
// app sends them, the Link pages walked with plain GETs to their "plaidlink://" message, items
// connected through them, and the control endpoint's oracle of an item.

#include <nlohmann/json.hpp>

#include <string>

#include "server/banking/testing/BankingTestRelay.h"
#include "server/common/HtmlReplies.h"

namespace orvc::testing {

class PlaidTestRelay : public BankingTestRelay {
protected:
    PlaidSettings plaidSettings() const override {
        PlaidSettings settings;
        settings.sandbox = sandbox_;
        return settings;
    }

    std::string redirectUri() { return test_.url() + "/connect/plaid/"; }
    nlohmann::json linkParameters() {
        return {{"client_name", "Orvane"},
                {"language", "en"},
                {"country_codes", {"US", "CA"}},
                {"products", {"transactions"}},
                {"redirect_uri", redirectUri()}};
    }
    // A Plaid call on "/ob/plaid/request-to-provider/a" (or the plain form).
    RelayReply plaid(const SyncTestUser* user, const std::string& call,
                     const nlohmann::json& parameters = nullptr, bool one = true) {
        nlohmann::json body = {{"APIRequest", call}};
        if (!parameters.is_null()) body["Parameters"] = parameters;
        return this->call(user, "POST",
                          one ? "/ob/plaid/request-to-provider/a" : "/ob/plaid/request-to-provider", body);
    }
    RelayReply plaid(const SyncTestUser& user, const std::string& call,
                     const nlohmann::json& parameters = nullptr) {
        return plaid(&user, call, parameters);
    }
    std::string linkToken(const SyncTestUser& user) {
        const RelayReply reply = call(&user, "POST", "/ob/plaid/access", {{"Parameters", linkParameters()}});
        EXPECT_TRUE(reply.response()["link_token"].is_string()) << reply.text;
        return reply.response().value("link_token", "");
    }
    std::string pageUrl(const std::string& page, const std::string& token,
                        const std::string& institution = {}) {
        std::vector<std::pair<std::string, std::string>> query = {{"token", token}};
        if (!institution.empty()) query.emplace_back("institution_id", institution);
        return withQuery(test_.url() + "/link/v2/stable/" + page, query);
    }
    // The href of the link with `id` on a page ("" without one).
    static std::string hrefOf(const std::string& body, const std::string& id) {
        const size_t at = body.find("id=\"" + id + "\" href=\"");
        if (at == std::string::npos) return "";
        const size_t start = at + id.size() + 12;
        std::string href = body.substr(start, body.find('"', start) - start);
        for (size_t amp; (amp = href.find("&amp;")) != std::string::npos;) href.replace(amp, 5, "&");
        return href;
    }
    // The "connected" message of a Link session through the pages (OAuth included).
    std::string connectedMessage(const std::string& token, const std::string& institution) {
        const PageReply chosen = page(pageUrl("select", token, institution));
        EXPECT_EQ(chosen.status, 200) << chosen.body;
        if (chosen.body.find("action=\"oauth\"") != std::string::npos) {
            const PageReply oauth = page(pageUrl("oauth", token, institution));
            const PageReply approved = page(hrefOf(oauth.body, "continue"));
            EXPECT_EQ(approved.status, 302) << approved.body;
            const PageReply back =
                page(withQuery(test_.url() + "/link/v2/stable/link.html",
                               {{"token", token}, {"receivedRedirectUri", approved.location}}));
            EXPECT_NE(back.body.find("SUBMIT_CREDENTIALS"), std::string::npos) << back.body;
        }
        const PageReply done = page(pageUrl("done", token, institution));
        EXPECT_EQ(done.status, 302) << done.body;
        return done.location;
    }
    // A public token of the identity for the institution.
    std::string publicToken(const SyncTestUser& user, const std::string& institution) {
        return queryOf(connectedMessage(linkToken(user), institution), "public_token");
    }
    RelayReply exchange(const SyncTestUser* user, const std::string& token, const std::string& institution) {
        return call(user, "POST", "/ob/plaid/access/a", {{"public_token", token}, {"institution_id", institution}});
    }
    // A new item of the identity at the institution.
    std::string connectItem(const SyncTestUser& user, const std::string& institution) {
        const RelayReply made = exchange(&user, publicToken(user, institution), institution);
        EXPECT_TRUE(made.response()["item_id"].is_string()) << made.text;
        return made.response().value("item_id", "");
    }
    // A control call of the Plaid side for the identity.
    nlohmann::json plaidControl(const std::string& path, const SyncTestUser& user, nlohmann::json body = nlohmann::json::object(),
                                int expected = 200) {
        body["identity"] = user.identityId;
        const auto reply = control("POST", "/plaid" + path, body);
        EXPECT_EQ(reply->status, expected) << path << ": " << reply->body;
        return nlohmann::json::parse(reply->body, nullptr, false);
    }
    nlohmann::json oracle(const SyncTestUser& user, const std::string& itemId) {
        return plaidControl("/item", user, {{"item_id", itemId}});
    }
    // Plaid's error code of a failed reply ("" for a success).
    static std::string plaidCode(const RelayReply& reply) {
        if (!reply.body.is_object() || reply.body.value("Status", -1) != 1 || !reply.body.contains("Error") ||
            !reply.body["Error"].is_object() ||
            !reply.body["Error"].contains("ProviderError")) {
            return "";
        }
        return reply.body["Error"]["ProviderError"].value("error_code", "");
    }

    bool sandbox_ = true;
};

}  // namespace orvc::testing
