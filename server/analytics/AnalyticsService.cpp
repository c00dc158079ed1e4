/*
 * Serves endpoint and event calls under one path prefix and keeps each endpoint as a JSON document
 * in the SQL store. dispatch splits the path into application id and tail and picks a handler; the
 * handlers check the whole body first, then merge it over the stored document in a serializable
 * transaction, and then append to a log of names and types. Events themselves are not stored: only
 * their types reach the log. Calls that are refused return before both the store and the log.
 */
#include "server/analytics/AnalyticsService.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

#include "server/analytics/ConsentLog.h"
#include "server/common/ErrorReplies.h"
#include "server/common/ServerClock.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace analytics_service_detail {

using nlohmann::json;

// The fields an EndpointRequest may carry; the rest of a body is not kept.
constexpr const char* kEndpointFields[] = {"Address",   "Attributes",     "ChannelType",
                                           "Demographic", "EffectiveDate", "EndpointStatus",
                                           "Location",  "Metrics",        "OptOut",
                                           "RequestId", "User"};
// Fields whose objects are merged key by key with what the endpoint had.
constexpr const char* kMergedObjects[] = {"Attributes", "Demographic", "Location", "Metrics",
                                          "User"};

// The error code travels in a header, while the body holds the message and a fresh request id of
// 16 random bytes, written as 32 hex digits.
HttpResponse pinpointError(int status, const std::string& code, const std::string& message) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace("x-amzn-ErrorType", code);
    response.body = json{{"Message", message}, {"RequestID", hexLower(randomBytes(16))}}.dump();
    return response;
}

HttpResponse jsonReply(int status, const json& body) {
    HttpResponse response;
    response.status = status;
    response.body = body.dump();
    return response;
}

// The endpoint request's known fields, or a text saying what is wrong.
bool readEndpointRequest(const json& body, json& out, std::string& problem) {
    if (!body.is_object()) {
        problem = "The endpoint request must be a JSON object";
        return false;
    }
    // Unknown fields are dropped without an error. A later check can still fail after `out` has
    // been filled, so callers must go by the return value and not by what `out` holds.
    out = json::object();
    for (const char* field : kEndpointFields) {
        if (body.contains(field)) out[field] = body[field];
    }
    // Checked before the general loop so that the message can name the attribute:
    // {"Attributes":{"A":"x"}} is refused with "Attribute A must be a list of texts". An empty
    // list passes.
    if (out.contains("Attributes")) {
        const auto& attributes = out["Attributes"];
        if (!attributes.is_object()) {
            problem = "Attributes must be an object of lists of texts";
            return false;
        }
        for (const auto& [name, values] : attributes.items()) {
            if (!values.is_array()) {
                problem = "Attribute " + name + " must be a list of texts";
                return false;
            }
            for (const auto& value : values) {
                if (!value.is_string()) {
                    problem = "Attribute " + name + " must be a list of texts";
                    return false;
                }
            }
        }
    }
    // An absent field passes, but an explicit null is not an object and is refused. mergedEndpoint
    // relies on this check when it walks the keys of these fields. The remaining fields, Address
    // among them, are kept whatever their type.
    for (const char* field : kMergedObjects) {
        if (out.contains(field) && !out[field].is_object()) {
            problem = std::string(field) + " must be an object";
            return false;
        }
    }
    return true;
}

// `update` laid over `stored`: scalar fields replaced, the merged objects key by key.
json mergedEndpoint(json stored, const json& update) {
    // A stored body that could not be parsed arrives as a discarded value, which is no object, so
    // the update then starts from an empty document.
    if (!stored.is_object()) stored = json::object();
    for (const auto& [field, value] : update.items()) {
        bool merged = false;
        for (const char* name : kMergedObjects) {
            if (field == name && stored.contains(field) && stored[field].is_object()) {
                // The merge goes one level deep and replaces lists whole. Stored
                // {"SyncType":["Disabled"],"OnlineBanking":["None"]} with an update of
                // {"SyncType":["Orvane"]} becomes
                // {"SyncType":["Orvane"],"OnlineBanking":["None"]}.
                for (const auto& [key, inner] : value.items()) stored[field][key] = inner;
                merged = true;
            }
        }
        // Reached by scalar fields and by a merged object the endpoint did not have yet. A null
        // scalar is stored as null; it does not remove the field.
        if (!merged) stored[field] = value;
    }
    return stored;
}

// The names come out sorted, since a json object keeps its keys in order. A null `endpoint`, as
// putEvents passes for an item without one, gives an empty list.
std::vector<std::string> attributeNames(const json& endpoint) {
    std::vector<std::string> names;
    if (endpoint.contains("Attributes") && endpoint["Attributes"].is_object()) {
        for (const auto& [name, value] : endpoint["Attributes"].items()) names.push_back(name);
    }
    return names;
}

// readEndpointRequest does not check the type of Address, so a number or an object here counts as
// no address, and the log line then leaves the field out.
std::string addressOf(const json& endpoint) {
    return endpoint.contains("Address") && endpoint["Address"].is_string()
               ? endpoint["Address"].get<std::string>()
               : std::string();
}

// Formats UTC with milliseconds: 1500 gives "1970-01-01T00:00:01.500Z". The time must not be
// before 1970, as the remainder would turn negative. gmtime_r fills the caller's own struct, which
// keeps parallel requests from sharing a buffer.
std::string isoTime(std::int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(millis % 1000));
    return text;
}

// Writes the endpoint (merged with the stored one) in one transaction.
void storeEndpoint(SqlStore& store, const std::string& appId, const std::string& endpointId,
                   const std::string& identity, const json& update, std::int64_t now) {
    // The read and the write must share this serializable transaction: two calls that both read
    // the old body and then wrote it back would otherwise lose one call's attributes.
    store.transaction(
        [&](SqlTransaction& tx) {
            const SqlRows rows = tx.query(
                "SELECT body, created_at FROM analytics_endpoints WHERE app_id = $1 AND "
                "endpoint_id = $2",
                {appId, endpointId});
            json stored = json::object();
            // Used for a new endpoint only. An existing row keeps its first creation time, because
            // the conflict branch below leaves created_at alone; the identity, by contrast,
            // becomes that of the latest caller.
            std::int64_t created = now;
            if (!rows.empty()) {
                stored = json::parse(sqlText(rows[0][0]), nullptr, false);
                created = sqlInt(rows[0][1]);
            }
            const json merged = mergedEndpoint(std::move(stored), update);
            tx.exec(
                "INSERT INTO analytics_endpoints (app_id, endpoint_id, identity_id, body, "
                "created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (app_id, "
                "endpoint_id) DO UPDATE SET identity_id = $3, body = $4, updated_at = $6",
                {appId, endpointId, identity, merged.dump(), created, now});
        },
        SqlStore::Isolation::Serializable);
}

}  // namespace analytics_service_detail

namespace asd = analytics_service_detail;

std::string maskedAddress(const std::string& address) {
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0) return address;
    return address.substr(0, 1) + "***" + address.substr(at);
}

AnalyticsLog::AnalyticsLog(std::filesystem::path file) : file_(std::move(file)) {
    std::filesystem::create_directories(file_.parent_path());
    // O_APPEND puts each write at the end of the file, even with another writer on it, and
    // O_CLOEXEC keeps the descriptor out of programs the process starts. The 0600 mode counts only
    // when the file is created here.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd_ < 0) throw std::runtime_error("cannot open " + file_.string());
}

AnalyticsLog::~AnalyticsLog() {
    if (fd_ >= 0) ::close(fd_);
}

void AnalyticsLog::write(const AnalyticsLogEntry& entry) {
    nlohmann::json line = {{"ts", entry.tsMillis},         {"identity", entry.identity},
                           {"endpoint", entry.endpointId}, {"operation", entry.operation},
                           {"attributes", entry.attributes}, {"events", entry.eventTypes}};
    // Masking happens here, so callers pass the address as they received it. An empty one leaves
    // the key out instead of writing an empty text.
    if (!entry.address.empty()) line["address"] = maskedAddress(entry.address);
    writeLine(line.dump());
}

void AnalyticsLog::writeLine(const std::string& line) {
    const std::string text = line + "\n";
    // Held until the whole line is out: write may take only part of the text, and without the lock
    // another thread's line could land between the pieces.
    std::lock_guard lock(mutex_);
    // One write a line under O_APPEND: a reader never sees half a line from this process.
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
        // An error gives up the rest of the line and is not reported to the caller, whose request
        // carries on.
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

// log_ is built from settings_ because the parameter has been moved from by then. This depends on
// the class declaring settings_ before log_, as members are initialised in declaration order. The
// store and the clock are held by reference and must outlive the service.
AnalyticsService::AnalyticsService(SqlStore& store, const ServerClock& clock,
                                   AnalyticsSettings settings)
    : store_(store),
      clock_(clock),
      settings_(std::move(settings)),
      log_(settings_.dataDir / "logs" / "analytics.jsonl") {
    // The tables are brought up to date before the consent log is built on the same store.
    Migrator(store_).migrate("analytics", analyticsMigrations(), clock_.nowSeconds());
    consent_ = std::make_unique<ConsentLog>(store_, clock_, settings_.dataDir,
                                            settings_.consentRecordsPerMinute);
}

// Defined here because the header only forward-declares ConsentLog, and unique_ptr needs the
// complete type to delete it.
AnalyticsService::~AnalyticsService() = default;

// One handler serves the three methods and dispatch tells them apart. The handlers capture `this`,
// so the server must have stopped before the service is destroyed.
void AnalyticsService::registerWith(CloudServer& server) {
    const RouteSpec spec{"analytics", "analytics", ErrorShape::Gateway, "mobiletargeting"};
    const std::string prefix = std::string(kPathPrefix) + "*";
    for (const char* method : {"GET", "PUT", "POST"}) {
        server.addRoute(method, prefix, spec,
                        [this](HttpRequest& request) { return dispatch(request); });
    }
    consent_->registerWith(server);
}

HttpResponse AnalyticsService::dispatch(HttpRequest& request) {
    // {app}/endpoints/{id} or {app}/events
    const std::string rest = request.path.substr(std::string(kPathPrefix).size());
    // The route has matched the prefix, so `rest` starts at the application id: "abc/endpoints/d1"
    // gives "abc" and "endpoints/d1". Without a slash the whole text is the application id and the
    // tail is empty, which ends in the 404 at the bottom.
    const size_t slash = rest.find('/');
    const std::string appId = rest.substr(0, slash);
    const std::string tail = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // The separate test for empty matters when no application id is configured: a path with an
    // empty id would otherwise match it.
    if (appId != settings_.applicationId || appId.empty()) {
        return asd::pinpointError(404, "NotFoundException", "Resource not found");
    }
    constexpr std::string_view kEndpoints = "endpoints/";
    if (tail.rfind(kEndpoints, 0) == 0) {
        const std::string endpointId = tail.substr(kEndpoints.size());
        // An endpoint id is one path segment, so "endpoints/a/b" is unknown and is not read as the
        // id "a/b".
        if (endpointId.empty() || endpointId.find('/') != std::string::npos) {
            return asd::pinpointError(404, "NotFoundException", "Resource not found");
        }
        if (request.method == "GET") return getEndpoint(request, endpointId);
        if (request.method == "PUT") return updateEndpoint(request, endpointId);
    } else if (tail == "events" && request.method == "POST") {
        return putEvents(request);
    }
    // A known path with the wrong method ends here too: POST on an endpoint is answered 404, not
    // 405.
    return asd::pinpointError(404, "NotFoundException", "Resource not found");
}

HttpResponse AnalyticsService::getEndpoint(const HttpRequest& request,
                                           const std::string& endpointId) {
    std::optional<nlohmann::json> found;
    std::int64_t created = 0;
    store_.transaction(
        [&](SqlTransaction& tx) {
            const SqlRows rows = tx.query(
                "SELECT body, created_at FROM analytics_endpoints WHERE app_id = $1 AND "
                "endpoint_id = $2",
                {settings_.applicationId, endpointId});
            if (!rows.empty()) {
                found = nlohmann::json::parse(sqlText(rows[0][0]), nullptr, false);
                created = sqlInt(rows[0][1]);
            }
        },
        SqlStore::Isolation::ReadOnly);
    // A row whose body is not a JSON object is answered like a missing one, and neither leaves a
    // log line.
    if (!found || !found->is_object()) {
        return asd::pinpointError(404, "NotFoundException", "Resource not found");
    }
    nlohmann::json reply = *found;
    // These three are not among the fields kept from a request, so they are added on each read and
    // no client can set them. The creation time is stored in seconds, hence the factor of 1000.
    reply["Id"] = endpointId;
    reply["ApplicationId"] = settings_.applicationId;
    reply["CreationDate"] = asd::isoTime(created * 1000);
    log_.write({clock_.nowMillis(), request.caller.identityId, endpointId, "GetEndpoint", {}, {},
                ""});
    return asd::jsonReply(200, reply);
}

HttpResponse AnalyticsService::updateEndpoint(const HttpRequest& request,
                                              const std::string& endpointId) {
    // With exceptions turned off, broken JSON gives a discarded value, which is answered with a
    // 400 below.
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    nlohmann::json endpoint;
    std::string problem;
    if (body.is_discarded()) {
        return asd::pinpointError(400, "BadRequestException", "The body is not JSON");
    }
    if (!asd::readEndpointRequest(body, endpoint, problem)) {
        return asd::pinpointError(400, "BadRequestException", problem);
    }
    asd::storeEndpoint(store_, settings_.applicationId, endpointId, request.caller.identityId,
                       endpoint, clock_.nowSeconds());
    // Written after the transaction, so an update that throws leaves no line. The names are those
    // this call sent, not those of the merged endpoint.
    log_.write({clock_.nowMillis(), request.caller.identityId, endpointId, "UpdateEndpoint",
                asd::attributeNames(endpoint), {}, asd::addressOf(endpoint)});
    return asd::jsonReply(
        202, {{"Message", "Accepted"}, {"RequestID", hexLower(randomBytes(16))}});
}

HttpResponse AnalyticsService::putEvents(const HttpRequest& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("BatchItem") ||
        !body["BatchItem"].is_object()) {
        return asd::pinpointError(400, "BadRequestException",
                                  "The events request needs a BatchItem object");
    }
    const auto& items = body["BatchItem"];
    // Checked whole before anything is kept: a refused call changes nothing.
    size_t eventCount = 0;
    // Runs parallel to `items`: entry i belongs to the i-th item. The second loop relies on that,
    // which holds because `body` is const and both loops walk it in the same key order.
    std::vector<std::pair<std::string, nlohmann::json>> endpoints;
    for (const auto& [endpointId, item] : items.items()) {
        if (endpointId.empty() || !item.is_object()) {
            return asd::pinpointError(400, "BadRequestException",
                                      "Each batch item needs an endpoint id and an object");
        }
        // Stays null when the item has no Endpoint.
        nlohmann::json endpoint;
        std::string problem;
        if (item.contains("Endpoint") &&
            !asd::readEndpointRequest(item["Endpoint"], endpoint, problem)) {
            return asd::pinpointError(400, "BadRequestException", problem);
        }
        if (item.contains("Events")) {
            if (!item["Events"].is_object()) {
                return asd::pinpointError(400, "BadRequestException", "Events must be an object");
            }
            // Counts across the whole batch and includes events that turn out invalid later: 60
            // under one endpoint and 41 under another make 101 and refuse the call, while exactly
            // 100 pass.
            eventCount += item["Events"].size();
        }
        endpoints.emplace_back(endpointId, std::move(endpoint));
    }
    if (eventCount > kMaxEventsPerCall) {
        return asd::pinpointError(400, "BadRequestException",
                                  "A call takes at most 100 events");
    }
    nlohmann::json results = nlohmann::json::object();
    size_t index = 0;
    for (const auto& [endpointId, item] : items.items()) {
        const nlohmann::json& endpoint = endpoints[index++].second;
        // Empty covers a null, an {} and an Endpoint that held only unknown fields; none of them
        // creates or touches a row. Each of the others is stored in a transaction of its own.
        if (!endpoint.empty()) {
            asd::storeEndpoint(store_, settings_.applicationId, endpointId,
                               request.caller.identityId, endpoint, clock_.nowSeconds());
        }
        nlohmann::json eventResults = nlohmann::json::object();
        std::vector<std::string> types;
        if (item.contains("Events")) {
            for (const auto& [eventId, event] : item["Events"].items()) {
                // The order of the tests matters: indexing a const json by a missing key is
                // undefined, so contains must come first. An invalid event gets a 400 of its own
                // while its neighbours and the call as a whole still get 202.
                const bool valid = event.is_object() && event.contains("EventType") &&
                                   event["EventType"].is_string() &&
                                   !event["EventType"].get<std::string>().empty();
                if (valid) {
                    types.push_back(event["EventType"].get<std::string>());
                    eventResults[eventId] = {{"Message", "Accepted"}, {"StatusCode", 202}};
                } else {
                    eventResults[eventId] = {{"Message", "An event needs its EventType"},
                                             {"StatusCode", 400}};
                }
            }
        }
        // The endpoint part reads 202 even when the item brought no Endpoint to store.
        results[endpointId] = {
            {"EndpointItemResponse", {{"Message", "Accepted"}, {"StatusCode", 202}}},
            {"EventsItemResponse", eventResults}};
        // One line for each batch item, not for each call; an item whose events were all invalid
        // still gets its line, with an empty list of types.
        log_.write({clock_.nowMillis(), request.caller.identityId, endpointId, "PutEvents",
                    asd::attributeNames(endpoint), types, asd::addressOf(endpoint)});
    }
    return asd::jsonReply(202, {{"EventsResponse", {{"Results", results}}}});
}

}  // namespace orvc
