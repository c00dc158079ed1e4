#pragma once

// The analytics client of the cloud services, over the Pinpoint interface signed for
// "mobiletargeting". `Pinpoint` is made from a `PinpointConfiguration` and hands out its three
// clients: the session client (the usage session events are stamped with), the analytics client
// (events recorded into a bounded store file in the data folder's caches and submitted in
// PutEvents batches of at most 100; what the service did not accept stays stored) and the
// targeting client (the device's endpoint profile, kept per installation with a random endpoint
// id). `PinpointService` is the interface's three calls, GetEndpoint, UpdateEndpoint and
// PutEvents, each a task that faults with the error. No credential reaches a log or an error.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/aws/ServiceConfiguration.h"
#include "platform/aws/Task.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/Value.h"

namespace aws {

using PinpointAttributes = std::map<std::string, std::vector<std::string>>;
using PinpointMetrics = std::map<std::string, double>;

struct PinpointDemographic {
    std::string appVersion;
    std::string locale;
    std::string make;
    std::string model;
    std::string platform;
    std::string platformVersion;
    std::string timezone;
};

struct PinpointLocation {
    std::string city;
    std::string country;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::string postalCode;
    std::string region;
};

// An endpoint as UpdateEndpoint takes it and as an events batch carries it (the public form):
// empty texts and absent parts are not sent.
struct PinpointEndpointRequest {
    std::string address;
    PinpointAttributes attributes;
    std::string channelType;
    std::optional<PinpointDemographic> demographic;
    std::string effectiveDate;
    std::string endpointStatus;
    std::optional<PinpointLocation> location;
    PinpointMetrics metrics;
    std::string optOut;
    std::string requestId;
    // The endpoint's user: none sends no user; an empty text clears the user id.
    std::optional<std::string> userId;
};
using PinpointPublicEndpoint = PinpointEndpointRequest;

struct PinpointEndpointResponse {
    std::string id;
    std::string applicationId;
    std::string creationDate;
    PinpointEndpointRequest endpoint;
};

struct PinpointServiceSession {
    std::string id;
    std::string startTimestamp;
    std::optional<std::string> stopTimestamp;
    std::optional<int64_t> duration;
};

// One event as PutEvents carries it.
struct PinpointServiceEvent {
    std::string eventType;
    std::string timestamp;
    std::map<std::string, std::string> attributes;
    PinpointMetrics metrics;
    std::optional<PinpointServiceSession> session;
};

struct PinpointEventsBatch {
    PinpointPublicEndpoint endpoint;
    std::map<std::string, PinpointServiceEvent> events;  // event id → event
};

struct PinpointEventsRequest {
    std::map<std::string, PinpointEventsBatch> batchItem;  // endpoint id → batch
};

struct PinpointItemResponse {
    int64_t endpointStatusCode = 0;
    std::map<std::string, int64_t> eventStatusCodes;  // event id → status
};

struct PinpointEventsResponse {
    std::map<std::string, PinpointItemResponse> results;  // endpoint id → item
};

// The three calls of the interface, under the configuration's endpoint.
class PinpointService {
public:
    static constexpr const char* kSigningService = "mobiletargeting";
    static constexpr const char* kErrorDomain = "com.amazonaws.AWSPinpointErrorDomain";
    // The key of the error's user info that holds the service's error type
    // ("NotFoundException"...).
    static constexpr const char* kErrorTypeKey = "type";

    explicit PinpointService(std::shared_ptr<ServiceConfiguration> configuration);

    // The cloud services' endpoint for the interface: "CLOUD_SERVICES_URL" + "/pinpoint".
    static ServiceEndpoint cloudServicesEndpoint();

    Task<PinpointEndpointResponse> getEndpoint(const std::string& applicationId,
                                               const std::string& endpointId);
    Task<bool> updateEndpoint(const std::string& applicationId, const std::string& endpointId,
                              const PinpointEndpointRequest& request);
    Task<PinpointEventsResponse> putEvents(const std::string& applicationId,
                                           const PinpointEventsRequest& request);
    // PutEvents sent on the calling thread: the task has finished when this returns, with
    // what putEvents would have finished with (for a caller that would only wait for it). The
    // reply's first byte is waited for up to `seconds`, and the credentials as long.
    Task<PinpointEventsResponse> putEventsSynchronously(const std::string& applicationId,
                                                        const PinpointEventsRequest& request,
                                                        double seconds);
    // The same with the call's body already written (a submission writes it from its stored
    // events' texts).
    Task<PinpointEventsResponse> putEventsBodySynchronously(const std::string& applicationId,
                                                            std::string body, double seconds);

    // The requests of the calls, unsigned (the tests sign them with another signer).
    fnd::URLRequest getEndpointRequest(const std::string& applicationId,
                                       const std::string& endpointId) const;
    fnd::URLRequest updateEndpointRequest(const std::string& applicationId,
                                          const std::string& endpointId,
                                          const PinpointEndpointRequest& request) const;
    fnd::URLRequest putEventsRequest(const std::string& applicationId,
                                     const PinpointEventsRequest& request) const;
    fnd::URLRequest putEventsRequestWithBody(const std::string& applicationId,
                                             std::string body) const;

private:
    template <typename T>
    Task<T> send(fnd::URLRequest request, std::function<T(const std::string& body)> read);
    template <typename T>
    Task<T> sendSynchronously(fnd::URLRequest request, double seconds,
                              std::function<T(const std::string& body)> read);

    std::shared_ptr<ServiceConfiguration> configuration_;
    std::shared_ptr<fnd::URLSession> session_;
};

struct PinpointConfiguration {
    std::string appId;
    fnd::Value launchOptions;
    // Off: sessions start and stop only when asked.
    bool enableAutoSessionRecording = true;
    std::shared_ptr<ServiceConfiguration> serviceConfiguration;
    std::shared_ptr<ServiceConfiguration> targetingServiceConfiguration;
    // Whether the application opts the endpoint out of messages ("ALL"); none: it does not.
    std::function<bool()> isApplicationLevelOptOut;
    // Where the event store and the endpoint profile live; empty: the data folder's
    // "Library/Caches/Pinpoint/<appId>" and "Library/Application Support/Pinpoint/<appId>".
    std::filesystem::path eventStoreFolder;
    std::filesystem::path profileFolder;
    // Past this many stored events the oldest are dropped.
    size_t maxStoredEvents = 10000;
};

struct PinpointSession {
    std::string sessionId;
    int64_t startTime = 0;  // milliseconds since 1970
    std::optional<int64_t> stopTime;
};

// An event made by the analytics client: its type, attributes, metrics, time and session.
class PinpointEvent {
public:
    PinpointEvent(std::string eventType, int64_t timestamp, PinpointSession session)
        : eventType_(std::move(eventType)), timestamp_(timestamp), session_(std::move(session)) {}

    const std::string& eventType() const { return eventType_; }
    const std::map<std::string, std::string>& allAttributes() const { return attributes_; }
    const PinpointMetrics& allMetrics() const { return metrics_; }
    int64_t eventTimestamp() const { return timestamp_; }  // milliseconds since 1970
    const PinpointSession& session() const { return session_; }

    void addAttribute(const std::string& value, const std::string& key) { attributes_[key] = value; }
    void addMetric(double value, const std::string& key) { metrics_[key] = value; }

private:
    std::string eventType_;
    int64_t timestamp_;
    PinpointSession session_;
    std::map<std::string, std::string> attributes_;
    PinpointMetrics metrics_;
};

// The device's endpoint profile.
struct PinpointEndpointProfile {
    std::string applicationId;
    std::string endpointId;
    int64_t effectiveDate = 0;  // milliseconds since 1970
    std::string channelType;
    std::string optOut;
    PinpointDemographic demographic;
    PinpointLocation location;
    PinpointAttributes attributes;
    PinpointMetrics metrics;
    std::optional<std::string> userId;
};

class Pinpoint;
// What the three clients of one Pinpoint share (its store, profile and session).
struct PinpointClientState;

class PinpointSessionClient {
public:
    // A new session id and start time; the task finishes at once.
    Task<bool> startSession();
    // Stamps the stop time of the running session.
    Task<bool> stopSession();
    PinpointSession currentSession() const;

private:
    friend class Pinpoint;
    explicit PinpointSessionClient(std::shared_ptr<PinpointClientState> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<PinpointClientState> shared_;
};

class PinpointAnalyticsClient {
public:
    std::shared_ptr<PinpointEvent> createEvent(const std::string& eventType);
    // Keeps the event in the store file; the task finishes once it is written.
    Task<bool> recordEvent(const std::shared_ptr<PinpointEvent>& event);
    // Sends the stored events, oldest first, 100 a call, one submission at a time (a second
    // ask while one runs joins it). Answers how many the service accepted; events it did not
    // accept stay stored. Faults when nothing could be sent.
    Task<int64_t> submitEvents();
    size_t storedEventCount() const;

private:
    friend class Pinpoint;
    explicit PinpointAnalyticsClient(std::shared_ptr<PinpointClientState> shared)
        : shared_(std::move(shared)) {}
    std::shared_ptr<PinpointClientState> shared_;
};

class PinpointTargetingClient {
public:
    // The profile with the demographic of now (device, locale, time zone).
    PinpointEndpointProfile currentEndpointProfile();
    // Sets a custom attribute of the profile (kept, uploaded with the next update).
    void addAttribute(const std::vector<std::string>& values, const std::string& key);
    // The profile's user id (none: no user).
    void setUserId(const std::optional<std::string>& userId);
    // Uploads the current profile with UpdateEndpoint.
    Task<bool> updateEndpointProfile();

private:
    friend class Pinpoint;
    explicit PinpointTargetingClient(std::shared_ptr<PinpointClientState> shared)
        : shared_(std::move(shared)) {}
    std::shared_ptr<PinpointClientState> shared_;
};

class Pinpoint {
public:
    explicit Pinpoint(PinpointConfiguration configuration);
    ~Pinpoint();
    Pinpoint(const Pinpoint&) = delete;
    Pinpoint& operator=(const Pinpoint&) = delete;

    const PinpointConfiguration& configuration() const;
    PinpointSessionClient& sessionClient() { return sessionClient_; }
    PinpointAnalyticsClient& analyticsClient() { return analyticsClient_; }
    PinpointTargetingClient& targetingClient() { return targetingClient_; }
    // The low-level calls, on the service configuration.
    PinpointService& service();

    // The public form of a profile, as an events batch and UpdateEndpoint carry it.
    static PinpointEndpointRequest endpointRequestFromProfile(const PinpointEndpointProfile& profile);
    // ISO 8601 in UTC with milliseconds ("2026-12-19T10:00:00.000Z").
    static std::string isoTimestamp(int64_t millis);

private:
    std::shared_ptr<PinpointClientState> shared_;
    PinpointSessionClient sessionClient_;
    PinpointAnalyticsClient analyticsClient_;
    PinpointTargetingClient targetingClient_;
};

}  // namespace aws
