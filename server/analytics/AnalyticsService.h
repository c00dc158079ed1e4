#pragma once

// The analytics service of orvane-cloud: the part of the Pinpoint interface the application
// uses, under "/pinpoint" on the one listener, signed for "mobiletargeting" with identity-pool
// credentials (unauthenticated ones too).
//
//   GET  /pinpoint/v1/apps/{app}/endpoints/{id}   GetEndpoint (404 NotFoundException when unknown)
//   PUT  /pinpoint/v1/apps/{app}/endpoints/{id}   UpdateEndpoint (an EndpointRequest, merged)
//   POST /pinpoint/v1/apps/{app}/events           PutEvents (items keyed by endpoint id)
//
// Every accepted call is appended to DIR/logs/analytics.jsonl: the time, the caller's identity
// (from its signature), the endpoint id, the operation, the attribute names and the event
// types, never values; an address that is an e-mail address is written masked.

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/common/CloudServer.h"
#include "server/store/Migrator.h"

namespace orvc {

class ConsentLog;
class SqlStore;

const std::vector<Migration>& analyticsMigrations();

// One line of DIR/logs/analytics.jsonl.
struct AnalyticsLogEntry {
    std::int64_t tsMillis = 0;
    std::string identity;
    std::string endpointId;
    std::string operation;  // "GetEndpoint", "UpdateEndpoint", "PutEvents"
    std::vector<std::string> attributes;
    std::vector<std::string> eventTypes;
    std::string address;  // masked
};

// Appends one JSON line a call (also the consent log's file); lines are written whole, one
// writer at a time.
class AnalyticsLog {
public:
    explicit AnalyticsLog(std::filesystem::path file);
    ~AnalyticsLog();
    AnalyticsLog(const AnalyticsLog&) = delete;
    AnalyticsLog& operator=(const AnalyticsLog&) = delete;

    void write(const AnalyticsLogEntry& entry);
    // Appends `line` and a line end, whole.
    void writeLine(const std::string& line);
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::mutex mutex_;
    int fd_ = -1;
};

// "a***@example.com" for an e-mail address; any other text as it is.
std::string maskedAddress(const std::string& address);

struct AnalyticsSettings {
    std::string applicationId;  // config.json's "pinpointAppId"
    std::filesystem::path dataDir;
    // The consent log's records a minute per peer (benchmarks raise it).
    int consentRecordsPerMinute = 60;
};

class AnalyticsService {
public:
    static constexpr size_t kMaxEventsPerCall = 100;
    static constexpr const char* kPathPrefix = "/pinpoint/v1/apps/";

    // Migrates the service's tables and opens the log; throws StoreTooNew, SqlError or
    // std::runtime_error.
    // The consent log (ConsentLog) comes with it, on the same store and data folder.
    AnalyticsService(SqlStore& store, const ServerClock& clock, AnalyticsSettings settings);
    ~AnalyticsService();

    void registerWith(CloudServer& server);

    AnalyticsLog& log() { return log_; }
    ConsentLog& consentLog() { return *consent_; }

private:
    HttpResponse dispatch(HttpRequest& request);
    HttpResponse getEndpoint(const HttpRequest& request, const std::string& endpointId);
    HttpResponse updateEndpoint(const HttpRequest& request, const std::string& endpointId);
    HttpResponse putEvents(const HttpRequest& request);

    SqlStore& store_;
    const ServerClock& clock_;
    AnalyticsSettings settings_;
    AnalyticsLog log_;
    std::unique_ptr<ConsentLog> consent_;
};

}  // namespace orvc
