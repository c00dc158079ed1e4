/*
 * Takes a posted consent body through four steps in a fixed order: the peer's rate limit, the
 * check of the raw text, the numbered insert and the line in the file. The insert and the line
 * rest on the check, since they read members without testing types again. The sequence number is
 * worked out inside the transaction and carried out of it to the file's line, so the two can be
 * matched.
 */
#include "server/analytics/ConsentLog.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace consent_log_detail {

using nlohmann::json;

constexpr const char* kRateGroup = "consent";
// Both passes over names in problemOf use this list: a name outside it is refused and a name in it
// must be present. Adding one here makes it mandatory for clients.
constexpr const char* kMembers[] = {"deviceId", "appName",  "appVersion",
                                    "consents", "action",   "actionDate"};

// Capitals fail, so a device digest has one spelling and its records share one numbering.
bool isLowerHex(const std::string& text, size_t length) {
    return text.size() == length &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Nine digits at most keep the number below 1000000000, within a 32-bit int. "007" passes; "1.0"
// and "-1" do not.
bool isDecimal(const std::string& text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The limit counts bytes: a text of two-byte UTF-8 letters reaches it at 100 letters.
bool isText(const json& value) {
    return value.is_string() && !value.get<std::string>().empty() &&
           value.get<std::string>().size() <= 200;
}

HttpResponse answer(int status, const json& body) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace("Content-Type", "application/json");
    response.body = body.dump();
    return response;
}

}  // namespace consent_log_detail

namespace cld = consent_log_detail;

// Dividing by 60.0 keeps the fraction: 30 a minute refills 0.5 a second with a burst of 30, where
// whole division would give no refill.
ConsentLog::ConsentLog(SqlStore& store, const ServerClock& clock,
                       const std::filesystem::path& dataDir, int recordsPerMinute)
    : store_(store), clock_(clock), lines_(dataDir / "logs" / "consent.jsonl") {
    // 60 a minute: one a second, the whole minute's worth at once.
    limiter_.setLimit(cld::kRateGroup, {recordsPerMinute / 60.0, double(recordsPerMinute)});
}

void ConsentLog::registerWith(CloudServer& server) {
    // Unsigned: the log takes a record from any installation, signed in or not.
    const RouteSpec spec{kService, kService, ErrorShape::ApiGateway, ""};
    // The handler holds `this`, so the log must outlive the server's calls to this route.
    server.addRoute("POST", kPath, spec,
                    [this](HttpRequest& request) { return receive(request); });
}

std::string ConsentLog::problemOf(const std::string& body) {
    // With `false` a syntax error yields a discarded value instead of an exception.
    const auto record = cld::json::parse(body, nullptr, false);
    if (record.is_discarded() || !record.is_object()) return "The record must be a JSON object";
    for (const auto& [name, value] : record.items()) {
        if (std::find_if(std::begin(cld::kMembers), std::end(cld::kMembers),
                         [&](const char* member) { return name == member; }) ==
            std::end(cld::kMembers)) {
            return "Unknown member " + name;
        }
    }
    // Must come before the checks below: `[]` on a const json object has no defined result for a
    // missing key.
    for (const char* member : cld::kMembers) {
        if (!record.contains(member)) return std::string("Missing member ") + member;
    }
    if (!record["deviceId"].is_string() ||
        !cld::isLowerHex(record["deviceId"].get<std::string>(), 32)) {
        return "deviceId must be 32 lower-case hex digits";
    }
    if (!cld::isText(record["appName"]) || !cld::isText(record["appVersion"])) {
        return "appName and appVersion must be texts";
    }
    const auto& action = record["action"];
    if (!action.is_string() ||
        std::find_if(std::begin(kActions), std::end(kActions), [&](const char* name) {
            return action.get<std::string>() == name;
        }) == std::end(kActions)) {
        return "Unknown action";
    }
    const auto& date = record["actionDate"];
    // 1766188800.0 parses as a float and is refused. 9223372036854775808 parses as unsigned, turns
    // negative in the conversion and is refused too.
    if (!date.is_number_integer() || date.get<std::int64_t>() < 0) {
        return "actionDate must be whole seconds since 1970";
    }
    const auto& consents = record["consents"];
    // An empty list passes; 17 entries get the same answer as a value that is no list.
    if (!consents.is_array() || consents.size() > 16) return "consents must be a list";
    for (const auto& consent : consents) {
        if (!consent.is_object() || consent.size() != 2 || !consent.contains("type") ||
            !consent.contains("version") || !cld::isText(consent["type"]) ||
            !consent["version"].is_string() ||
            !cld::isDecimal(consent["version"].get<std::string>())) {
            return "Each consent needs a type and a decimal version text";
        }
    }
    return {};
}

HttpResponse ConsentLog::receive(const HttpRequest& request) {
    // Taken before the body is looked at, so malformed records use up the peer's allowance as
    // well.
    if (const int retryAfter = limiter_.take(request.peer, cld::kRateGroup, clock_.nowMillis())) {
        return errorReply(ErrorShape::ApiGateway, 429, "TooManyRequestsException",
                          api_gateway::kTooManyRequests, retryAfter);
    }
    if (const std::string problem = problemOf(request.body); !problem.empty()) {
        return cld::answer(200, {{"successful", false}, {"error", problem}});
    }
    const auto record = cld::json::parse(request.body);
    const std::string digest = record["deviceId"];
    const std::int64_t now = clock_.nowSeconds();
    std::int64_t seq = 0;
    // The number is the highest one plus 1, so reading it and inserting must not interleave with
    // another record of the device: two that both read 4 would both write 5.
    store_.transaction(
        [&](SqlTransaction& tx) {
            const SqlRows rows = tx.query(
                "SELECT COALESCE(MAX(seq), 0) FROM consent_records WHERE device_digest = $1",
                {digest});
            seq = (rows.empty() ? 0 : sqlInt(rows[0][0])) + 1;
            tx.exec(
                "INSERT INTO consent_records (device_digest, seq, app_name, app_version, action, "
                "action_date, consents, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                {digest, seq, record["appName"].get<std::string>(),
                 record["appVersion"].get<std::string>(), record["action"].get<std::string>(),
                 record["actionDate"].get<std::int64_t>(), record["consents"].dump(), now});
        },
        SqlStore::Isolation::Serializable);
    // After the commit: a line in the file is a record the store holds.
    cld::json line = record;
    // Neither name can overwrite a client's value, as problemOf refuses members outside its list.
    // `ts` is in milliseconds, the row's received_at in seconds.
    line["ts"] = clock_.nowMillis();
    line["seq"] = seq;
    lines_.writeLine(line.dump());
    return cld::answer(200, {{"successful", true}});
}

}  // namespace orvc
