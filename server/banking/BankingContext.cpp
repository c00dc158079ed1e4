/*
 * Holds what the banking routes share: finding a user's customer and connections, turning rows
 * into the JSON the client reads, taking armed faults, sending webhooks and building replies.
 * Lookups that must succeed throw a BankingRefusal, and bankingGuarded around a route turns it
 * into an error reply, so routes need no error paths of their own. Methods given a transaction
 * work inside the caller's; takeFault, readArmedFaults and sendWebhook open their own. Times are
 * seconds in the rows and UTC text in the JSON.
 */
#include "server/banking/BankingContext.h"

#include <nlohmann/json.hpp>

#include <ctime>

#include "server/common/CloudServer.h"
#include "server/common/ServerClock.h"
#include "server/push/PushService.h"
#include "server/store/SqlStore.h"
#include "server/sync/SyncEnvelope.h"

namespace orvc {

namespace banking_context_detail {

// The fixed line the relay reports with its errors (the relay's own source line in the form
// the client reads; nothing acts on its value).
constexpr int kErrorLine = 1;

nlohmann::json timeOrNull(const SqlValue& value) {
    return isNull(value) ? nlohmann::json(nullptr) : nlohmann::json(bankingTimeText(sqlInt(value)));
}

std::optional<std::int64_t> optionalInt(const SqlValue& value) {
    if (isNull(value)) return std::nullopt;
    return sqlInt(value);
}

// connectionOfRow reads these columns by position, so a column added or moved here must be changed
// there as well. Both queries for connections use this one list.
constexpr const char* kConnectionColumns =
    "connection_id, provider, customer_id, provider_code, status, script, created_at, "
    "updated_at, last_success_at, next_refresh_at, consent_given_at";

// The last three columns may be null and become empty optionals; the others are read as set.
BankingConnection connectionOfRow(const SqlRow& row) {
    BankingConnection c;
    c.id = sqlInt(row[0]);
    c.provider = sqlText(row[1]);
    c.customerId = sqlText(row[2]);
    c.providerCode = sqlText(row[3]);
    c.status = sqlText(row[4]);
    c.script = sqlText(row[5]);
    c.createdAt = sqlInt(row[6]);
    c.updatedAt = sqlInt(row[7]);
    c.lastSuccessAt = optionalInt(row[8]);
    c.nextRefreshAt = optionalInt(row[9]);
    c.consentGivenAt = optionalInt(row[10]);
    return c;
}

// Uses gmtime_r, so the text is in UTC whatever the machine's time zone and concurrent calls share
// no buffer. The longer of the two formats in use takes 20 characters for a four-digit year,
// within the 32 here.
std::string utcText(std::int64_t seconds, const char* format) {
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&at, &tm);
    char text[32];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

}  // namespace banking_context_detail

namespace bcd = banking_context_detail;
using nlohmann::json;

bool isBankingProvider(const std::string& provider) {
    return provider == kSaltedge || provider == kSaltedgePartners;
}

// A provider error is the kind of refusal that carries a class; bankingRefusalReply adds its
// "ProviderError" part only when that class is not empty.
BankingRefusal BankingRefusal::provider(const std::string& errorClass, const std::string& message) {
    BankingRefusal refusal(kProviderError, message);
    refusal.errorClass_ = errorClass;
    return refusal;
}

// The store and the clock are kept by the context for its later calls, and push may be null, in
// which case sendWebhook sends nothing.
BankingContext::BankingContext(SqlStore& store, const ServerClock& clock,
                               std::filesystem::path dataDir, PushService* push)
    : store_(store), clock_(clock), dataDir_(std::move(dataDir)), push_(push) {}

// Looks for faults already in the store with uses left. takeFault answers without touching the
// store until faults are noted as armed, so faults kept from an earlier run would stay without
// effect if this were not called.
void BankingContext::readArmedFaults() {
    bool armed = false;
    store_.transaction(
        [&](SqlTransaction& tx) {
            armed = !tx.query("SELECT 1 FROM banking_faults WHERE remaining > 0 LIMIT 1").empty();
        },
        SqlStore::Isolation::ReadOnly);
    if (armed) noteFaultsArmed();
}

std::int64_t BankingContext::now() const { return clock_.nowSeconds(); }

// Without a server attached the address is a fixed local one.
std::string BankingContext::serverUrl() const {
    return server_ != nullptr ? server_->url() : std::string("https://127.0.0.1");
}

// Adds one and reads the result in a single statement, so two callers never get the same number:
// from 41 it answers 42. The row named 'ids' must exist, or rows.at throws. Customers of this
// sequence in the shown code are connections, accounts, attempts and stages, so an id is unique
// across these kinds.
std::int64_t BankingContext::nextId(SqlTransaction& tx) {
    const SqlRows rows = tx.query(
        "UPDATE banking_sequence SET value = value + 1 WHERE name = 'ids' RETURNING value");
    return sqlInt(rows.at(0)[0]);
}

std::optional<std::string> BankingContext::customerOf(SqlTransaction& tx,
                                                      const std::string& identity,
                                                      const std::string& provider) {
    const SqlRows rows = tx.query(
        "SELECT customer_id FROM banking_customers WHERE identity_id = $1 AND provider = $2",
        {identity, provider});
    if (rows.empty()) return std::nullopt;
    return sqlText(rows[0][0]);
}

// The throwing form of customerOf, for callers that cannot go on without a customer.
std::string BankingContext::requireCustomer(SqlTransaction& tx, const std::string& identity,
                                            const std::string& provider) {
    auto customer = customerOf(tx, identity, provider);
    if (!customer) throw BankingRefusal(kCustomerNotFound, "Customer not found");
    return *customer;
}

// A malformed id, an unknown one and one that belongs to another identity or provider all end in
// the same refusal, so the answer does not tell whether the id exists. The identity and provider
// in the query are what keep users' connections apart; an id alone must not be enough.
BankingConnection BankingContext::requireConnection(SqlTransaction& tx,
                                                    const std::string& identity,
                                                    const std::string& provider,
                                                    const std::string& connectionId) {
    const auto id = bankingIdOf(connectionId);
    if (id) {
        const SqlRows rows = tx.query(std::string("SELECT ") + bcd::kConnectionColumns +
                                          " FROM banking_connections WHERE connection_id = $1 "
                                          "AND identity_id = $2 AND provider = $3",
                                      {*id, identity, provider});
        if (!rows.empty()) return bcd::connectionOfRow(rows[0]);
    }
    throw BankingRefusal(kNoActiveConnection, "No active connection found");
}

// Ids only grow, so ordering by them lists the connections from oldest to newest.
std::vector<BankingConnection> BankingContext::connectionsOf(SqlTransaction& tx,
                                                             const std::string& identity,
                                                             const std::string& provider) {
    const SqlRows rows = tx.query(std::string("SELECT ") + bcd::kConnectionColumns +
                                      " FROM banking_connections WHERE identity_id = $1 AND "
                                      "provider = $2 ORDER BY connection_id",
                                  {identity, provider});
    std::vector<BankingConnection> connections;
    for (const SqlRow& row : rows) connections.push_back(bcd::connectionOfRow(row));
    return connections;
}

// Joins three sources: the connection's row, the bank record inside its stored script, and its
// newest attempt. Only reads, so a caller that wants the attempt moved has to do that first to see
// it here.
json BankingContext::connectionJson(SqlTransaction& tx, const BankingConnection& c) const {
    const json script = json::parse(c.script, nullptr, false);
    const json& record = script["record"];
    json connection = {
        {"id", std::to_string(c.id)},
        {"country_code", record.value("country_code", "XF")},
        {"daily_refresh", false},
        {"show_consent_confirmation", false},
        {"consent_types", {"account_details", "transactions_details"}},
        {"provider_id", record.value("id", "")},
        {"provider_code", c.providerCode},
        {"provider_name", record.value("name", "")},
        {"status", c.status},
        {"store_credentials", true},
        {"customer_id", c.customerId},
        {"created_at", bankingTimeText(c.createdAt)},
        {"updated_at", bankingTimeText(c.updatedAt)},
        {"consent_given_at", c.consentGivenAt ? json(bankingTimeText(*c.consentGivenAt)) : json()},
        {"last_success_at", c.lastSuccessAt ? json(bankingTimeText(*c.lastSuccessAt)) : json()},
        {"next_refresh_possible_at",
         c.nextRefreshAt ? json(bankingTimeText(*c.nextRefreshAt)) : json()},
    };
    // The highest attempt id is the current attempt, the same choice BankingConnections::advance
    // makes.
    const SqlRows attempts = tx.query(
        "SELECT attempt_id, stage_index, stage_id, stage_at, finished, partial, success_at, "
        "fail_at, fail_message, created_at, updated_at FROM banking_attempts "
        "WHERE connection_id = $1 ORDER BY attempt_id DESC LIMIT 1",
        {c.id});
    // A connection without attempts is answered without a "last_attempt" key instead of a null
    // one.
    if (attempts.empty()) return connection;
    const SqlRow& a = attempts[0];
    const json& names = script["stages"]["names"];
    const std::int64_t index = sqlInt(a[1]);
    // The attempt stores an index, and its name comes from the script as it is now. An index
    // beyond the names, for example 5 after the script was replaced by one of three stages, is
    // shown as "start".
    const std::string stageName =
        names.is_array() && index >= 0 && index < static_cast<std::int64_t>(names.size())
            ? names[index].get<std::string>()
            : std::string("start");
    // The stage's name alone decides this: it brings the "sms" field and the prompt, and other
    // stages get an empty list and empty text.
    const bool interactive = stageName == "interactive";
    json stage = {
        {"id", std::to_string(sqlInt(a[2]))},
        {"name", stageName},
        {"interactive_fields_names", interactive ? json{"sms"} : json::array()},
        {"interactive_html", interactive ? "<div>Enter the code the bank sent you</div>" : ""},
        {"created_at", bankingTimeText(sqlInt(a[3]))},
        {"updated_at", bankingTimeText(sqlInt(a[3]))},
    };
    connection["last_attempt"] = {
        {"id", std::to_string(sqlInt(a[0]))},
        {"automatic_fetch", false},
        {"daily_refresh", false},
        {"finished", sqlInt(a[4]) != 0},
        {"partial", sqlInt(a[5]) != 0},
        {"fail_message", isNull(a[8]) ? json() : json(sqlText(a[8]))},
        {"success_at", bcd::timeOrNull(a[6])},
        {"fail_at", bcd::timeOrNull(a[7])},
        {"created_at", bankingTimeText(sqlInt(a[9]))},
        {"updated_at", bankingTimeText(sqlInt(a[10]))},
        {"last_stage", stage},
    };
    return connection;
}

// Answers the first armed fault of this identity and kind that the caller's matcher accepts, and
// uses up one of its remaining uses. Faults are tried in the order of their ids; one whose body is
// not valid JSON is passed over and keeps its uses.
std::optional<json> BankingContext::takeFault(const std::string& identity, const std::string& kind,
                                              const std::function<bool(const json&)>& matches) {
    if (!faultsArmed_.load()) return std::nullopt;
    // Read first, beside other readers: a call without an armed fault writes nothing.
    SqlRows rows;
    store_.transaction(
        [&](SqlTransaction& tx) {
            rows = tx.query(
                "SELECT fault_id, body FROM banking_faults WHERE identity_id = $1 AND kind = $2 "
                "AND remaining > 0 ORDER BY fault_id",
                {identity, kind});
        },
        SqlStore::Isolation::ReadOnly);
    // The matcher runs between the two transactions, so it holds no lock on the store.
    for (const SqlRow& row : rows) {
        json body = json::parse(sqlText(row[1]), nullptr, false);
        if (body.is_discarded() || !matches(body)) continue;
        std::int64_t taken = 0;
        store_.transaction([&](SqlTransaction& tx) {
            // The check on remaining is repeated because the rows were read in an earlier
            // transaction. If two calls both saw a last use, one update changes a row and gets 1,
            // the other gets 0 and moves on, so a fault is never taken more often than it was
            // armed.
            taken = tx.exec(
                "UPDATE banking_faults SET remaining = remaining - 1 WHERE fault_id = $1 AND "
                "remaining > 0",
                {sqlInt(row[0])});
        });
        // Another call took its last use meanwhile: look at the next one.
        if (taken > 0) return body;
    }
    return std::nullopt;
}

std::optional<std::string> BankingContext::identityOfEmail(SqlTransaction& tx,
                                                           const std::string& email) {
    std::string key = email;
    // The lookup goes by a lower-case key, so Alice@x and alice@x find the same user. The cast to
    // unsigned char is needed because tolower is undefined for negative values, which bytes above
    // 127 can be where char is signed.
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const SqlRows rows = tx.query(
        "SELECT identity_id FROM sync_users WHERE email_key = $1 AND deleted = 0", {key});
    if (rows.empty()) return std::nullopt;
    return sqlText(rows[0][0]);
}

// DISTINCT makes devices that share a token count once, so they get one push together; removed
// devices and those without a token are left out.
std::vector<std::string> BankingContext::pushTokensOf(SqlTransaction& tx,
                                                      const std::string& identity) {
    const SqlRows rows = tx.query(
        "SELECT DISTINCT push_token FROM sync_devices WHERE user_id = $1 AND removed = 0 AND "
        "push_token <> '' ORDER BY push_token",
        {identity});
    std::vector<std::string> tokens;
    for (const SqlRow& row : rows) tokens.push_back(sqlText(row[0]));
    return tokens;
}

// Answers how many pushes were queued, which can be fewer than the user's tokens. The tokens are
// read in a short transaction of their own that has ended before the first send, so the store is
// not held while pushes go out.
std::size_t BankingContext::sendWebhook(const std::string& identity, const std::string& payload) {
    if (push_ == nullptr) return 0;
    std::vector<std::string> tokens;
    store_.transaction([&](SqlTransaction& tx) { tokens = pushTokensOf(tx, identity); },
                       SqlStore::Isolation::ReadOnly);
    std::size_t sent = 0;
    for (const std::string& token : tokens) {
        if (push_->send(token, payload) == PushSendResult::Queued) ++sent;
    }
    return sent;
}

std::string bankingTimeText(std::int64_t seconds) { return bcd::utcText(seconds, "%Y-%m-%dT%H:%M:%SZ"); }

std::string bankingDayText(std::int64_t seconds) { return bcd::utcText(seconds, "%Y-%m-%d"); }

// Reads a day as midnight UTC, the reverse of bankingDayText: "1970-01-02" gives 86400. The length
// and both dashes are checked first because strptime also takes shorter numbers such as
// "2024-1-2".
std::optional<std::int64_t> bankingDayOf(const std::string& text) {
    std::tm tm{};
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const char* end = strptime(text.c_str(), "%Y-%m-%d", &tm);
    // strptime stops where its format ends, so anything left over has to be refused here.
    if (end == nullptr || *end != '\0') return std::nullopt;
    return static_cast<std::int64_t>(timegm(&tm));
}

std::optional<std::int64_t> bankingIdOf(const std::string& text) {
    // Eighteen digits at most keep stoll from overflowing, as 999999999999999999 is below the
    // 64-bit limit of about 9.22e18. Signs and spaces, which stoll would accept, are refused by
    // the digit check.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return std::stoll(text);
}

// Puts the response between a fixed head and tail as text. It is not parsed or checked, so the
// caller must pass one complete JSON value. The full length is reserved first so that a long
// answer does not grow step by step.
HttpResponse bankingReply(const std::string& responseJson) {
    HttpResponse reply;
    reply.body.reserve(kBankingReplyHead.size() + responseJson.size() + kBankingReplyTail.size());
    reply.body = kBankingReplyHead;
    reply.body += responseJson;
    reply.body += kBankingReplyTail;
    return reply;
}

// A refusal is told by Status 1 and the Error object in the body; the HTTP status stays at the
// reply's default. For a provider error the message appears twice, at the top and beside the
// class.
HttpResponse bankingRefusalReply(const BankingRefusal& refusal) {
    json error = {{"ErrorType", refusal.type()},
                  {"Message", refusal.what()},
                  {"Line", bcd::kErrorLine}};
    if (!refusal.errorClass().empty()) {
        error["ProviderError"] = {{"class", refusal.errorClass()}, {"message", refusal.what()}};
    }
    HttpResponse reply;
    reply.body = json{{"Status", 1}, {"Response", nullptr}, {"Error", error}}.dump();
    return reply;
}

// A flat form in which "Error" is the number 1 and not an object, with the line under "ErrorLine",
// so the two error forms cannot be swapped for one another.
HttpResponse bankingOlderFormReply(const std::string& type, const std::string& message) {
    HttpResponse reply;
    reply.body = json{{"Error", 1},
                      {"ErrorType", type},
                      {"Message", message},
                      {"ErrorLine", bcd::kErrorLine}}
                     .dump();
    return reply;
}

// Turns the two expected exceptions into replies of different kinds: a refusal into the banking
// error body, a malformed request into the sync code's bad-request reply. Other exceptions pass
// through to the caller. A refusal thrown inside a store transaction leaves that call before it
// gets here.
HttpResponse bankingGuarded(const std::function<HttpResponse()>& route) {
    try {
        return route();
    } catch (const BankingRefusal& refusal) {
        return bankingRefusalReply(refusal);
    } catch (const SyncBadRequest& bad) {
        return syncBadRequest(bad.what());
    }
}

}  // namespace orvc
