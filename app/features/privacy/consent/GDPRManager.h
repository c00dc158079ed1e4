#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace fnd {
class URLSession;
}

namespace orv {

class OVUserDefaultsProtocol;

// The process-wide keeper of the user's consents to the three processing purposes (0 app
// analytics, 1 cloud sync, 2 online banking). Every consent action is recorded in the app-wide
// settings under "<purpose>_<action>_<word>" keys ("Version": the purpose's consent version,
// "isSentToServer": the consent log acknowledged it, "ActionDate": when the action was taken)
// and reported as one record to the consent log (POST "<ConsentLogBaseURL>/user-consent").
//
// The local record is written before the record is sent, flagged as unsent, and the flag
// turns on when the log acknowledges it; an unsent record is sent again, with its own action
// date, at each launch (sendUnsentRecords) and after each acknowledged send. With no
// "ConsentLogBaseURL" configured no request is made and records stay unsent.
//
// A purpose is accepted when its "Accept" version key holds the current version and it has no
// withdrawing record (restriction or objection, directly or by e-mail) of that version; a
// withdrawing record of the purpose also removes its "Accept" keys. Main thread only; every
// block runs on the main queue.
class GDPRManager {
public:
    using Success = std::function<void()>;
    using Failure = std::function<void(const fnd::Error&)>;
    using ReplySuccess = std::function<void(const fnd::Value& reply)>;

    static constexpr const char* kBaseURLKey = "ConsentLogBaseURL";
    static constexpr const char* kCAFileKey = "CLOUD_SERVICES_CA_FILE";
    static constexpr const char* kConsentPath = "/user-consent";
    static constexpr double kTimeoutSeconds = 20;
    static constexpr const char* kVersionWord = "Version";
    static constexpr const char* kSentWord = "isSentToServer";
    static constexpr const char* kActionDateWord = "ActionDate";

    enum Action : int64_t {
        kAccept = 0,
        kAccess = 1,
        kRestriction = 2,
        kDeletion = 3,
        kObjection = 4,
        kCancelRequest = 5,
        kCopyViaEmail = 6,
        kRestrictionViaEmail = 7,
        kObjectionViaEmail = 8,
    };

    // What the manager reads from the rest of the application; each unset one takes the
    // application's own (the analytics manager's choice, "useiCloud", the app-wide settings
    // and the cloud-services settings lookup).
    struct Dependencies {
        std::function<bool()> analyticsEnabled;
        std::function<bool()> iCloudEnabled;
        std::function<OVUserDefaultsProtocol&()> settings;
        // The consent log's base ("" when none) and the authority file it is trusted by.
        std::function<std::string()> baseURL;
        std::function<std::string()> trustedCertificatesFile;
        // Whole seconds since 1970 for a new record.
        std::function<int64_t()> now;
    };

    static GDPRManager& sharedManager();
    explicit GDPRManager(Dependencies dependencies = {});
    ~GDPRManager();

    // The purposes' names ("Flurry App Analytic", "Cloud Sync", "Online Banking"), their
    // current versions and the actions' names; "" and 0 outside the tables.
    static std::string purposeName(int64_t type);
    static int64_t purposeVersion(int64_t type);
    static std::string actionName(int64_t action);
    static bool actionWithdraws(int64_t action);

    // The device's identity; the log gets its MD5 digest ("" digested when none).
    void setDeviceId(const std::string& deviceId);
    std::string deviceId() const;

    std::vector<int64_t> activePurposeTypes();
    bool isAgreementAcceptedWithType(int64_t type);
    bool hasNotAcceptedAgreement();
    bool hasNotProcessingAgreement();
    bool hasRestrictOrRemoveActionForType(int64_t type);

    // One "Accept" record for all `types` (in their order).
    void acceptConsentWithTypes(const std::vector<int64_t>& types, Success success = {},
                                Failure failure = {});
    // One record of `action` for `type`.
    void logAction(int64_t action, int64_t type, Success success = {}, Failure failure = {});

    void saveAcceptAgreementWithConsentTypes(const std::vector<int64_t>& types, bool sentToServer);
    void saveLogLocallyWithConsentType(int64_t type, int64_t action, bool sentToServer,
                                       std::optional<int64_t> actionDate = std::nullopt);
    void resetAgreementAcceptWithConsentType(int64_t type, int64_t action);

    static std::string consentVersionKeyForType(int64_t type, int64_t action);
    static std::string consentServerStateKeyForType(int64_t type, int64_t action);
    static std::string consentActionDateKeyForType(int64_t type, int64_t action);

    // The record's body, members in the log's order.
    std::string requestBody(const std::vector<int64_t>& types, int64_t action,
                            int64_t actionDate) const;
    void performRequestWithConsentTypes(const std::vector<int64_t>& types, int64_t action,
                                        int64_t actionDate, ReplySuccess success,
                                        Failure failure);
    void invokePOSTRequestWithPath(const std::string& path, const std::string& body,
                                   ReplySuccess success, Failure failure);

    // Sends every record whose flag is off again, each with its own action date; a record on
    // its way is not sent again meanwhile.
    void sendUnsentRecords();

    // Requests the log does not take: nothing happens and no block is called.
    void removeAllDataWithConsentType(int64_t, Success, Failure) {}
    void restrictProcessingWithConsentType(int64_t, Success, Failure) {}
    void downloadDataWithConsentType(int64_t, Success, Failure) {}

    // Records sent and not answered yet (tests wait for none).
    size_t requestsInFlight() const;

private:
    OVUserDefaultsProtocol& settings() const;
    int64_t now() const;
    // Keeps the record of `action` for each type, unsent, then sends it.
    void sendRecord(const std::vector<int64_t>& types, int64_t action, Success success,
                    Failure failure);
    // Sends the record kept under (type, action) when it is still unsent and not on its way.
    void resend(int64_t type, int64_t action);
    void markSent(const std::vector<int64_t>& types, int64_t action, int64_t actionDate);

    Dependencies dependencies_;
    mutable std::mutex mutex_;
    std::string deviceId_;
    // The records (purpose, action) on their way to the log.
    std::set<std::pair<int64_t, int64_t>> sending_;
    size_t inFlight_ = 0;
    uint64_t lastRequestId_ = 0;
    // Each request's own session, until its answer was handled.
    std::map<uint64_t, std::shared_ptr<fnd::URLSession>> sessions_;
    // Outlives the manager's requests: a late reply after the manager went finds it empty.
    std::shared_ptr<GDPRManager*> self_ = std::make_shared<GDPRManager*>(this);
};

}  // namespace orv
