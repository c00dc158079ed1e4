/*
 * Leads a browser from the app through a bank's connect pages and back to the app with a result. A
 * session row ties the steps together: `session` writes it and answers an address with a one-time
 * token, and `start` spends that token. Depending on the bank's script, `start` then returns an
 * error class, goes straight to `callback`, or shows a consent page under a second token, which
 * `privacy` reads and `proceed` spends. `callback` makes or finds the connection, starts an
 * attempt and redirects to the session's return address. The table holds SHA-256 digests of both
 * tokens, not the tokens themselves.
 */
#include "server/banking/BankingConnect.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

#include "server/banking/BankingConnections.h"
#include "server/banking/BankingContext.h"
#include "server/banking/BankingRelay.h"
#include "server/common/HtmlReplies.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncEnvelope.h"

namespace orvc {

namespace banking_connect_detail {

using nlohmann::json;

// The parameter is unsigned because std::tolower is undefined for a negative char.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Unknown, spent and expired tokens all end here, so the page does not tell which it was.
HttpResponse expiredPage() {
    return htmlPage(404, "Connect", "<p id=\"expired\">This page has expired. Start again from the app.</p>");
}

// The browser's way back to the app with the callback's one query value.
HttpResponse backToApp(const std::string& returnTo, const std::string& name, const std::string& value) {
    return redirectTo(withQuery(returnTo, {{name, value}}));
}

// The text goes into the session's `kind` column, and `callback` compares it with "create", so the
// two must change together. The return after the switch serves a value outside the enum.
const char* kindText(BankingConnect::Kind kind) {
    switch (kind) {
    case BankingConnect::Kind::Create: return "create";
    case BankingConnect::Kind::Refresh: return "refresh";
    case BankingConnect::Kind::Reconnect: return "reconnect";
    }
    return "create";
}

// A bank that cannot be connected now answers its Salt Edge error.
void requireOpenBank(const json& record) {
    // A record without a status counts as active. "disabled" has its own class; every other word
    // but "active" is reported as inactive.
    const std::string status = record.value("status", "active");
    if (status == "disabled") throw BankingRefusal::provider("ProviderDisabled", "The bank is disabled");
    if (status != "active") throw BankingRefusal::provider("ProviderInactive", "The bank is inactive");
}

// The order is that of the Session fields: `start` and `proceed` fill them by index, 0 to 6. Index
// 5, the connection id, may be NULL.
constexpr const char* kSessionColumns =
    "token_digest, identity_id, provider, kind, provider_code, connection_id, return_to";

}  // namespace banking_connect_detail

namespace bcp = banking_connect_detail;
using nlohmann::json;

// Accepts an address of the app's own scheme whose host is exactly localhost, since browsers are
// later redirected there with the result. An empty text fails for want of "://".
bool BankingConnect::acceptableReturnTo(const std::string& returnTo) {
    // No blank, control or non-ASCII character, and no fragment (the callback's query goes last).
    for (const unsigned char ch : returnTo) {
        if (ch <= 0x20 || ch >= 0x7f || ch == '#') return false;
    }
    // Refusing position 0 also guarantees a first character for the scheme test below.
    const size_t colon = returnTo.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    const std::string scheme = bcp::lower(returnTo.substr(0, colon));
    if (!std::isalpha(static_cast<unsigned char>(scheme[0])) ||
        scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+.-") != std::string::npos) {
        return false;
    }
    // Schemes a browser runs or opens itself never lead back to the app.
    static const std::vector<std::string> refused = {"http",  "https", "javascript", "data",
                                                     "file",  "ftp",   "vbscript",   "about",
                                                     "blob",  "ws",    "wss"};
    // Compared in lower case, so "HTTPS" is caught as well.
    if (std::find(refused.begin(), refused.end(), scheme) != refused.end()) return false;
    const size_t hostStart = colon + 3;
    const size_t hostEnd = std::min(returnTo.find_first_of("/?#", hostStart), returnTo.size());
    // The whole part between "://" and the path is compared, so a port, a user name or capitals in
    // it are refused.
    return returnTo.substr(hostStart, hostEnd - hostStart) == "localhost";
}

// Opens a session of any of the three kinds. Create names a bank by `provider_code`; Refresh and
// Reconnect name an existing connection by `connection_id`. Refusals are thrown, from inside the
// transaction too, and leave through bankingGuarded.
HttpResponse BankingConnect::session(HttpRequest& request, const std::string& provider, Kind kind) {
    return bankingGuarded([&] {
        const std::string identity = bankingIdentityOf(request);
        const json body = syncObjectBody(request);
        // An absent member becomes null and gets the same answer as one of the wrong type.
        const json parameters = body.contains("Parameters") ? body["Parameters"] : json();
        if (!parameters.is_object()) {
            throw BankingRefusal::provider("WrongRequestFormat", "Parameters must be an object");
        }
        const json attempt = parameters.contains("attempt") ? parameters["attempt"] : json();
        // An attempt that is missing or no object leaves this empty, and the check below refuses
        // it.
        const std::string returnTo = attempt.is_object() ? syncTextOf(attempt, "return_to") : "";
        if (!acceptableReturnTo(returnTo)) {
            throw BankingRefusal::provider("InvalidReturnTo",
                                           "return_to must be the app's own scheme on localhost");
        }
        // Cuts four characters without looking at them, so the routes that lead here must start
        // with "/api". A fault's `call` is compared with what remains.
        const std::string path = request.path.substr(std::string("/api").size());
        // Comes before the transaction, so a call answered with a fault leaves no customer and no
        // session behind.
        if (const auto fault = context_.takeFault(identity, "provider-error", [&](const json& f) {
                return f.value("call", "") == path;
            })) {
            throw BankingRefusal::provider(fault->value("class", "ProviderError"),
                                           fault->value("message", "The bank reported an error"));
        }
        // 32 random bytes make 64 hex digits, which need no escaping in the address. The token
        // itself goes out only there.
        const std::string token = hexLower(randomBytes(32));
        const std::int64_t now = context_.now();
        context_.store().transaction([&](SqlTransaction& tx) {
            std::string code;
            std::optional<std::int64_t> connectionId;
            if (kind == Kind::Create) {
                code = syncTextOf(parameters, "provider_code");
                const SqlRows rows = tx.query(
                    "SELECT body FROM banking_templates WHERE provider = $1 AND code = $2",
                    {provider, code});
                if (rows.empty()) throw BankingRefusal::provider("ProviderNotFound", "Provider not found");
                bcp::requireOpenBank(json::parse(sqlText(rows[0][0]))["record"]);
                // The first session of an identity and provider makes its customer.
                if (!BankingContext::customerOf(tx, identity, provider)) {
                    // On a key that is already taken the insert changes nothing, so a customer
                    // made meanwhile keeps its id and the session goes on.
                    tx.exec("INSERT INTO banking_customers (identity_id, provider, customer_id, "
                            "created_at) VALUES ($1, $2, $3, $4) ON CONFLICT DO NOTHING",
                            {identity, provider, std::to_string(BankingContext::nextId(tx)), now});
                }
            } else {
                BankingContext::requireCustomer(tx, identity, provider);
                const BankingConnection c = BankingContext::requireConnection(
                    tx, identity, provider, syncTextOf(parameters, "connection_id"));
                // An existing connection is judged by its own script, not by the bank's template
                // as Create is.
                bcp::requireOpenBank(json::parse(c.script)["record"]);
                // Only Refresh waits for this time; Reconnect passes at once. With now at 1000, a
                // next refresh at 1001 is refused, while 1000 or none at all is let through.
                if (kind == Kind::Refresh && c.nextRefreshAt && *c.nextRefreshAt > now) {
                    throw BankingRefusal::provider("ConnectionCannotBeRefreshed",
                                                   "The connection cannot be refreshed yet");
                }
                code = c.providerCode;
                connectionId = c.id;
            }
            // Clears the dead sessions of all identities, not just this one's. The limit matches
            // the lookups, which need `expires_at > now`: a session is dead in the very second it
            // expires.
            tx.exec("DELETE FROM banking_sessions WHERE expires_at <= $1", {now});
            // `connection_id` stays NULL for Create, which is how `start` later tells where to
            // find the bank's script. `page_digest` is left out, as it is set once a consent page
            // is shown.
            tx.exec("INSERT INTO banking_sessions (token_digest, identity_id, provider, kind, "
                    "provider_code, connection_id, return_to, used, expires_at, created_at) VALUES "
                    "($1, $2, $3, $4, $5, $6, $7, 0, $8, $9)",
                    {hexLower(sha256(token)), identity, provider, bcp::kindText(kind), code,
                     connectionId ? SqlValue(*connectionId) : SqlValue(), returnTo,
                     now + kTokenSeconds, now});
        });
        return bankingReply(
            json{{"RedirectURL", context_.serverUrl() + "/connect/start?token=" + token}}.dump());
    });
}

// Spends the address and decides by the bank's script what the browser sees next. The check and
// the mark are one UPDATE, so of two openings at the same moment only one gets a changed row and
// goes on.
HttpResponse BankingConnect::start(HttpRequest& request) {
    const std::string token = request.queryValue("token").value_or("");
    const std::string digest = hexLower(sha256(token));
    const std::int64_t now = context_.now();
    std::optional<Session> found;
    std::string script;
    context_.store().transaction([&](SqlTransaction& tx) {
        // Cleared on entry, so if the body runs more than once, no session from an earlier run is
        // left.
        found.reset();
        // Taken once: a second use of the address finds it spent.
        if (tx.exec("UPDATE banking_sessions SET used = 1 WHERE token_digest = $1 AND used = 0 AND "
                    "expires_at > $2",
                    {digest, now}) == 0) {
            return;
        }
        // The UPDATE has just matched this row in the same transaction, so at(0) finds it.
        const SqlRow row = tx.query(std::string("SELECT ") + bcp::kSessionColumns +
                                        " FROM banking_sessions WHERE token_digest = $1",
                                    {digest})
                               .at(0);
        Session s{sqlText(row[0]), sqlText(row[1]), sqlText(row[2]), sqlText(row[3]),
                  sqlText(row[4]), isNull(row[5]) ? std::nullopt : std::optional(sqlInt(row[5])),
                  sqlText(row[6])};
        // A connection deleted since the session was opened, or a template removed, gives no row
        // and leaves the script empty.
        const SqlRows bank =
            s.connectionId
                ? tx.query("SELECT script FROM banking_connections WHERE connection_id = $1",
                           {*s.connectionId})
                : tx.query("SELECT body FROM banking_templates WHERE provider = $1 AND code = $2",
                           {s.provider, s.providerCode});
        script = bank.empty() ? std::string() : sqlText(bank[0][0]);
        found = std::move(s);
    });
    // Without a session there is no return address, so the browser gets a page. From here on
    // errors go back to the app instead.
    if (!found) return bcp::expiredPage();
    if (script.empty()) {
        return bcp::backToApp(found->returnTo, "error_class", "ProviderNotFound");
    }
    // "error:" followed by a class sends that class back to the app, "consent" shows the page, and
    // any other text, or none, goes straight to the callback.
    const std::string pageScript = json::parse(script).value("page", "redirect");
    if (pageScript.rfind("error:", 0) == 0) {
        // Skips the 6 characters of the prefix: "error:ProviderError" gives "ProviderError".
        return bcp::backToApp(found->returnTo, "error_class", pageScript.substr(6));
    }
    if (pageScript != "consent") return callback(*found);
    // The first token is spent by now, so the page's links carry a new one. It has no lifetime of
    // its own and ends with the session's `expires_at`.
    const std::string pageToken = hexLower(randomBytes(32));
    context_.store().transaction([&](SqlTransaction& tx) {
        tx.exec("UPDATE banking_sessions SET page_digest = $1 WHERE token_digest = $2",
                {hexLower(sha256(pageToken)), found->digest});
    });
    const json record = json::parse(script)["record"];
    const std::string query = "?token=" + pageToken;
    return htmlPage(
        200, "Connect " + record.value("name", ""),
        "<p>The app asks to read your accounts and transactions.</p>\n"
        "<p><a id=\"privacy\" href=\"/connect/dashboard_privacy_policy" + query +
            "\">Privacy policy</a></p>\n"
        "<p><a id=\"bank\" target=\"_blank\" href=\"" + htmlEscape(record.value("home_url", "")) +
            "\">The bank's site</a></p>\n"
        "<p><a id=\"continue\" href=\"/connect/continue" + query + "\">Continue</a></p>\n");
}

// Looks the page token up without spending it, so the policy can be opened again and Continue
// still works afterwards. Once `proceed` has cleared the digest, the same link gives the expired
// page.
HttpResponse BankingConnect::privacy(HttpRequest& request) {
    const std::string digest = hexLower(sha256(request.queryValue("token").value_or("")));
    SqlRows rows;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            rows = tx.query("SELECT return_to FROM banking_sessions WHERE page_digest = $1 AND "
                            "expires_at > $2",
                            {digest, context_.now()});
        },
        SqlStore::Isolation::ReadOnly);
    if (rows.empty()) return bcp::expiredPage();
    // Close uses the return address without a query, so the app receives neither a connection id
    // nor an error class.
    return htmlPage(200, "Privacy policy",
                     "<p>Your data is read only to show it in the app.</p>\n"
                     "<p><a id=\"close\" href=\"" + htmlEscape(sqlText(rows[0][0])) +
                         "\">Close</a></p>\n");
}

// Reads the session and clears its page digest in one transaction, then runs the callback. The row
// is not deleted; with the digest NULL, no page token matches it any more.
HttpResponse BankingConnect::proceed(HttpRequest& request) {
    const std::string digest = hexLower(sha256(request.queryValue("token").value_or("")));
    std::optional<Session> found;
    context_.store().transaction([&](SqlTransaction& tx) {
        found.reset();
        const SqlRows rows = tx.query(std::string("SELECT ") + bcp::kSessionColumns +
                                          " FROM banking_sessions WHERE page_digest = $1 AND "
                                          "expires_at > $2",
                                      {digest, context_.now()});
        if (rows.empty()) return;
        // The consent page continues once.
        tx.exec("UPDATE banking_sessions SET page_digest = NULL WHERE token_digest = $1",
                {sqlText(rows[0][0])});
        const SqlRow& row = rows[0];
        found = Session{sqlText(row[0]), sqlText(row[1]), sqlText(row[2]), sqlText(row[3]),
                        sqlText(row[4]), isNull(row[5]) ? std::nullopt : std::optional(sqlInt(row[5])),
                        sqlText(row[6])};
    });
    if (!found) return bcp::expiredPage();
    return callback(*found);
}

// The last step of both ways in. The token was spent in an earlier transaction, so whatever goes
// wrong here, the app has to open a new session to try again.
HttpResponse BankingConnect::callback(const Session& s) {
    std::optional<std::int64_t> connectionId;
    const std::int64_t now = context_.now();
    context_.store().transaction([&](SqlTransaction& tx) {
        // Still empty after the transaction means one of the early returns was taken: the
        // customer, the bank's template or the connection is gone. All three are reported as
        // ConnectionNotFound.
        connectionId.reset();
        const auto customer = BankingContext::customerOf(tx, s.identity, s.provider);
        if (!customer) return;
        // Only Create sessions lack a connection id, as `session` sets one for the other two
        // kinds. The other branch relies on that when it dereferences the id.
        if (s.kind == "create") {
            const SqlRows bank = tx.query(
                "SELECT body FROM banking_templates WHERE provider = $1 AND code = $2",
                {s.provider, s.providerCode});
            if (bank.empty()) return;
            // The template is read again here, so the connection is built from its present body,
            // not from the one `session` saw.
            connectionId = BankingConnections::connect(tx, s.identity, s.provider, *customer,
                                                       sqlText(bank[0][0]), now);
        } else {
            // Refresh and reconnect go on with the session's own connection, unless it was
            // deleted meanwhile.
            const SqlRows rows = tx.query(
                "SELECT 1 FROM banking_connections WHERE connection_id = $1 AND identity_id = $2",
                {*s.connectionId, s.identity});
            if (rows.empty()) return;
            connectionId = *s.connectionId;
        }
        // In the same transaction as the connect above, so a new connection and its first attempt
        // are committed together.
        BankingConnections::startAttempt(
            tx,
            BankingContext::requireConnection(tx, s.identity, s.provider,
                                              std::to_string(*connectionId)),
            now);
    });
    if (!connectionId) {
        return bcp::backToApp(s.returnTo, "error_class", "ConnectionNotFound");
    }
    return bcp::backToApp(s.returnTo, "connection_id", std::to_string(*connectionId));
}

// Ends the identity's live sessions by moving their expiry to now, which both token lookups
// already treat as past; an open consent page stops working too. Returns how many were still live.
// The rows stay until the next `session` call that reaches its clean-up.
std::int64_t BankingConnect::expireSessions(const std::string& identity) {
    std::int64_t changed = 0;
    context_.store().transaction([&](SqlTransaction& tx) {
        changed = tx.exec("UPDATE banking_sessions SET expires_at = $1 WHERE identity_id = $2 AND "
                          "expires_at > $1",
                          {context_.now(), identity});
    });
    return changed;
}

}  // namespace orvc
