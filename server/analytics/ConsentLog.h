#pragma once

// The maker's consent log: POST "/api/v1/user-consent", unsigned, one JSON record a consent
// action of a device:
//
//   {"deviceId": "<32 lower-case hex digits>", "appName": "...", "appVersion": "...",
//    "consents": [{"type": "...", "version": "<decimal>"}, ...], "action": "<name>",
//    "actionDate": <whole seconds since 1970>}
//
// An accepted record is stored under its device digest (`consent_records`, numbered per
// device in one transaction) and then appended to DIR/logs/consent.jsonl; the answer is
// {"successful": true}. A body of another form is answered {"successful": false, "error"}
// and changes nothing. Each peer may send 60 records a minute (429 past that).

#include <filesystem>
#include <string>

#include "server/analytics/AnalyticsService.h"
#include "server/common/CloudServer.h"
#include "server/common/RateLimiter.h"

namespace orvc {

class SqlStore;

class ConsentLog {
public:
    static constexpr const char* kPath = "/api/v1/user-consent";
    static constexpr const char* kService = "consent";
    static constexpr int kRecordsPerMinute = 60;
    // The actions a record may name.
    static constexpr const char* kActions[] = {
        "Accept",        "Access",        "Restriction",          "Deletion",           "Objection",
        "CancelRequest", "Copy_viaEmail", "Restriction_viaEmail", "Objection_viaEmail"};

    // The store's tables are the analytics service's (it migrates them).
    ConsentLog(SqlStore& store, const ServerClock& clock, const std::filesystem::path& dataDir,
               int recordsPerMinute = kRecordsPerMinute);

    void registerWith(CloudServer& server);

    const std::filesystem::path& file() const { return lines_.file(); }

    // "" when `body` is a consent record, else what is wrong with it.
    static std::string problemOf(const std::string& body);

private:
    HttpResponse receive(const HttpRequest& request);

    SqlStore& store_;
    const ServerClock& clock_;
    AnalyticsLog lines_;
    RateLimiter limiter_;
};

}  // namespace orvc
