#pragma once

// Sessions and the relay's own Connect page. A session call ({"Parameters": ...} on
// "/api/ob/session", "-refresh", "-reconnect", and the "lead-session" three for the Partners
// provider) answers {"RedirectURL": "https://<server>/connect/start?token=<token>"}; the token
// is 32 random bytes, kept as its SHA-256, good once and for ten minutes. The page (unsigned:
// the browser carries only the token) follows the bank's page script: "redirect" sends the
// browser back to return_to with "connection_id", "error:<class>" with "error_class", and
// "consent" shows a page with a privacy link, a continue link and one opening a new window.
// return_to must be a non-http scheme with the host "localhost": the relay never sends a
// browser to another site.

#include <cstdint>
#include <optional>
#include <string>

#include "server/common/HttpExchange.h"

namespace orvc {

class BankingContext;

class BankingConnect {
public:
    static constexpr std::int64_t kTokenSeconds = 10 * 60;

    enum class Kind { Create, Refresh, Reconnect };

    explicit BankingConnect(BankingContext& context) : context_(context) {}

    HttpResponse session(HttpRequest& request, const std::string& provider, Kind kind);
    // GET "/connect/start?token=...".
    HttpResponse start(HttpRequest& request);
    // GET "/connect/dashboard_privacy_policy?token=..." and "/connect/continue?token=...", the
    // consent page's links.
    HttpResponse privacy(HttpRequest& request);
    HttpResponse proceed(HttpRequest& request);

    // Whether `returnTo` is an address the page may send the browser back to.
    static bool acceptableReturnTo(const std::string& returnTo);
    // Ends the identity's open sessions (the control endpoint); answers how many.
    std::int64_t expireSessions(const std::string& identity);

private:
    struct Session {
        std::string digest;
        std::string identity;
        std::string provider;
        std::string kind;
        std::string providerCode;
        std::optional<std::int64_t> connectionId;
        std::string returnTo;
    };
    // The browser's way back: the session's callback with the new attempt started.
    HttpResponse callback(const Session& session);

    BankingContext& context_;
};

}  // namespace orvc
