/*
 * Serves the bank-linking pages as plain HTML and keeps no progress in memory: what a user has
 * reached lives in the token and state tables and in the query values that the pages hand on.
 * Pages of a session first turn the link token into a Session, then settle the institution through
 * chosen(), and answer badToken() when either fails. A plain bank goes through linkPage, select,
 * credentials and done. An OAuth bank goes through select, oauth, bankAuthorize and redirectPage,
 * then re-enters linkPage, which shows the credentials form. The last step, done, stores a public
 * token and sends the result to the app.
 */
#include "server/banking/plaid/PlaidLink.h"

#include <nlohmann/json.hpp>

#include "server/banking/BankingContext.h"
#include "server/banking/plaid/PlaidItems.h"
#include "server/banking/plaid/PlaidRelay.h"
#include "server/common/HtmlReplies.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace plaid_link_detail {

using nlohmann::json;

// A page of the Link flow; `refresh` (a message or the next address) also becomes the page's
// link "message", for browsers that do not follow a refresh to another scheme.
HttpResponse page(int status, const std::string& title, const std::string& content,
                  const std::string& refresh = {}) {
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    // The pages carry the link token in their forms, so no cache may keep them.
    response.headers.emplace("Cache-Control", "no-store");
    std::string head = "<meta charset=\"utf-8\"><title>" + htmlEscape(title) + "</title>";
    // The title is escaped here but content goes in as markup, so callers must escape the values
    // they put into it.
    std::string body = "<h1>" + htmlEscape(title) + "</h1>\n" + content;
    if (!refresh.empty()) {
        head += "<meta http-equiv=\"refresh\" content=\"0;url=" + htmlEscape(refresh) + "\">";
        body += "\n<p><a id=\"message\" href=\"" + htmlEscape(refresh) + "\">Continue</a></p>";
    }
    response.body = "<!DOCTYPE html>\n<html><head>" + head + "</head>\n<body>\n" + body +
                    "\n</body></html>\n";
    return response;
}

// The pages write this same address out in their markup, so a change here has to be made there as
// well.
const char* kExit = "plaidlink://exit";

// One reply for a bad token, an unknown institution and a missing bank approval alike, so the page
// does not tell which of them it was.
HttpResponse badToken() {
    return page(400, "Link",
                "<p id=\"error\">This link session is not valid or has expired. Start again from the app.</p>\n"
                "<p><a id=\"exit\" href=\"plaidlink://exit\">Exit</a></p>");
}

// A GET form replaces the query of its action with its own fields, so values like the token must
// travel as hidden inputs to reach the next page.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + htmlEscape(name) + "\" value=\"" + htmlEscape(value) + "\">";
}

std::string event(const std::string& name, const std::string& institutionId,
                  const std::string& institutionName) {
    return withQuery("plaidlink://event", {{"event_name", name},
                                           {"institution_id", institutionId},
                                           {"institution_name", institutionName}});
}

// A continue form to `action` (a page of the flow) carrying the token and institution.
std::string continueForm(const std::string& action, const std::string& token,
                         const std::string& institutionId, const std::string& id,
                         const std::string& label) {
    // The id is written unescaped, so pass literals for it. A bare action such as "done" resolves
    // against the current page, so it stays under the same base path.
    return "<form method=\"get\" action=\"" + htmlEscape(action) + "\">" + hidden("token", token) +
           hidden("institution_id", institutionId) + "<button type=\"submit\" id=\"" + id + "\">" +
           htmlEscape(label) + "</button></form>";
}

}  // namespace plaid_link_detail

namespace pld = plaid_link_detail;
using nlohmann::json;

// The table holds the SHA-256 of a token, not the token, so the lookup hashes first. The digest
// stays in the Session because OAuth states and public tokens are tied to the link token by it. An
// empty, unknown or expired token gives nullopt.
std::optional<PlaidLink::Session> PlaidLink::session(const std::string& token) {
    if (token.empty()) return std::nullopt;
    const std::string digest = hexLower(sha256(token));
    std::optional<Session> s;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            const SqlRows rows = tx.query(
                "SELECT identity_id, item_id FROM plaid_link_tokens WHERE token_digest = $1 AND "
                "expires_at > $2",
                {digest, context_.now()});
            if (rows.empty()) return;
            Session found{digest, sqlText(rows[0][0]), std::nullopt};
            // A null item_id marks a token for linking a new bank; a set one marks update mode.
            if (!isNull(rows[0][1])) {
                found.itemId = sqlText(rows[0][1]);
                // An update-mode token of an item removed since is spent with it.
                const auto item = PlaidItems::itemOf(tx, *found.itemId);
                if (!item || item->identity != found.identity) return;
            }
            // Assigned last, so that each early return above leaves the result empty.
            s = found;
        },
        SqlStore::Isolation::ReadOnly);
    return s;
}

std::optional<PlaidLink::Institution> PlaidLink::institution(const std::string& id) {
    std::optional<Institution> found;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            const SqlRows rows =
                tx.query("SELECT template FROM plaid_institutions WHERE institution_id = $1", {id});
            if (rows.empty()) return;
            const json t = json::parse(sqlText(rows[0][0]));
            Institution in;
            in.id = id;
            // operator[] on a const json requires the key to exist, so a stored template must
            // carry the institution's name and oauth and the link script.
            in.name = t["institution"]["name"];
            in.oauth = t["institution"]["oauth"];
            in.link = t["link"];
            found = in;
        },
        SqlStore::Isolation::ReadOnly);
    return found;
}

// Approval belongs to one link token and one bank, and ends when the state expires. bankAuthorize
// does not extend it: a state made at 1000 expires at 1600, so approving it at 1500 leaves 100
// seconds to finish, and at 1600 it no longer counts.
bool PlaidLink::approved(const Session& s, const std::string& institutionId) {
    bool ok = false;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            ok = !tx.query("SELECT 1 FROM plaid_oauth_states WHERE link_digest = $1 AND "
                           "institution_id = $2 AND approved = 1 AND expires_at > $3",
                           {s.digest, institutionId, context_.now()})
                      .empty();
        },
        SqlStore::Isolation::ReadOnly);
    return ok;
}

std::optional<PlaidLink::Institution> PlaidLink::chosen(const Session& s, const HttpRequest& request,
                                                        bool needApproval) {
    std::string id = request.queryValue("institution_id").value_or("");
    if (s.itemId) {
        std::optional<PlaidItem> item;
        context_.store().transaction([&](SqlTransaction& tx) { item = PlaidItems::itemOf(tx, *s.itemId); },
                                     SqlStore::Isolation::ReadOnly);
        // session() looked the item up in an earlier transaction, so it may have been removed in
        // between.
        if (!item) return std::nullopt;
        // The item decides the bank in update mode; an institution_id in the query is ignored, so
        // a request cannot move the item to another bank.
        id = item->institutionId;
        needApproval = false;
    }
    auto in = institution(id);
    if (in && in->oauth && needApproval && !approved(s, in->id)) return std::nullopt;
    return in;
}

// Three outcomes, tested in this order: a return from a bank's sign-in, update mode, which skips
// the choice of bank, and otherwise the list of institutions.
HttpResponse PlaidLink::linkPage(HttpRequest& request) {
    const std::string token = request.queryValue("token").value_or("");
    const auto s = session(token);
    if (!s) return pld::badToken();
    // Back from a bank's own sign-in: the approved state of this session continues the flow.
    if (const auto received = request.queryValue("receivedRedirectUri")) {
        // The address is split at its first "?": the part before it must equal the relay's
        // redirect address exactly, and the state comes from the part after it. Without a "?" the
        // state stays empty and the return is refused.
        const size_t q = received->find('?');
        std::string state;
        if (q != std::string::npos) {
            for (const auto& [name, value] : parseQuery(received->substr(q + 1))) {
                if (name == "oauth_state_id") state = value;
            }
        }
        const bool sameAddress = received->substr(0, q) == relay_.redirectUri();
        std::optional<std::string> institutionId;
        if (sameAddress && !state.empty()) {
            context_.store().transaction(
                [&](SqlTransaction& tx) {
                    // The state must be approved, unexpired and made for this same link token;
                    // another token of the same identity does not match. The institution is taken
                    // from the row, not from the request.
                    const SqlRows rows = tx.query(
                        "SELECT institution_id FROM plaid_oauth_states WHERE state_digest = $1 AND "
                        "link_digest = $2 AND approved = 1 AND expires_at > $3",
                        {hexLower(sha256(state)), s->digest, context_.now()});
                    if (!rows.empty()) institutionId = sqlText(rows[0][0]);
                },
                SqlStore::Isolation::ReadOnly);
        }
        const auto in = institutionId ? institution(*institutionId) : std::nullopt;
        if (!in) return pld::badToken();
        // The form leads to done, which checks the approval again, so the state must still be live
        // when the user connects.
        return credentialsPage(token, *in);
    }
    if (s->itemId) {
        const auto in = chosen(*s, request, false);
        if (!in) return pld::badToken();
        return credentialsPage(token, *in);
    }
    // One form holds a button per bank, and a browser submits just the pressed button's value, so
    // select receives the token and a single institution_id.
    std::string list = "<form method=\"get\" action=\"select\">" + pld::hidden("token", token) + "<ul>\n";
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            for (const SqlRow& row :
                 tx.query("SELECT institution_id, record FROM plaid_institutions ORDER BY position")) {
                const json record = json::parse(sqlText(row[1]));
                list += "<li><button type=\"submit\" name=\"institution_id\" value=\"" +
                        htmlEscape(sqlText(row[0])) + "\" id=\"ins-" + htmlEscape(sqlText(row[0])) + "\">" +
                        htmlEscape(record.value("name", "")) + "</button></li>\n";
            }
        },
        SqlStore::Isolation::ReadOnly);
    list += "</ul></form>\n<p><a id=\"exit\" href=\"plaidlink://exit\">Exit</a></p>";
    return pld::page(200, "Select your bank", list);
}

// No approval is asked for here, since an OAuth bank is approved only after this page.
HttpResponse PlaidLink::select(HttpRequest& request) {
    const std::string token = request.queryValue("token").value_or("");
    const auto s = session(token);
    if (!s) return pld::badToken();
    const auto in = chosen(*s, request, false);
    if (!in) return pld::badToken();
    const std::string next = in->oauth ? "oauth" : "credentials";
    return pld::page(200, in->name,
                     pld::continueForm(next, token, in->id, "continue", "Continue") +
                         "\n<p><a id=\"exit\" href=\"plaidlink://exit\">Exit</a></p>",
                     pld::event("SELECT_INSTITUTION", in->id, in->name));
}

HttpResponse PlaidLink::oauth(HttpRequest& request) {
    const std::string token = request.queryValue("token").value_or("");
    const auto s = session(token);
    if (!s) return pld::badToken();
    const auto in = chosen(*s, request, false);
    if (!in || !in->oauth) return pld::badToken();
    // Each visit makes a new state of 32 random bytes, 64 hex digits. The raw value goes into the
    // bank's address while the table gets its digest.
    const std::string state = hexLower(randomBytes(32));
    const std::int64_t now = context_.now();
    context_.store().transaction([&](SqlTransaction& tx) {
        // Expired states are cleared whenever a new one is made. The new row starts unapproved and
        // lives 600 seconds.
        tx.exec("DELETE FROM plaid_oauth_states WHERE expires_at <= $1", {now});
        tx.exec("INSERT INTO plaid_oauth_states (state_digest, link_digest, institution_id, approved, "
                "expires_at) VALUES ($1, $2, $3, 0, $4)",
                {hexLower(sha256(state)), s->digest, in->id, now + kOAuthStateSeconds});
    });
    const std::string bank = withQuery(context_.serverUrl() + "/oauth-bank/authorize", {{"state", state}});
    return pld::page(200, in->name,
                     "<p>You sign in on your bank's own page.</p>\n<p><a id=\"continue\" href=\"" +
                         htmlEscape(bank) + "\">Continue</a></p>",
                     withQuery("plaidlink://event", {{"event_name", "OPEN_OAUTH"}}));
}

// The bank's page gets no link token: the state alone finds the row, whose link_digest ties the
// approval to its session. Opening it again before expiry matches the row again and redirects the
// same way.
HttpResponse PlaidLink::bankAuthorize(HttpRequest& request) {
    const std::string state = request.queryValue("state").value_or("");
    std::int64_t changed = 0;
    context_.store().transaction([&](SqlTransaction& tx) {
        changed = tx.exec("UPDATE plaid_oauth_states SET approved = 1 WHERE state_digest = $1 AND "
                          "expires_at > $2",
                          {hexLower(sha256(state)), context_.now()});
    });
    // No row was updated, so the state is unknown or has expired.
    if (changed == 0) {
        return pld::page(404, "Sign-in", "<p id=\"error\">This sign-in has expired. Start again from the app.</p>");
    }
    return redirectTo(withQuery(relay_.redirectUri(), {{"oauth_state_id", state}}));
}

HttpResponse PlaidLink::redirectPage(HttpRequest& request) {
    // The address as the bank sent it, wrapped for the app: the stand-in of a universal link.
    std::string address = relay_.redirectUri();
    // The query is passed on as received and not checked here; linkPage judges the state once the
    // app brings the address back.
    if (!request.rawQuery.empty()) address += "?" + request.rawQuery;
    // The whole address becomes one percent-encoded value, so its own "?" and "=" do not mix with
    // the wrapper's query.
    const std::string wrapped = withQuery(relay_.settings().universalScheme + "://universal-link",
                                          {{"url", address}});
    HttpResponse reply = pld::page(200, "Back to the app",
                                   "<p><a id=\"open\" href=\"" + htmlEscape(wrapped) + "\">Open the app</a></p>",
                                   wrapped);
    return reply;
}

// Checks nothing itself, so callers must have settled the session and the institution. The form
// asks for no user name or password; its button goes straight to done.
HttpResponse PlaidLink::credentialsPage(const std::string& token, const Institution& in) {
    return pld::page(200, in.name,
                     "<p>Sign in to " + htmlEscape(in.name) + ".</p>\n" +
                         pld::continueForm("done", token, in.id, "connect", "Connect") +
                         "\n<p><a id=\"exit\" href=\"plaidlink://exit\">Exit</a></p>",
                     pld::event("SUBMIT_CREDENTIALS", in.id, in.name));
}

HttpResponse PlaidLink::credentials(HttpRequest& request) {
    const std::string token = request.queryValue("token").value_or("");
    const auto s = session(token);
    if (!s) return pld::badToken();
    // An OAuth bank opened here directly, without an approved state for this token, is refused.
    const auto in = chosen(*s, request, true);
    if (!in) return pld::badToken();
    return credentialsPage(token, *in);
}

HttpResponse PlaidLink::done(HttpRequest& request) {
    const std::string token = request.queryValue("token").value_or("");
    const auto s = session(token);
    if (!s) return pld::badToken();
    const auto in = chosen(*s, request, true);
    if (!in) return pld::badToken();
    // Leaves before the transaction, so this script stores no token and changes no item.
    if (in->link == "exit") return redirectTo(pld::kExit);
    const std::string publicToken = "public-sandbox-" + hexLower(randomBytes(32));
    const std::int64_t now = context_.now();
    json accounts = json::array();
    std::vector<std::string> ids;
    context_.store().transaction([&](SqlTransaction& tx) {
        // Both lists start empty inside the callback, so running it again would not list an
        // account twice.
        accounts = json::array();
        ids.clear();
        if (s->itemId) {
            // Update mode: the item's own accounts, and its error cleared.
            const PlaidItem item = PlaidItems::requireItem(tx, s->identity, *s->itemId);
            for (const json& a : PlaidItems::accounts(tx, item, {})) {
                accounts.push_back({{"_id", a["account_id"]}, {"name", a["name"]}, {"mask", a["mask"]},
                                    {"type", a["type"]}, {"subtype", a["subtype"]}});
            }
            tx.exec("UPDATE plaid_items SET error_type = NULL, error_code = NULL, consent_required = 0, "
                    "updated_at = $1 WHERE item_id = $2",
                    {now, *s->itemId});
        } else {
            const SqlRows rows = tx.query(
                "SELECT template FROM plaid_institutions WHERE institution_id = $1", {in->id});
            if (rows.empty()) return;
            const json templ = json::parse(sqlText(rows[0][0]));
            for (const json& a : templ["accounts"]) {
                // Account ids are made before any item exists, because the app is shown them now.
                // They are stored with the public token in template order, the order
                // PlaidItems::connect expects them in.
                ids.push_back(PlaidItems::newId());
                // A template account without a mask or subtype is sent with null for it.
                accounts.push_back({{"_id", ids.back()}, {"name", a["name"]}, {"mask", a.value("mask", json())},
                                    {"type", a["type"]}, {"subtype", a.value("subtype", json())}});
            }
        }
        // The accounts are already collected and still go into the answer, but no public token is
        // stored for a failing bank.
        if (in->link == "fail") return;
        tx.exec("DELETE FROM plaid_public_tokens WHERE expires_at <= $1", {now});
        // Only the digest is stored, with used at 0 and a life of 1800 seconds: made at 1000, it
        // expires at 2800. In update mode item_id is set and account_ids is an empty array, as the
        // accounts keep their ids.
        tx.exec("INSERT INTO plaid_public_tokens (token_digest, link_digest, identity_id, institution_id, "
                "item_id, account_ids, used, expires_at) VALUES ($1, $2, $3, $4, $5, $6, 0, $7)",
                {hexLower(sha256(publicToken)), s->digest, s->identity, in->id,
                 s->itemId ? SqlValue(*s->itemId) : SqlValue(), json(ids).dump(), now + kPublicTokenSeconds});
    });
    std::vector<std::pair<std::string, std::string>> query;
    // A bank whose connection fails answers without a public token.
    if (in->link != "fail") query.emplace_back("public_token", publicToken);
    query.emplace_back("institution_id", in->id);
    query.emplace_back("institution_name", in->name);
    // The account list travels as JSON text in a single query value.
    query.emplace_back("accounts", accounts.dump());
    return redirectTo(withQuery("plaidlink://connected", query));
}

}  // namespace orvc
