#include "server/banking/plaid/PlaidRelay.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "server/banking/BankingContext.h"
#include "server/banking/BankingFiles.h"
#include "server/banking/BankingRelay.h"
#include "server/banking/plaid/PlaidItems.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncEnvelope.h"

namespace orvc {

namespace plaid_relay_detail {

using nlohmann::json;

constexpr int kErrorLine = 1;

// The relay's own failure, answered with HTTP 500 rather than in Plaid's error form.
class RelayFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string requestId() { return PlaidItems::newId().substr(0, 15); }

// The caller of an "/a" form: an identity signed in through a login, not a guest.
std::string signedInIdentity(const HttpRequest& request) {
    const std::string identity = bankingIdentityOf(request);
    if (request.caller.provider.empty()) {
        throw BankingRefusal("ObBase/NotAuthorized", "The call needs a signed-in user");
    }
    return identity;
}

std::string itemIdOf(const json& parameters) {
    if (!parameters.contains("item_id") || !parameters["item_id"].is_string()) {
        throw PlaidError::invalidField("item_id must be a text");
    }
    return parameters["item_id"];
}

std::vector<std::string> accountIdsOf(const json& parameters) {
    std::vector<std::string> ids;
    if (!parameters.contains("account_ids") || parameters["account_ids"].is_null()) return ids;
    const json& list = parameters["account_ids"];
    if (!list.is_array()) throw PlaidError::invalidField("account_ids must be a list of texts");
    for (const json& id : list) {
        if (!id.is_string()) throw PlaidError::invalidField("account_ids must be a list of texts");
        ids.push_back(id);
    }
    return ids;
}

// An item that needs its user answers its error before any of its data.
void requireHealthy(const PlaidItem& item) {
    if (item.errorCode) {
        throw PlaidError(item.errorType.value_or("ITEM_ERROR"), *item.errorCode,
                         "the item is in an error state");
    }
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += ',';
        out += texts[i];
    }
    return out + "]";
}

std::string dumpAll(const std::vector<json>& values) {
    std::vector<std::string> texts;
    texts.reserve(values.size());
    for (const json& v : values) texts.push_back(v.dump());
    return joined(texts);
}

struct Envelope {
    std::string call;
    json parameters;
};

Envelope envelopeOf(const HttpRequest& request) {
    const json body = syncObjectBody(request);
    Envelope e;
    e.call = syncTextOf(body, "APIRequest");
    e.parameters = body.contains("Parameters") ? body["Parameters"] : json::object();
    if (!e.parameters.is_object()) throw PlaidError::invalidField("Parameters must be an object");
    return e;
}

std::string webhookTypeOf(const std::string& code) {
    if (code == "SYNC_UPDATES_AVAILABLE" || code == "DEFAULT_UPDATE" ||
        code == "RECURRING_TRANSACTIONS_UPDATE") {
        return "TRANSACTIONS";
    }
    if (code == "USER_ACCOUNT_REVOKED" || code == "USER_PERMISSION_REVOKED" || code == "ERROR" ||
        code == "NEW_ACCOUNTS_AVAILABLE") {
        return "ITEM";
    }
    return "";
}

}  // namespace plaid_relay_detail

namespace prd = plaid_relay_detail;
using nlohmann::json;

HttpResponse plaidErrorReply(const PlaidError& error) {
    const json response = {{"error_type", error.type()},
                           {"error_code", error.code()},
                           {"error_message", error.what()},
                           {"display_message", nullptr},
                           {"request_id", prd::requestId()}};
    const json envelope = {
        {"Status", 1},
        {"Response", response},
        {"Error",
         {{"ErrorType", kProviderError},
          {"Message", error.what()},
          {"Line", prd::kErrorLine},
          {"ProviderError", {{"error_type", error.type()}, {"error_code", error.code()}}}}}};
    HttpResponse reply;
    reply.body = envelope.dump();
    return reply;
}

namespace plaid_relay_detail {

HttpResponse guarded(const std::function<HttpResponse()>& route) {
    try {
        return bankingGuarded(route);
    } catch (const PlaidError& error) {
        return plaidErrorReply(error);
    } catch (const RelayFailure& failure) {
        HttpResponse reply;
        reply.status = 500;
        reply.body = json{{"error", failure.what()}}.dump();
        return reply;
    }
}

}  // namespace plaid_relay_detail

PlaidRelay::PlaidRelay(BankingContext& context, BankingFiles& files, PlaidSettings settings)
    : context_(context), files_(files), settings_(std::move(settings)) {
    // The sealing key is made once and kept in the store, so cursors outlive a restart.
    context_.store().transaction([&](SqlTransaction& tx) {
        tx.exec("INSERT INTO plaid_settings (name, value) VALUES ('cursor-key', $1) "
                "ON CONFLICT DO NOTHING",
                {hexLower(randomBytes(32))});
        key_ = sqlText(tx.query("SELECT value FROM plaid_settings WHERE name = 'cursor-key'").at(0)[0]);
    });
}

std::string PlaidRelay::redirectUri() const { return context_.serverUrl() + "/connect/plaid/"; }

std::string PlaidRelay::seal(const PlaidCursor& c) const {
    const std::string payload = c.itemId + "." + std::to_string(c.start) + "." +
                                std::to_string(c.position) + "." + std::to_string(c.head) + "." +
                                std::to_string(c.page);
    return payload + "." + hexLower(hmacSha256(key_, "plaid-cursor:" + payload));
}

std::optional<PlaidCursor> PlaidRelay::unseal(const std::string& text) const {
    const size_t last = text.rfind('.');
    if (last == std::string::npos) return std::nullopt;
    const std::string payload = text.substr(0, last);
    if (!constantTimeEquals(text.substr(last + 1),
                            hexLower(hmacSha256(key_, "plaid-cursor:" + payload)))) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t dot = payload.find('.', start);
        parts.push_back(payload.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (parts.size() != 5) return std::nullopt;
    PlaidCursor cursor;
    cursor.itemId = parts[0];
    std::int64_t* numbers[] = {&cursor.start, &cursor.position, &cursor.head, &cursor.page};
    for (int i = 0; i < 4; ++i) {
        const auto n = bankingIdOf(parts[i + 1]);
        if (!n) return std::nullopt;
        *numbers[i] = *n;
    }
    return cursor;
}

std::vector<std::string> PlaidRelay::callsOf(const std::string& identity, const std::string& itemId) const {
    const std::lock_guard<std::mutex> lock(callsMutex_);
    std::vector<std::string> calls;
    const auto found = calls_.find(itemId);
    if (found == calls_.end()) return calls;
    for (const auto& [caller, call] : found->second) {
        if (caller == identity) calls.push_back(call);
    }
    return calls;
}

namespace {

// The body with every value under a key holding "token" (at any depth) replaced by its digest:
// the oracle never holds a token it could hand out.
json withTokensDigested(const json& value) {
    if (value.is_array()) {
        json out = json::array();
        for (const json& element : value) out.push_back(withTokensDigested(element));
        return out;
    }
    if (!value.is_object()) return value;
    json out = json::object();
    for (const auto& [key, element] : value.items()) {
        if (key.find("token") != std::string::npos && element.is_string()) {
            out[key] = "sha256:" + hexLower(sha256(element.get<std::string>()));
        } else {
            out[key] = withTokensDigested(element);
        }
    }
    return out;
}

}  // namespace

void PlaidRelay::noteRequest(const HttpRequest& request) {
    const std::string& identity = request.caller.identityId;
    if (identity.empty()) return;
    json body;
    if (!request.body.empty()) {
        body = json::parse(request.body, nullptr, false);
        body = body.is_discarded() ? json(request.body) : withTokensDigested(body);
    }
    json noted{{"method", request.method},
               {"path", request.path},
               {"query", request.rawQuery},
               {"body", std::move(body)}};
    const std::lock_guard<std::mutex> lock(callsMutex_);
    auto& kept = requests_[identity];
    if (kept.size() >= kKeptRequests) kept.pop_front();
    kept.push_back(std::move(noted));
}

std::vector<json> PlaidRelay::requestsOf(const std::string& identity) const {
    const std::lock_guard<std::mutex> lock(callsMutex_);
    const auto found = requests_.find(identity);
    return found == requests_.end() ? std::vector<json>() : std::vector<json>(found->second.begin(), found->second.end());
}

std::optional<std::string> PlaidRelay::linkTokenFault(const std::string& identity) {
    const auto fault = context_.takeFault(identity, "plaid-link-error", [](const json&) { return true; });
    if (!fault) return std::nullopt;
    return fault->value("message", std::string("The link token could not be created"));
}

std::string PlaidRelay::newLinkToken(const std::string& identity, const std::string& itemId) {
    const std::string token = "link-sandbox-" + hexLower(randomBytes(32));
    const std::int64_t now = context_.now();
    context_.store().transaction([&](SqlTransaction& tx) {
        tx.exec("DELETE FROM plaid_link_tokens WHERE expires_at <= $1", {now});
        tx.exec("INSERT INTO plaid_link_tokens (token_digest, identity_id, item_id, expires_at, "
                "created_at) VALUES ($1, $2, $3, $4, $5)",
                {hexLower(sha256(token)), identity, itemId.empty() ? SqlValue() : SqlValue(itemId),
                 now + kLinkTokenSeconds, now});
    });
    return token;
}

HttpResponse PlaidRelay::linkTokenReply(const std::string& identity, const json& parameters,
                                        const std::string& itemId) {
    // The relay could not obtain a token: Plaid's reason in place of the token.
    const auto refused = [](const std::string& message) {
        return bankingReply(json{{"link_token", {{"errorMessage", message}}}}.dump());
    };
    if (syncTextOf(parameters, "redirect_uri") != redirectUri()) {
        return refused("redirect_uri must be the address configured for the relay");
    }
    if (const auto message = linkTokenFault(identity)) return refused(*message);
    const std::string token = newLinkToken(identity, itemId);
    return bankingReply(json{{"link_token", token},
                             {"expiration", bankingTimeText(context_.now() + kLinkTokenSeconds)},
                             {"request_id", prd::requestId()}}
                            .dump());
}

HttpResponse PlaidRelay::access(HttpRequest& request) {
    return prd::guarded([&] {
        const std::string identity = bankingIdentityOf(request);
        const json body = syncObjectBody(request);
        const json parameters = body.contains("Parameters") ? body["Parameters"] : json::object();
        if (!parameters.is_object()) throw PlaidError::invalidField("Parameters must be an object");
        return linkTokenReply(identity, parameters, "");
    });
}

HttpResponse PlaidRelay::exchange(HttpRequest& request) {
    return prd::guarded([&] {
        const std::string identity = prd::signedInIdentity(request);
        const json body = syncObjectBody(request);
        const std::string token = syncTextOf(body, "public_token");
        const std::string institution = syncTextOf(body, "institution_id");
        const std::int64_t now = context_.now();
        std::string itemId;
        context_.store().transaction([&](SqlTransaction& tx) {
            const SqlRows rows = tx.query(
                "SELECT identity_id, institution_id, item_id, account_ids FROM plaid_public_tokens WHERE "
                "token_digest = $1 AND used = 0 AND expires_at > $2",
                {hexLower(sha256(token)), now});
            // Another identity's token, or one for another institution, is as unknown as a
            // spent one: nothing tells them apart.
            if (rows.empty() || sqlText(rows[0][0]) != identity || sqlText(rows[0][1]) != institution) {
                throw PlaidError("INVALID_INPUT", "INVALID_PUBLIC_TOKEN",
                                 "the public token is not valid");
            }
            // Spent once: of two exchanges at once, the second finds it used.
            if (tx.exec("UPDATE plaid_public_tokens SET used = 1 WHERE token_digest = $1 AND used = 0",
                        {hexLower(sha256(token))}) != 1) {
                throw PlaidError("INVALID_INPUT", "INVALID_PUBLIC_TOKEN", "the public token is not valid");
            }
            PlaidItems::ensureUser(tx, identity, now);
            if (!isNull(rows[0][2])) {
                itemId = sqlText(rows[0][2]);
                PlaidItems::requireItem(tx, identity, itemId);
            } else {
                itemId = PlaidItems::connect(tx, identity, institution, now,
                                             json::parse(sqlText(rows[0][3])).get<std::vector<std::string>>());
            }
        });
        return bankingReply(json{{"item_id", itemId}, {"request_id", prd::requestId()}}.dump());
    });
}

HttpResponse PlaidRelay::listCall(HttpRequest& request) {
    return prd::guarded([&] {
        bankingIdentityOf(request);
        const prd::Envelope e = prd::envelopeOf(request);
        if (e.call == "Providers/ListFile") {
            return bankingReply(json{{"FileURL", files_.plaidListURL()}}.dump());
        }
        throw BankingRefusal("ObRequestToProvider/UnknownRequest", "The request is not served here");
    });
}

HttpResponse PlaidRelay::oneCall(HttpRequest& request) {
    return prd::guarded([&] {
        const std::string identity = prd::signedInIdentity(request);
        const prd::Envelope e = prd::envelopeOf(request);
        const json& p = e.parameters;
        const std::int64_t now = context_.now();
        if (p.contains("item_id") && p["item_id"].is_string()) {
            // Received calls are kept for the control endpoint, which shows each identity its own.
            const std::lock_guard<std::mutex> lock(callsMutex_);
            auto& kept = calls_[p["item_id"].get<std::string>()];
            if (kept.size() >= kKeptCalls) kept.pop_front();
            kept.emplace_back(identity, e.call);
        }
        if (e.call == "Accounts/List" || e.call == "Balances/List") {
            return bankingReply(accountsCall(identity, e.call, p));
        }
        if (e.call == "Transactions/List") return bankingReply(transactionsList(identity, p));
        if (e.call == "Transactions/Sync") return bankingReply(sync(identity, p));
        if (e.call == "LinkToken/UpdateMode") {
            const std::string itemId = prd::itemIdOf(p);
            context_.store().transaction(
                [&](SqlTransaction& tx) { PlaidItems::requireItem(tx, identity, itemId); },
                SqlStore::Isolation::ReadOnly);
            return linkTokenReply(identity, p, itemId);
        }
        if (e.call == "Item/Remove") {
            const std::string itemId = prd::itemIdOf(p);
            context_.store().transaction([&](SqlTransaction& tx) {
                PlaidItems::requireItem(tx, identity, itemId);
                PlaidItems::remove(tx, itemId);
            });
            return bankingReply(json{{"request_id", prd::requestId()}}.dump());
        }
        if (e.call == "Webhook/Update") {
            const std::string itemId = prd::itemIdOf(p);
            PlaidItem item;
            context_.store().transaction([&](SqlTransaction& tx) {
                item = PlaidItems::requireItem(tx, identity, itemId);
                // The receiver is always the relay's own: no address from the caller is kept.
                item.webhook = context_.serverUrl() + "/ob/plaid/webhook";
                tx.exec("UPDATE plaid_items SET webhook = $1, updated_at = $2 WHERE item_id = $3",
                        {*item.webhook, now, itemId});
            });
            return bankingReply(json{{"item", PlaidItems::itemJson(item)},
                                     {"request_id", prd::requestId()}}
                                    .dump());
        }
        if (settings_.sandbox && e.call == "Sandbox/Item/FireWebhook") {
            const std::string itemId = prd::itemIdOf(p);
            const std::string code = syncTextOf(p, "webhook_code");
            const std::string type = prd::webhookTypeOf(code);
            if (type.empty()) throw PlaidError::invalidField("webhook_code is not one the sandbox fires");
            PlaidItem item;
            context_.store().transaction(
                [&](SqlTransaction& tx) { item = PlaidItems::requireItem(tx, identity, itemId); },
                SqlStore::Isolation::ReadOnly);
            const bool fired = item.webhook.has_value();
            if (fired) plaidSendWebhook(context_, identity, item.institutionId, type, code);
            return bankingReply(json{{"webhook_fired", fired}, {"request_id", prd::requestId()}}.dump());
        }
        if (settings_.sandbox && e.call == "Sandbox/Item/ResetLogin") {
            const std::string itemId = prd::itemIdOf(p);
            context_.store().transaction([&](SqlTransaction& tx) {
                PlaidItems::requireItem(tx, identity, itemId);
                tx.exec("UPDATE plaid_items SET error_type = 'ITEM_ERROR', "
                        "error_code = 'ITEM_LOGIN_REQUIRED', updated_at = $1 WHERE item_id = $2",
                        {now, itemId});
            });
            return bankingReply(json{{"reset_login", true}, {"request_id", prd::requestId()}}.dump());
        }
        throw BankingRefusal("ObRequestToProvider/UnknownRequest", "The request is not served here");
    });
}

std::string PlaidRelay::accountsCall(const std::string& identity, const std::string& call,
                                     const json& p) {
    const std::string itemId = prd::itemIdOf(p);
    const std::vector<std::string> only = prd::accountIdsOf(p);
    const bool balances = call == "Balances/List";
    if (balances && p.contains("min_last_updated_datetime") &&
        !p["min_last_updated_datetime"].is_string()) {
        throw PlaidError::invalidField("min_last_updated_datetime must be a datetime");
    }
    std::string body;
    context_.store().transaction([&](SqlTransaction& tx) {
        const PlaidItem item = PlaidItems::requireItem(tx, identity, itemId);
        prd::requireHealthy(item);
        if (item.consentRequired) {
            throw PlaidError("ITEM_ERROR", "ADDITIONAL_CONSENT_REQUIRED",
                             "the item needs the user's consent for more data");
        }
        if (balances && item.staleBalances && p.contains("min_last_updated_datetime")) {
            throw PlaidError("INVALID_REQUEST", "LAST_UPDATED_DATETIME_OUT_OF_RANGE",
                             "the balances were last updated before min_last_updated_datetime");
        }
        const std::vector<json> accounts = PlaidItems::accounts(tx, item, only);
        body = "{\"accounts\":" + prd::dumpAll(accounts) + ",\"item\":" +
               PlaidItems::itemJson(item).dump() + ",\"request_id\":" + json(prd::requestId()).dump() + "}";
    });
    return body;
}

std::string PlaidRelay::transactionsList(const std::string& identity, const json& p) {
    const std::string itemId = prd::itemIdOf(p);
    const std::string start = syncTextOf(p, "start_date");
    const std::string end = syncTextOf(p, "end_date");
    if (!bankingDayOf(start) || !bankingDayOf(end)) {
        throw PlaidError::invalidField("start_date and end_date must be days YYYY-MM-DD");
    }
    if (start > end) throw PlaidError::invalidField("start_date must not be after end_date");
    std::int64_t offset = 0;
    if (p.contains("offset")) {
        if (!p["offset"].is_number_integer() || p["offset"].get<std::int64_t>() < 0) {
            throw PlaidError::invalidField("offset must be a whole number, 0 or more");
        }
        offset = p["offset"];
    }
    const std::vector<std::string> only = prd::accountIdsOf(p);
    std::string body;
    context_.store().transaction([&](SqlTransaction& tx) {
        const PlaidItem item = PlaidItems::requireItem(tx, identity, itemId);
        prd::requireHealthy(item);
        const std::vector<json> accounts = PlaidItems::accounts(tx, item, only);
        // The window's count and its page, read by the index of the item's days for the
        // visible accounts alone.
        SqlParams params{itemId, start, end};
        std::string among;
        for (const json& a : accounts) {
            params.push_back(a["account_id"].get<std::string>());
            among += (among.empty() ? "$" : ", $") + std::to_string(params.size());
        }
        std::vector<std::string> page;
        std::int64_t total = 0;
        if (!among.empty()) {
            const std::string window =
                " FROM plaid_transactions WHERE item_id = $1 AND removed = 0 AND day >= $2 AND "
                "day <= $3 AND account_id IN (" + among + ")";
            total = sqlInt(tx.query("SELECT COUNT(*)" + window, params)[0][0]);
            const SqlRows rows = tx.query(
                "SELECT body" + window + " ORDER BY day DESC, created_seq DESC LIMIT " +
                    std::to_string(item.pageSize) + " OFFSET " + std::to_string(offset),
                params);
            for (const SqlRow& row : rows) page.push_back(sqlText(row[0]));
        }
        body = "{\"transactions\":" + prd::joined(page) + ",\"total_transactions\":" +
               std::to_string(total) + ",\"accounts\":" + prd::dumpAll(accounts) + ",\"item\":" +
               PlaidItems::itemJson(item).dump() + ",\"request_id\":" + json(prd::requestId()).dump() + "}";
    });
    return body;
}

std::string PlaidRelay::sync(const std::string& identity, const json& p) {
    const std::string itemId = prd::itemIdOf(p);
    std::int64_t count = 100;
    if (p.contains("count")) {
        if (!p["count"].is_number_integer() || p["count"].get<std::int64_t>() < 1 ||
            p["count"].get<std::int64_t>() > kMaxSyncCount) {
            throw PlaidError::invalidField("count must lie between 1 and 500");
        }
        count = p["count"];
    }
    if (p.contains("cursor") && !p["cursor"].is_string() && !p["cursor"].is_null()) {
        throw PlaidError::invalidField("cursor must be a text");
    }
    const std::string cursorText = p.contains("cursor") && p["cursor"].is_string() ? p["cursor"].get<std::string>() : "";
    std::optional<PlaidCursor> given;
    if (!cursorText.empty() && cursorText != "now") {
        given = unseal(cursorText);
        if (!given || given->itemId != itemId) throw PlaidError::invalidField("cursor is not valid");
    }
    const bool continuation = given && given->position < given->head;
    const std::int64_t pageNumber = continuation ? given->page : 1;
    const auto armed = [&](const char* kind) {
        return context_.takeFault(identity, kind, [&](const json& f) {
            return f.value("item_id", "") == itemId && f.value("page", std::int64_t(0)) == pageNumber;
        });
    };
    if (cursorText != "now" && armed("plaid-sync-server-error")) {
        throw prd::RelayFailure("the relay could not read the item's transactions");
    }
    if (cursorText != "now" && armed("plaid-sync-mutation")) {
        throw PlaidError("TRANSACTIONS_ERROR", "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION",
                         "the item changed during pagination; restart from the loop's first cursor");
    }
    std::string body;
    PlaidCursor served;
    bool more = false;
    context_.store().transaction(
        [&](SqlTransaction& tx) {
            const PlaidItem item = PlaidItems::requireItem(tx, identity, itemId);
            prd::requireHealthy(item);
            PlaidCursor c;
            c.itemId = itemId;
            if (cursorText == "now") {
                c.start = c.position = c.head = item.head;
                served = c;
                body = "{\"added\":[],\"modified\":[],\"removed\":[],\"next_cursor\":" +
                       json(seal(c)).dump() + ",\"has_more\":false,\"request_id\":" +
                       json(prd::requestId()).dump() + "}";
                return;
            }
            if (continuation) {
                // A continuation of a loop: valid only while the item has not changed since
                // the loop began.
                if (item.head != given->head) {
                    throw PlaidError("TRANSACTIONS_ERROR", "TRANSACTIONS_SYNC_MUTATION_DURING_PAGINATION",
                                     "the item changed during pagination; restart from the loop's first cursor");
                }
                c = *given;
            } else {
                c.start = c.position = given ? given->position : 0;
                c.head = item.head;
                c.page = 1;
            }
            served = c;
            const SqlRows rows = tx.query(
                "SELECT t.body, t.created_seq, t.removed, t.changed_seq, t.transaction_id, t.account_id "
                "FROM plaid_transactions t WHERE t.item_id = $1 AND t.changed_seq > $2 AND "
                "t.changed_seq <= $3 AND NOT (t.removed = 1 AND t.created_seq > $4) AND t.account_id "
                "NOT IN (SELECT account_id FROM plaid_accounts WHERE item_id = $1 AND hidden = 1) "
                "ORDER BY t.changed_seq LIMIT $5",
                {itemId, c.position, c.head, c.start, count + 1});
            std::vector<std::string> added, modified, removed;
            std::int64_t last = c.position;
            for (size_t i = 0; i < rows.size() && static_cast<std::int64_t>(i) < count; ++i) {
                const SqlRow& row = rows[i];
                last = sqlInt(row[3]);
                if (sqlInt(row[2]) != 0) {
                    removed.push_back(json{{"account_id", sqlText(row[5])}, {"transaction_id", sqlText(row[4])}}.dump());
                } else if (sqlInt(row[1]) > c.start) {
                    added.push_back(sqlText(row[0]));
                } else {
                    modified.push_back(sqlText(row[0]));
                }
            }
            more = static_cast<std::int64_t>(rows.size()) > count;
            PlaidCursor next = c;
            if (more) {
                next.position = last;
                next.page = c.page + 1;
            } else {
                next.start = next.position = c.head;
                next.page = 1;
            }
            std::vector<json> accounts = PlaidItems::accounts(tx, item, {});
            body = "{\"added\":" + prd::joined(added) + ",\"modified\":" + prd::joined(modified) +
                   ",\"removed\":" + prd::joined(removed) + ",\"next_cursor\":" + json(seal(next)).dump() +
                   ",\"has_more\":" + (more ? "true" : "false") + ",\"accounts\":" + prd::dumpAll(accounts) +
                   ",\"request_id\":" + json(prd::requestId()).dump() + "}";
        },
        SqlStore::Isolation::ReadOnly);
    if (cursorText != "now" && armed("plaid-sync-change")) {
        // A change right after this page: the loop's next page meets a moved head.
        context_.store().transaction([&](SqlTransaction& tx) {
            const PlaidItem item = PlaidItems::requireItem(tx, identity, itemId);
            const std::vector<json> accounts = PlaidItems::accounts(tx, item, {});
            if (accounts.empty()) return;
            PlaidItems::addTransaction(tx, itemId, accounts[0]["account_id"],
                                       {{"amount", 1.0}, {"name", "CHANGE DURING PAGINATION"}},
                                       context_.now());
        });
    }
    return body;
}

HttpResponse PlaidRelay::connections(const std::string& identity) {
    return prd::guarded([&] {
        std::vector<std::string> items;
        context_.store().transaction(
            [&](SqlTransaction& tx) {
                if (!PlaidItems::hasUser(tx, identity)) {
                    throw BankingRefusal("ObBase/PlaidUserNotFound", "Plaid user not found");
                }
                for (const PlaidItem& item : PlaidItems::itemsOf(tx, identity)) {
                    json error = nullptr;
                    if (item.errorCode) {
                        error = {{"error_type", item.errorType.value_or("ITEM_ERROR")},
                                 {"error_code", *item.errorCode}};
                    }
                    items.push_back(json{{"item",
                                          {{"item_id", item.itemId},
                                           {"institution_id", item.institutionId},
                                           {"webhook", item.webhook ? json(*item.webhook) : json()},
                                           {"error", error}}}}
                                        .dump());
                }
            },
            SqlStore::Isolation::ReadOnly);
        return bankingReply("{\"Items\":" + prd::joined(items) + "}");
    });
}

}  // namespace orvc
