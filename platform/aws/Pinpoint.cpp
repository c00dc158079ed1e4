#include "platform/aws/Pinpoint.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <set>
#include <unordered_set>
#include <unordered_map>
#include <cinttypes>
#include <deque>
#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/aws/SigV4Signer.h"
#include "platform/aws/SignedRequest.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"

namespace aws {

namespace pinpoint_detail {

using nlohmann::json;

constexpr size_t kEventsPerCall = 100;
// How long one call of a submission may take before it counts as failed.
constexpr double kCallSeconds = 60;

int64_t nowMillis() { return static_cast<int64_t>(fnd::Date::now().timeIntervalSince1970() * 1000); }

void putText(json& object, const char* key, const std::string& value) {
    if (!value.empty()) object[key] = value;
}
std::string textOf(const json& object, const char* key) {
    return object.contains(key) && object[key].is_string() ? object[key].get<std::string>() : "";
}

json demographicJson(const PinpointDemographic& d) {
    json out = json::object();
    putText(out, "AppVersion", d.appVersion);
    putText(out, "Locale", d.locale);
    putText(out, "Make", d.make);
    putText(out, "Model", d.model);
    putText(out, "Platform", d.platform);
    putText(out, "PlatformVersion", d.platformVersion);
    putText(out, "Timezone", d.timezone);
    return out;
}
PinpointDemographic demographicOf(const json& j) {
    return {textOf(j, "AppVersion"), textOf(j, "Locale"),         textOf(j, "Make"),
            textOf(j, "Model"),      textOf(j, "Platform"),       textOf(j, "PlatformVersion"),
            textOf(j, "Timezone")};
}
json locationJson(const PinpointLocation& l) {
    json out = json::object();
    putText(out, "City", l.city);
    putText(out, "Country", l.country);
    if (l.latitude) out["Latitude"] = *l.latitude;
    if (l.longitude) out["Longitude"] = *l.longitude;
    putText(out, "PostalCode", l.postalCode);
    putText(out, "Region", l.region);
    return out;
}
PinpointLocation locationOf(const json& j) {
    PinpointLocation l{textOf(j, "City"), textOf(j, "Country"), std::nullopt, std::nullopt,
                       textOf(j, "PostalCode"), textOf(j, "Region")};
    if (j.contains("Latitude") && j["Latitude"].is_number()) l.latitude = j["Latitude"].get<double>();
    if (j.contains("Longitude") && j["Longitude"].is_number()) l.longitude = j["Longitude"].get<double>();
    return l;
}

json endpointJson(const PinpointEndpointRequest& e) {
    json out = json::object();
    putText(out, "Address", e.address);
    if (!e.attributes.empty()) out["Attributes"] = e.attributes;
    putText(out, "ChannelType", e.channelType);
    if (e.demographic) out["Demographic"] = demographicJson(*e.demographic);
    putText(out, "EffectiveDate", e.effectiveDate);
    putText(out, "EndpointStatus", e.endpointStatus);
    if (e.location) out["Location"] = locationJson(*e.location);
    if (!e.metrics.empty()) out["Metrics"] = e.metrics;
    putText(out, "OptOut", e.optOut);
    putText(out, "RequestId", e.requestId);
    if (e.userId) {
        out["User"] = e.userId->empty() ? json{{"UserId", nullptr}} : json{{"UserId", *e.userId}};
    }
    return out;
}
PinpointEndpointRequest endpointOf(const json& j) {
    PinpointEndpointRequest e;
    e.address = textOf(j, "Address");
    if (j.contains("Attributes") && j["Attributes"].is_object()) {
        for (const auto& [key, values] : j["Attributes"].items()) {
            if (!values.is_array()) continue;
            for (const auto& value : values) {
                if (value.is_string()) e.attributes[key].push_back(value.get<std::string>());
            }
        }
    }
    e.channelType = textOf(j, "ChannelType");
    if (j.contains("Demographic") && j["Demographic"].is_object()) e.demographic = demographicOf(j["Demographic"]);
    e.effectiveDate = textOf(j, "EffectiveDate");
    e.endpointStatus = textOf(j, "EndpointStatus");
    if (j.contains("Location") && j["Location"].is_object()) e.location = locationOf(j["Location"]);
    if (j.contains("Metrics") && j["Metrics"].is_object()) {
        for (const auto& [key, value] : j["Metrics"].items()) {
            if (value.is_number()) e.metrics[key] = value.get<double>();
        }
    }
    e.optOut = textOf(j, "OptOut");
    e.requestId = textOf(j, "RequestId");
    if (j.contains("User") && j["User"].is_object()) e.userId = textOf(j["User"], "UserId");
    return e;
}

// JSON text is written with bytes that are not UTF-8 replaced, never refused: a submission
// must not end on one odd attribute.
std::string jsonText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Appends `text` as a JSON string.
void appendString(std::string& out, const std::string& text) { out += jsonText(text); }

// Appends an event of a PutEvents call as JSON text, keys in order: the calls' bodies are
// mostly events, and a JSON tree of them costs more to build and write than the text.
void appendEventText(std::string& out, const PinpointServiceEvent& e) {
    out += '{';
    if (!e.attributes.empty()) {
        out += "\"Attributes\":{";
        bool first = true;
        for (const auto& [key, value] : e.attributes) {
            if (!first) out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            appendString(out, value);
        }
        out += "},";
    }
    out += "\"EventType\":";
    appendString(out, e.eventType);
    if (!e.metrics.empty()) {
        out += ",\"Metrics\":";
        out += jsonText(e.metrics);
    }
    if (e.session) {
        out += ",\"Session\":{";
        if (e.session->duration) {
            out += "\"Duration\":" + std::to_string(*e.session->duration) + ',';
        }
        out += "\"Id\":";
        appendString(out, e.session->id);
        out += ",\"StartTimestamp\":";
        appendString(out, e.session->startTimestamp);
        if (e.session->stopTimestamp) {
            out += ",\"StopTimestamp\":";
            appendString(out, *e.session->stopTimestamp);
        }
        out += '}';
    }
    out += ",\"Timestamp\":";
    appendString(out, e.timestamp);
    out += '}';
}

fnd::Error serviceError(int64_t status, const std::string& body) {
    const json reply = json::parse(body, nullptr, false);
    std::string message = reply.is_object() ? textOf(reply, "Message") : "";
    if (message.empty() && reply.is_object()) message = textOf(reply, "message");
    return fnd::Error(PinpointService::kErrorDomain, status,
                      {{fnd::kLocalizedDescriptionKey,
                        fnd::Value("the analytics service answered " + std::to_string(status) +
                                   (message.empty() ? "" : ": " + message))}});
}

// The store's text form of an event.
json storedEventJson(const std::string& id, const PinpointEvent& event) {
    json session = {{"id", event.session().sessionId}, {"start", event.session().startTime}};
    if (event.session().stopTime) session["stop"] = *event.session().stopTime;
    return {{"id", id},
            {"type", event.eventType()},
            {"timestamp", event.eventTimestamp()},
            {"attributes", event.allAttributes()},
            {"metrics", event.allMetrics()},
            {"session", session}};
}

// The event of a PutEvents call that a stored event makes. A stored line may lack any part but
// its id (an older or damaged store): what is missing is left out, never read.
PinpointServiceEvent serviceEventOf(const json& event) {
    PinpointServiceEvent out;
    static const json kNone;
    const auto partOf = [&event](const char* key) -> const json& {
        const auto found = event.find(key);
        return found != event.end() ? *found : kNone;
    };
    out.eventType = textOf(event, "type");
    const auto& timestamp = partOf("timestamp");
    out.timestamp =
        Pinpoint::isoTimestamp(timestamp.is_number_integer() ? timestamp.get<int64_t>() : 0);
    const auto& attributes = partOf("attributes");
    if (attributes.is_object()) {
        for (const auto& [key, value] : attributes.items()) {
            if (value.is_string()) out.attributes[key] = value.get<std::string>();
        }
    }
    const auto& metrics = partOf("metrics");
    if (metrics.is_object()) {
        for (const auto& [key, value] : metrics.items()) {
            if (value.is_number()) out.metrics[key] = value.get<double>();
        }
    }
    const auto& session = partOf("session");
    if (session.is_object() && !textOf(session, "id").empty()) {
        PinpointServiceSession s;
        s.id = textOf(session, "id");
        const auto startAt = session.find("start");
        const int64_t start =
            startAt != session.end() && startAt->is_number_integer() ? startAt->get<int64_t>() : 0;
        s.startTimestamp = Pinpoint::isoTimestamp(start);
        if (session.contains("stop") && session["stop"].is_number_integer()) {
            const int64_t stop = session["stop"].get<int64_t>();
            s.stopTimestamp = Pinpoint::isoTimestamp(stop);
            s.duration = (stop - start) / 1000;
        }
        out.session = s;
    }
    return out;
}

// The text of a stored event as a PutEvents call sends it.
std::string serviceEventText(const json& event) {
    std::string text;
    appendEventText(text, serviceEventOf(event));
    return text;
}

// Appends one endpoint's batch: `"ENDPOINT ID":{"Endpoint":...,"Events":{` (the caller writes
// the events, each `"ID":TEXT`, and closes it with "}}").
void appendBatchStart(std::string& out, const std::string& endpointId,
                      const PinpointPublicEndpoint& endpoint) {
    appendString(out, endpointId);
    out += ":{\"Endpoint\":";
    out += jsonText(endpointJson(endpoint));
    out += ",\"Events\":{";
}

std::string platformVersion() {
    struct utsname name {};
    return ::uname(&name) == 0 ? name.release : "";
}

}  // namespace pinpoint_detail

namespace pd = pinpoint_detail;

// ---- The interface's calls.

PinpointService::PinpointService(std::shared_ptr<ServiceConfiguration> configuration)
    : configuration_(std::move(configuration)),
      session_(configuration_ && configuration_->endpoint().isConfigured()
                   ? configuration_->endpoint().makeSession()
                   : nullptr) {}

ServiceEndpoint PinpointService::cloudServicesEndpoint() {
    ServiceEndpoint endpoint = ServiceEndpoint::cloudServices();
    if (endpoint.isConfigured()) endpoint.url += "/pinpoint";
    return endpoint;
}

fnd::URLRequest PinpointService::getEndpointRequest(const std::string& applicationId,
                                                    const std::string& endpointId) const {
    return fnd::URLRequest::requestWithURL(configuration_->endpoint().url + "/v1/apps/" +
                                               awsPercentEncode(applicationId) + "/endpoints/" +
                                               awsPercentEncode(endpointId),
                                           "GET");
}

fnd::URLRequest PinpointService::updateEndpointRequest(const std::string& applicationId,
                                                       const std::string& endpointId,
                                                       const PinpointEndpointRequest& body) const {
    auto request = getEndpointRequest(applicationId, endpointId);
    request.httpMethod = "PUT";
    request.setValue("application/json", "Content-Type");
    request.httpBody = fnd::Data::fromString(pd::endpointJson(body).dump());
    return request;
}

fnd::URLRequest PinpointService::putEventsRequest(const std::string& applicationId,
                                                  const PinpointEventsRequest& body) const {
    // {"BatchItem": {endpoint id: {"Endpoint": ..., "Events": {event id: event}}}}, written
    // as text in the order the maps keep.
    std::string text = "{\"BatchItem\":{";
    bool firstItem = true;
    for (const auto& [endpointId, batch] : body.batchItem) {
        if (!firstItem) text += ',';
        firstItem = false;
        pd::appendBatchStart(text, endpointId, batch.endpoint);
        bool firstEvent = true;
        for (const auto& [eventId, event] : batch.events) {
            if (!firstEvent) text += ',';
            firstEvent = false;
            pd::appendString(text, eventId);
            text += ':';
            pd::appendEventText(text, event);
        }
        text += "}}";
    }
    text += "}}";
    return putEventsRequestWithBody(applicationId, std::move(text));
}

fnd::URLRequest PinpointService::putEventsRequestWithBody(const std::string& applicationId,
                                                          std::string body) const {
    auto request = fnd::URLRequest::requestWithURL(
        configuration_->endpoint().url + "/v1/apps/" + awsPercentEncode(applicationId) + "/events",
        "POST");
    request.setValue("application/json", "Content-Type");
    request.httpBody = fnd::Data::fromString(body);
    return request;
}

namespace pinpoint_detail {

// Finishes `source` with what a call's reply came to.
template <typename T>
void finishWithReply(TaskCompletionSource<T>& source, const std::function<T(const std::string&)>& read,
                     const std::optional<fnd::Data>& data,
                     const std::optional<fnd::HTTPURLResponse>& reply,
                     const std::optional<fnd::Error>& error) {
    if (!reply) {
        source.setError(error.value_or(fnd::Error(PinpointService::kErrorDomain, 0)));
        return;
    }
    const std::string body = data ? data->toString() : "";
    if (reply->statusCode >= 300) {
        source.setError(serviceError(reply->statusCode, body));
        return;
    }
    source.setResult(read(body));
}

}  // namespace pinpoint_detail

template <typename T>
Task<T> PinpointService::send(fnd::URLRequest request,
                              std::function<T(const std::string& body)> read) {
    if (!session_ || !configuration_->credentialsProvider()) {
        return Task<T>::faulted(notConfiguredError(kErrorDomain, 0));
    }
    TaskCompletionSource<T> source;
    sendSignedRequest(configuration_, session_, kSigningService, std::move(request), nullptr,
                      [source, read = std::move(read)](
                          const std::optional<fnd::Data>& data,
                          const std::optional<fnd::HTTPURLResponse>& reply,
                          const std::optional<fnd::Error>& error) mutable {
                          pd::finishWithReply(source, read, data, reply, error);
                      });
    return source.task();
}

template <typename T>
Task<T> PinpointService::sendSynchronously(fnd::URLRequest request, double seconds,
                                           std::function<T(const std::string& body)> read) {
    if (!session_ || !configuration_->credentialsProvider()) {
        return Task<T>::faulted(notConfiguredError(kErrorDomain, 0));
    }
    request.timeoutInterval = seconds;
    const auto reply = sendSignedRequestSynchronously(configuration_, session_, kSigningService,
                                                      std::move(request), seconds);
    TaskCompletionSource<T> source;
    pd::finishWithReply(source, read, reply.body, reply.response, reply.error);
    return source.task();
}

Task<PinpointEndpointResponse> PinpointService::getEndpoint(const std::string& applicationId,
                                                            const std::string& endpointId) {
    return send<PinpointEndpointResponse>(
        getEndpointRequest(applicationId, endpointId), [](const std::string& body) {
            const auto json = nlohmann::json::parse(body, nullptr, false);
            PinpointEndpointResponse response;
            if (!json.is_object()) return response;
            response.id = pd::textOf(json, "Id");
            response.applicationId = pd::textOf(json, "ApplicationId");
            response.creationDate = pd::textOf(json, "CreationDate");
            response.endpoint = pd::endpointOf(json);
            return response;
        });
}

Task<bool> PinpointService::updateEndpoint(const std::string& applicationId,
                                           const std::string& endpointId,
                                           const PinpointEndpointRequest& request) {
    return send<bool>(updateEndpointRequest(applicationId, endpointId, request),
                      [](const std::string&) { return true; });
}

namespace pinpoint_detail {

PinpointEventsResponse eventsResponseOf(const std::string& body) {
    PinpointEventsResponse response;
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object() || !json.contains("EventsResponse")) return response;
    const auto& results = json["EventsResponse"].value("Results", nlohmann::json::object());
    for (const auto& [endpointId, item] : results.items()) {
        PinpointItemResponse out;
        if (item.contains("EndpointItemResponse")) {
            out.endpointStatusCode =
                item["EndpointItemResponse"].value("StatusCode", int64_t{0});
        }
        if (item.contains("EventsItemResponse")) {
            for (const auto& [eventId, event] : item["EventsItemResponse"].items()) {
                out.eventStatusCodes[eventId] = event.value("StatusCode", int64_t{0});
            }
        }
        response.results[endpointId] = std::move(out);
    }
    return response;
}

}  // namespace pinpoint_detail

Task<PinpointEventsResponse> PinpointService::putEvents(const std::string& applicationId,
                                                        const PinpointEventsRequest& request) {
    return send<PinpointEventsResponse>(putEventsRequest(applicationId, request),
                                        pd::eventsResponseOf);
}

Task<PinpointEventsResponse> PinpointService::putEventsSynchronously(
    const std::string& applicationId, const PinpointEventsRequest& request, double seconds) {
    return sendSynchronously<PinpointEventsResponse>(putEventsRequest(applicationId, request),
                                                     seconds, pd::eventsResponseOf);
}

Task<PinpointEventsResponse> PinpointService::putEventsBodySynchronously(
    const std::string& applicationId, std::string body, double seconds) {
    return sendSynchronously<PinpointEventsResponse>(
        putEventsRequestWithBody(applicationId, std::move(body)), seconds, pd::eventsResponseOf);
}

// ---- The clients' shared state.

struct PinpointClientState {
    PinpointConfiguration configuration;
    std::unique_ptr<PinpointService> service;
    std::unique_ptr<PinpointService> targetingService;
    std::filesystem::path eventsFile;
    // The ids of events the service accepted since the store was last written whole, one a
    // line: a submission appends each batch's here instead of rewriting the store, and writes
    // the store once at its end (a store loaded with this file beside it leaves them out).
    std::filesystem::path sentFile;
    std::filesystem::path profileFile;
    int sentDescriptor = -1;

    mutable std::mutex mutex;
    PinpointSession session;
    PinpointEndpointProfile profile;
    // A stored event: its id, its place in the store's order (numbers only grow), its line in
    // the store file, and its text in a PutEvents call (made once, when it is stored or
    // loaded, so that a submission only joins texts).
    struct StoredEvent {
        std::string id;
        uint64_t sequence = 0;
        std::string line;
        std::string callText;
    };
    // The stored events in their order. A submission takes them from the front and removes
    // what was accepted there: a deque lets it without moving the rest.
    std::deque<StoredEvent> events;
    uint64_t lastSequence = 0;
    std::optional<Task<int64_t>> submission;

    void addEventLocked(std::string id, std::string line, const nlohmann::json& event) {
        events.push_back({std::move(id), ++lastSequence, std::move(line),
                          pd::serviceEventText(event)});
    }
    // The stored events numbered `first` to `last`, as they now lie in the list (the oldest may
    // have been dropped meanwhile).
    std::pair<std::deque<StoredEvent>::iterator, std::deque<StoredEvent>::iterator> eventsBetween(
        uint64_t first, uint64_t last) {
        const auto from = std::lower_bound(
            events.begin(), events.end(), first,
            [](const StoredEvent& e, uint64_t sequence) { return e.sequence < sequence; });
        const auto to = std::upper_bound(
            from, events.end(), last,
            [](uint64_t sequence, const StoredEvent& e) { return sequence < e.sequence; });
        return {from, to};
    }

    void loadEvents() {
        std::set<std::string> sent;
        {
            std::ifstream in(sentFile);
            // A cut last id names no event: that event is sent again.
            for (std::string line; std::getline(in, line);) sent.insert(line);
        }
        std::ifstream in(eventsFile);
        for (std::string line; std::getline(in, line);) {
            // A line cut by a crash is not an event.
            auto event = nlohmann::json::parse(line, nullptr, false);
            if (event.is_object() && event.contains("id") && event["id"].is_string()) {
                std::string id = event["id"].get<std::string>();
                if (sent.count(id)) continue;
                addEventLocked(std::move(id), std::move(line), event);
            }
        }
        if (!sent.empty()) rewriteEventsLocked();
    }
    // The whole store again, through a temporary file: the store is the old or the new one.
    void rewriteEventsLocked() {
        std::error_code ignored;
        std::filesystem::create_directories(eventsFile.parent_path(), ignored);
        const auto temporary = eventsFile.string() + ".tmp";
        {
            std::ofstream out(temporary, std::ios::trunc);
            for (const auto& event : events) out << event.line << '\n';
        }
        std::filesystem::rename(temporary, eventsFile, ignored);
        // The store no longer holds the accepted events: their list has done its work.
        if (!ignored) {
            closeSentLocked();
            std::filesystem::remove(sentFile, ignored);
        }
    }
    // Notes accepted events as sent, after they left the list in memory.
    // The list stays open from a submission's first accepted batch to the store's rewrite.
    void appendSentLocked(const std::vector<std::string>& ids) {
        std::string lines;
        for (const auto& id : ids) lines += id + '\n';
        if (sentDescriptor < 0) {
            sentDescriptor =
                ::open(sentFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (sentDescriptor < 0) return;  // the events are sent again after a crash
        }
        for (size_t written = 0; written < lines.size();) {
            const ssize_t n = ::write(sentDescriptor, lines.data() + written, lines.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            written += static_cast<size_t>(n);
        }
    }
    void closeSentLocked() {
        if (sentDescriptor >= 0) ::close(sentDescriptor);
        sentDescriptor = -1;
    }
    ~PinpointClientState() { closeSentLocked(); }
    void appendEventLocked(const std::string& line) {
        std::error_code ignored;
        std::filesystem::create_directories(eventsFile.parent_path(), ignored);
        std::ofstream(eventsFile, std::ios::app) << line << '\n';
    }
    // Drops the oldest events past the bound (their lines too).
    void dropOldestLocked(size_t keep) {
        if (events.size() <= keep) return;
        events.erase(events.begin(),
                     events.begin() + static_cast<std::ptrdiff_t>(events.size() - keep));
        rewriteEventsLocked();
    }

    void loadProfile() {
        std::ifstream in(profileFile);
        const auto json = nlohmann::json::parse(in, nullptr, false);
        if (json.is_object() && pd::textOf(json, "endpointId").size() > 0) {
            profile.endpointId = pd::textOf(json, "endpointId");
            profile.effectiveDate = json.value("effectiveDate", int64_t{0});
            if (json.contains("attributes") && json["attributes"].is_object()) {
                profile.attributes = pd::endpointOf({{"Attributes", json["attributes"]}}).attributes;
            }
            if (json.contains("userId") && json["userId"].is_string()) {
                profile.userId = json["userId"].get<std::string>();
            }
            return;
        }
        // A new installation: a random endpoint id, effective from now.
        profile.endpointId = fnd::makeUUIDString();
        std::transform(profile.endpointId.begin(), profile.endpointId.end(),
                       profile.endpointId.begin(), ::tolower);
        profile.effectiveDate = pd::nowMillis();
        saveProfileLocked();
    }
    void saveProfileLocked() {
        nlohmann::json json = {{"endpointId", profile.endpointId},
                               {"effectiveDate", profile.effectiveDate},
                               {"attributes", profile.attributes}};
        if (profile.userId) json["userId"] = *profile.userId;
        std::error_code ignored;
        std::filesystem::create_directories(profileFile.parent_path(), ignored);
        const auto temporary = profileFile.string() + ".tmp";
        std::ofstream(temporary, std::ios::trunc) << json.dump();
        std::filesystem::rename(temporary, profileFile, ignored);
    }

    // What the device is (version, locale, make, model, platform, time zone): read afresh for
    // each profile, and once for a whole submission.
    PinpointDemographic currentDemographic() const {
        PinpointDemographic demographic;
        const fnd::Value& version =
            fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString");
        demographic.appVersion = version.string() ? *version.string() : "";
        demographic.locale = fnd::Locale::currentLocale().localeIdentifier();
        demographic.make = "Orvane";
        demographic.model = fnd::Device::isPad() ? "pad" : "phone";
        demographic.platform = "Linux";
        demographic.platformVersion = pd::platformVersion();
        demographic.timezone = fnd::TimeZone::defaultTimeZone().name();
        return demographic;
    }
    PinpointEndpointProfile currentProfileLocked() const {
        return currentProfileLocked(currentDemographic());
    }
    PinpointEndpointProfile currentProfileLocked(const PinpointDemographic& demographic) const {
        PinpointEndpointProfile current = profile;
        current.applicationId = configuration.appId;
        current.channelType = "CUSTOM";
        const bool optedOut =
            configuration.isApplicationLevelOptOut && configuration.isApplicationLevelOptOut();
        current.optOut = optedOut ? "ALL" : "NONE";
        current.demographic = demographic;
        return current;
    }

    // One submission: batches of up to 100, oldest first, until the store is empty or a batch
    // got nothing accepted.
    int64_t submitAll(std::optional<fnd::Error>& failure) {
        int64_t accepted = 0;
        // The store is written whole once the submission ends, however it ends.
        struct WriteStoreAtEnd {
            PinpointClientState& state;
            const int64_t& accepted;
            ~WriteStoreAtEnd() {
                if (accepted == 0) return;
                std::lock_guard lock(state.mutex);
                state.rewriteEventsLocked();
            }
        } writeStoreAtEnd{*this, accepted};
        const PinpointDemographic demographic = currentDemographic();
        // Every stored event numbered up to this one was tried in this submission: a batch
        // takes the oldest ones after it, and those refused stay in front of them.
        uint64_t triedThrough = 0;
        for (;;) {
            std::string body;
            std::vector<std::pair<uint64_t, std::string>> batch;  // number, id
            {
                std::lock_guard lock(mutex);
                const auto [from, to] = eventsBetween(triedThrough + 1, lastSequence);
                if (from == to) return accepted;
                const PinpointEndpointProfile current = currentProfileLocked(demographic);
                body = "{\"BatchItem\":{";
                pd::appendBatchStart(body, current.endpointId,
                                     Pinpoint::endpointRequestFromProfile(current));
                for (auto event = from; event != to && batch.size() < pd::kEventsPerCall;
                     ++event) {
                    if (!batch.empty()) body += ',';
                    pd::appendString(body, event->id);
                    body += ':';
                    body += event->callText;
                    batch.emplace_back(event->sequence, event->id);
                }
                body += "}}}}";
            }
            triedThrough = batch.back().first;
            // This thread only waits for each call: it sends the call itself.
            const auto task = service->putEventsBodySynchronously(configuration.appId,
                                                                  std::move(body), pd::kCallSeconds);
            const auto reply = task.result();
            if (!reply) {
                failure = task.error().value_or(fnd::Error(PinpointService::kErrorDomain, 0));
                return accepted;
            }
            // The batch's events the service accepted, in their order (ids the batch did not
            // send count for nothing).
            std::vector<uint64_t> done;
            std::vector<std::string> doneIds;
            for (const auto& [sequence, id] : batch) {
                for (const auto& [endpointId, item] : reply->results) {
                    const auto status = item.eventStatusCodes.find(id);
                    if (status != item.eventStatusCodes.end() && status->second == 202) {
                        done.push_back(sequence);
                        doneIds.push_back(id);
                        break;
                    }
                }
            }
            if (!done.empty()) {
                std::lock_guard lock(mutex);
                const auto [from, to] = eventsBetween(batch.front().first, batch.back().first);
                events.erase(std::remove_if(from, to,
                                            [&](const StoredEvent& e) {
                                                return std::binary_search(done.begin(), done.end(),
                                                                          e.sequence);
                                            }),
                             to);
                appendSentLocked(doneIds);
            }
            accepted += static_cast<int64_t>(done.size());
        }
    }
};

// ---- Session client.

Task<bool> PinpointSessionClient::startSession() {
    std::lock_guard lock(shared_->mutex);
    shared_->session = {fnd::makeUUIDString(), pd::nowMillis(), std::nullopt};
    return Task<bool>::completed(true);
}

Task<bool> PinpointSessionClient::stopSession() {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->session.sessionId.empty() && !shared_->session.stopTime) {
        shared_->session.stopTime = pd::nowMillis();
    }
    return Task<bool>::completed(true);
}

PinpointSession PinpointSessionClient::currentSession() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->session;
}

// ---- Analytics client.

std::shared_ptr<PinpointEvent> PinpointAnalyticsClient::createEvent(const std::string& eventType) {
    std::lock_guard lock(shared_->mutex);
    return std::make_shared<PinpointEvent>(eventType, pd::nowMillis(), shared_->session);
}

Task<bool> PinpointAnalyticsClient::recordEvent(const std::shared_ptr<PinpointEvent>& event) {
    if (!event || event->eventType().empty()) {
        return Task<bool>::faulted(fnd::Error(PinpointService::kErrorDomain, 0,
                                              {{fnd::kLocalizedDescriptionKey,
                                                fnd::Value("an event needs a type")}}));
    }
    std::lock_guard lock(shared_->mutex);
    std::string id = fnd::makeUUIDString();
    const auto stored = pd::storedEventJson(id, *event);
    // Bytes that are not UTF-8 in an attribute are replaced, as a call's text replaces them.
    std::string line = pd::jsonText(stored);
    shared_->addEventLocked(std::move(id), line, stored);
    if (shared_->events.size() > shared_->configuration.maxStoredEvents) {
        shared_->dropOldestLocked(shared_->configuration.maxStoredEvents);
    } else {
        shared_->appendEventLocked(line);
    }
    return Task<bool>::completed(true);
}

Task<int64_t> PinpointAnalyticsClient::submitEvents() {
    TaskCompletionSource<int64_t> source;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->submission && !shared_->submission->isCompleted()) {
            return *shared_->submission;
        }
        shared_->submission = source.task();
    }
    fnd::DispatchQueue::global().async([shared = shared_, source]() mutable {
        std::optional<fnd::Error> failure;
        const int64_t accepted = shared->submitAll(failure);
        if (failure && accepted == 0) {
            source.setError(*failure);
        } else {
            source.setResult(accepted);
        }
    });
    return source.task();
}

size_t PinpointAnalyticsClient::storedEventCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->events.size();
}

// ---- Targeting client.

PinpointEndpointProfile PinpointTargetingClient::currentEndpointProfile() {
    std::lock_guard lock(shared_->mutex);
    return shared_->currentProfileLocked();
}

void PinpointTargetingClient::addAttribute(const std::vector<std::string>& values,
                                           const std::string& key) {
    std::lock_guard lock(shared_->mutex);
    shared_->profile.attributes[key] = values;
    shared_->saveProfileLocked();
}

void PinpointTargetingClient::setUserId(const std::optional<std::string>& userId) {
    std::lock_guard lock(shared_->mutex);
    shared_->profile.userId = userId;
    shared_->saveProfileLocked();
}

Task<bool> PinpointTargetingClient::updateEndpointProfile() {
    PinpointEndpointProfile current;
    {
        std::lock_guard lock(shared_->mutex);
        current = shared_->currentProfileLocked();
    }
    auto request = Pinpoint::endpointRequestFromProfile(current);
    // An endpoint without a user says so, so that a user who signed out is cleared.
    if (!request.userId) request.userId = "";
    return shared_->targetingService->updateEndpoint(current.applicationId, current.endpointId,
                                                     request);
}

// ---- Pinpoint.

Pinpoint::Pinpoint(PinpointConfiguration configuration)
    : shared_(std::make_shared<PinpointClientState>()),
      sessionClient_(shared_),
      analyticsClient_(shared_),
      targetingClient_(shared_) {
    auto& state = *shared_;
    state.configuration = std::move(configuration);
    auto& c = state.configuration;
    state.service = std::make_unique<PinpointService>(c.serviceConfiguration);
    state.targetingService = std::make_unique<PinpointService>(
        c.targetingServiceConfiguration ? c.targetingServiceConfiguration : c.serviceConfiguration);
    const auto eventsFolder = c.eventStoreFolder.empty()
                                  ? fnd::Sandbox::caches() / "Pinpoint" / c.appId
                                  : c.eventStoreFolder;
    const auto profileFolder = c.profileFolder.empty()
                                   ? fnd::Sandbox::applicationSupport() / "Pinpoint" / c.appId
                                   : c.profileFolder;
    state.eventsFile = eventsFolder / "events.jsonl";
    state.sentFile = eventsFolder / "events.sent";
    state.profileFile = profileFolder / "endpoint.json";
    std::lock_guard lock(state.mutex);
    state.loadEvents();
    state.dropOldestLocked(c.maxStoredEvents);
    state.loadProfile();
}

Pinpoint::~Pinpoint() = default;

const PinpointConfiguration& Pinpoint::configuration() const { return shared_->configuration; }

PinpointService& Pinpoint::service() { return *shared_->service; }

PinpointEndpointRequest Pinpoint::endpointRequestFromProfile(const PinpointEndpointProfile& profile) {
    PinpointEndpointRequest request;
    request.attributes = profile.attributes;
    request.channelType = profile.channelType;
    request.demographic = profile.demographic;
    request.effectiveDate = isoTimestamp(profile.effectiveDate);
    request.endpointStatus = "ACTIVE";
    request.location = profile.location;
    request.metrics = profile.metrics;
    request.optOut = profile.optOut;
    request.userId = profile.userId;
    return request;
}

std::string Pinpoint::isoTimestamp(int64_t millis) {
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm tm{};
    ::gmtime_r(&seconds, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(millis % 1000));
    return text;
}

}  // namespace aws
