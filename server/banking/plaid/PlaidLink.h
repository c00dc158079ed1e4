#pragma once

// The Link pages of the relay, plain GET forms and redirects without scripts, led by the link
// token (which names its identity) and never by an identity of their own:
// "/link/v2/stable/link.html?token=T" lists the institutions; "select" announces the choice
// (SELECT_INSTITUTION) and continues to "credentials" (SUBMIT_CREDENTIALS), or to "oauth"
// (OPEN_OAUTH) for a bank that signs its users in itself; "done" makes the public token and
// sends "plaidlink://connected?...". The OAuth bank's page "/oauth-bank/authorize?state=S"
// approves the state and sends the browser to the redirect address "/connect/plaid/", which
// wraps it into the universal-link stand-in "<scheme>://universal-link?url=...". A message sent
// by a redirect or a refresh is also on the page as the link "message". Pages lead only to the
// relay itself and to the "plaidlink" and universal-link schemes.

#include <cstdint>
#include <optional>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class BankingContext;
class PlaidRelay;

class PlaidLink {
public:
    static constexpr std::int64_t kPublicTokenSeconds = 30 * 60;
    static constexpr std::int64_t kOAuthStateSeconds = 10 * 60;
    static constexpr const char* kBase = "/link/v2/stable/";

    PlaidLink(BankingContext& context, PlaidRelay& relay) : context_(context), relay_(relay) {}

    HttpResponse linkPage(HttpRequest& request);
    HttpResponse select(HttpRequest& request);
    HttpResponse oauth(HttpRequest& request);
    HttpResponse credentials(HttpRequest& request);
    HttpResponse done(HttpRequest& request);
    HttpResponse bankAuthorize(HttpRequest& request);
    HttpResponse redirectPage(HttpRequest& request);

private:
    struct Session {
        std::string digest;
        std::string identity;
        std::optional<std::string> itemId;  // update mode
    };
    struct Institution {
        std::string id;
        std::string name;
        bool oauth = false;
        std::string link;  // "ok", "fail", "exit"
        std::string accounts;  // [{"_id", "name", "mask", "type", "subtype"}] of the template
    };
    std::optional<Session> session(const std::string& token);
    std::optional<Institution> institution(const std::string& id);
    // The institution a page names for the session: its item's in update mode; an OAuth bank
    // only after its state was approved for this session.
    std::optional<Institution> chosen(const Session& s, const HttpRequest& request, bool needApproval);
    HttpResponse credentialsPage(const std::string& token, const Institution& in);
    bool approved(const Session& s, const std::string& institutionId);

    BankingContext& context_;
    PlaidRelay& relay_;
};

}  // namespace orvc
