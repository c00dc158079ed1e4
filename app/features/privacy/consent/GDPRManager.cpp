/*
 * Records the user's consent decisions in the settings store and reports them to a server. A
 * decision is first saved under keys built from purpose and action, then posted; a successful
 * reply marks it as sent and starts sending what is still unsent. The questions about acceptance
 * are answered from the same stored keys, without waiting for a reply. The sending_ set keeps a
 * resend from repeating a record that is under way. Replies pass through the main queue, where
 * they are dropped if the manager has been destroyed.
 */
#include "app/features/privacy/consent/GDPRManager.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/services/AppInfo.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/domain/privacy/analytics/AnalyticsManager.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/URLSession.h"

namespace orv {

namespace gdpr_manager_detail {

// The name becomes part of the stored keys and of the request, so changing it cuts the link to
// records already saved. The version is stored with a record and compared later: raise it from 1
// to 2, and a record saved with 1 no longer counts as accepted or withdrawn.
struct Purpose {
    const char* name;
    int64_t version;
};

constexpr Purpose kPurposes[] = {
    {"Flurry App Analytic", 1},
    {"Cloud Sync", 1},
    {"Online Banking", 1},
};

// Indexed by the action code. The names go into the stored keys and the request body, so a new one
// belongs at the end, where it shifts no existing code.
constexpr const char* kActionNames[] = {
    "Accept",        "Access",        "Restriction",          "Deletion",           "Objection",
    "CancelRequest", "Copy_viaEmail", "Restriction_viaEmail", "Objection_viaEmail",
};

// The actions that withdraw a purpose, in the order they are looked for.
constexpr int64_t kWithdrawnBy[] = {GDPRManager::kObjectionViaEmail, GDPRManager::kObjection,
                                    GDPRManager::kRestrictionViaEmail,
                                    GDPRManager::kRestriction};

// Guards the index into kPurposes; its bound has to grow with that table, as does the loop in
// sendUnsentRecords().
bool knownType(int64_t type) { return type >= 0 && type < 3; }

// Joins the three parts with underscores: type 1 with action 0 gives "Cloud Sync_Accept_" followed
// by the word. The word tells apart the version, the sent flag and the date of one record.
std::string keyFor(int64_t type, int64_t action, const char* word) {
    return GDPRManager::purposeName(type) + "_" + GDPRManager::actionName(action) + "_" + word;
}

void onMain(std::function<void()> task) { fnd::DispatchQueue::main().async(std::move(task)); }

}  // namespace gdpr_manager_detail

namespace gmd = gdpr_manager_detail;

GDPRManager& GDPRManager::sharedManager() {
    // Created on first use and not deleted, so its destructor doesn't run at exit while replies
    // may still be pending.
    static GDPRManager* manager = new GDPRManager();
    return *manager;
}

GDPRManager::GDPRManager(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

// Clears the shared slot that pending replies look at. A reply that still gets hold of the slot
// finds null there and does nothing.
GDPRManager::~GDPRManager() { *self_ = nullptr; }

std::string GDPRManager::purposeName(int64_t type) {
    return gmd::knownType(type) ? gmd::kPurposes[type].name : "";
}

int64_t GDPRManager::purposeVersion(int64_t type) {
    return gmd::knownType(type) ? gmd::kPurposes[type].version : 0;
}

std::string GDPRManager::actionName(int64_t action) {
    return action >= 0 && action < int64_t(std::size(gmd::kActionNames))
               ? gmd::kActionNames[action]
               : "";
}

bool GDPRManager::actionWithdraws(int64_t action) {
    // These actions make resetAgreementAcceptWithConsentType() delete the acceptance of the
    // purpose.
    return action == kRestriction || action == kDeletion || action == kObjection ||
           action == kRestrictionViaEmail || action == kObjectionViaEmail;
}

std::string GDPRManager::consentVersionKeyForType(int64_t type, int64_t action) {
    return gmd::keyFor(type, action, kVersionWord);
}

std::string GDPRManager::consentServerStateKeyForType(int64_t type, int64_t action) {
    return gmd::keyFor(type, action, kSentWord);
}

std::string GDPRManager::consentActionDateKeyForType(int64_t type, int64_t action) {
    return gmd::keyFor(type, action, kActionDateWord);
}

OVUserDefaultsProtocol& GDPRManager::settings() const {
    return dependencies_.settings ? dependencies_.settings()
                                  : OVUserDefaults::standardUserDefaults();
}

int64_t GDPRManager::now() const {
    // Whole seconds since 1970, with the fraction cut off: 1000.9 becomes 1000. Stored dates are
    // compared for equality later, so they have to be integers.
    return dependencies_.now
               ? dependencies_.now()
               : static_cast<int64_t>(std::floor(fnd::Date::now().timeIntervalSince1970()));
}

void GDPRManager::setDeviceId(const std::string& deviceId) {
    // The lock covers the device id, which requestBody() reads back through deviceId().
    std::lock_guard lock(mutex_);
    deviceId_ = deviceId;
}

std::string GDPRManager::deviceId() const {
    std::lock_guard lock(mutex_);
    return deviceId_;
}

std::vector<int64_t> GDPRManager::activePurposeTypes() {
    std::vector<int64_t> types;
    const bool analytics = dependencies_.analyticsEnabled
                               ? dependencies_.analyticsEnabled()
                               : AnalyticsManager::sharedManager()->isAnalyticSystemsEnabled();
    if (analytics) types.push_back(0);
    const bool iCloud = dependencies_.iCloudEnabled ? dependencies_.iCloudEnabled()
                                                    : AppWideSettings::useiCloudFromUserDefaults();
    if (iCloud) types.push_back(1);
    // This purpose has no switch to ask: it counts as active until a withdrawal of its current
    // version is stored. With analytics off, iCloud on and no such record, the result is {1, 2}.
    if (!hasRestrictOrRemoveActionForType(2)) types.push_back(2);
    return types;
}

bool GDPRManager::hasRestrictOrRemoveActionForType(int64_t type) {
    if (!gmd::knownType(type)) return false;
    auto& store = settings();
    for (const int64_t action : gmd::kWithdrawnBy) {
        const std::string key = consentVersionKeyForType(type, action);
        // The null check tells a record that doesn't exist from one holding a number. A withdrawal
        // saved for another version of the purpose is passed over, and the search goes on with the
        // next action.
        if (!store.objectForKey(key).isNull() &&
            store.integerForKey(key) == purposeVersion(type)) {
            return true;
        }
    }
    return false;
}

bool GDPRManager::isAgreementAcceptedWithType(int64_t type) {
    if (!gmd::knownType(type)) return false;
    auto& store = settings();
    const std::string key = consentVersionKeyForType(type, kAccept);
    // The acceptance alone isn't enough: a stored withdrawal of the current version outweighs it.
    return !store.objectForKey(key).isNull() && store.integerForKey(key) == purposeVersion(type) &&
           !hasRestrictOrRemoveActionForType(type);
}

// Counts a withdrawn purpose as not accepted. With analytics switched on and an objection to it
// stored, this returns true, whereas hasNotProcessingAgreement() passes over that purpose because
// the user has already decided.
bool GDPRManager::hasNotAcceptedAgreement() {
    for (const int64_t type : activePurposeTypes()) {
        if (!isAgreementAcceptedWithType(type)) return true;
    }
    return false;
}

bool GDPRManager::hasNotProcessingAgreement() {
    for (const int64_t type : activePurposeTypes()) {
        if (!isAgreementAcceptedWithType(type) && !hasRestrictOrRemoveActionForType(type)) {
            return true;
        }
    }
    return false;
}

void GDPRManager::saveAcceptAgreementWithConsentTypes(const std::vector<int64_t>& types,
                                                      bool sentToServer) {
    for (const int64_t type : types) saveLogLocallyWithConsentType(type, kAccept, sentToServer);
}

void GDPRManager::saveLogLocallyWithConsentType(int64_t type, int64_t action, bool sentToServer,
                                                std::optional<int64_t> actionDate) {
    // Unknown codes have an empty name; stopping here keeps keys with a missing part out of the
    // store.
    if (!gmd::knownType(type) || actionName(action).empty()) return;
    auto& store = settings();
    const std::string versionKey = consentVersionKeyForType(type, action);
    store.setInteger(purposeVersion(type), versionKey);
    store.setBool(sentToServer, consentServerStateKeyForType(type, action));
    // sendRecord() passes the date it also puts in the request; other callers may leave it out and
    // get the current time.
    store.setInteger(actionDate.value_or(now()), consentActionDateKeyForType(type, action));
    store.synchronize();
    OV_LOG_DEBUG(versionKey + ": version - " + std::to_string(purposeVersion(type)) +
                 ", sent to server - " + std::to_string(sentToServer ? 1 : 0));
    // Runs after the new record is stored, so a withdrawal is already on file when the acceptance
    // is removed.
    resetAgreementAcceptWithConsentType(type, action);
}

void GDPRManager::resetAgreementAcceptWithConsentType(int64_t type, int64_t action) {
    // An acceptance or a copy request, for example, leaves the stored acceptance as it is.
    if (!actionWithdraws(action)) return;
    auto& store = settings();
    // All three keys of the record go together. The version key is the one that marks a record as
    // existing, for the acceptance check as well as for sendUnsentRecords().
    store.removeObjectForKey(consentVersionKeyForType(type, kAccept));
    store.removeObjectForKey(consentServerStateKeyForType(type, kAccept));
    store.removeObjectForKey(consentActionDateKeyForType(type, kAccept));
    store.synchronize();
}

void GDPRManager::acceptConsentWithTypes(const std::vector<int64_t>& types, Success success,
                                         Failure failure) {
    sendRecord(types, kAccept, std::move(success), std::move(failure));
}

void GDPRManager::logAction(int64_t action, int64_t type, Success success, Failure failure) {
    sendRecord({type}, action, std::move(success), std::move(failure));
}

void GDPRManager::sendRecord(const std::vector<int64_t>& types, int64_t action, Success success,
                             Failure failure) {
    // Read once, so that the store, the request and the later check in markSent() share the same
    // date for all the types.
    const int64_t date = now();
    // Kept before it is sent: a record is never lost to a reply that does not come.
    for (const int64_t type : types) {
        saveLogLocallyWithConsentType(type, action, false, date);
        // Marks the pair as under way. The record is stored as unsent at this point, and without
        // the mark sendUnsentRecords() would post it a second time.
        sending_.insert({type, action});
    }
    // Holding plain `this` relies on invokePOSTRequestWithPath(), which runs the callbacks after
    // finding the manager still there.
    const auto sent = [this, types, action] {
        for (const int64_t type : types) sending_.erase({type, action});
    };
    performRequestWithConsentTypes(
        types, action, date,
        [this, types, action, date, success, sent](const fnd::Value&) {
            // Comes before markSent(), which ends by sending the unsent records: a newer record
            // with the same key would be refused by resend() while the old mark is still set.
            sent();
            markSent(types, action, date);
            if (success) success();
        },
        [failure, sent](const fnd::Error& error) {
            // The record stays stored with its flag false, so a later sendUnsentRecords() picks it
            // up again.
            sent();
            if (failure) failure(error);
        });
}

void GDPRManager::markSent(const std::vector<int64_t>& types, int64_t action, int64_t actionDate) {
    auto& store = settings();
    bool changed = false;
    for (const int64_t type : types) {
        // A newer record of the same key keeps its own flag.
        const std::string dateKey = consentActionDateKeyForType(type, action);
        // Skips a record that has been removed meanwhile, such as an acceptance deleted by a
        // withdrawal, or saved again. If it was sent with date 100 and saved anew at 105, the
        // reply to the first leaves the flag false and the newer one is still sent.
        if (store.objectForKey(consentVersionKeyForType(type, action)).isNull() ||
            store.integerForKey(dateKey) != actionDate) {
            continue;
        }
        store.setBool(true, consentServerStateKeyForType(type, action));
        changed = true;
    }
    if (changed) store.synchronize();
    // A success shows that the server can be reached, so the rest is tried now. Records already
    // under way are turned down by resend().
    sendUnsentRecords();
}

void GDPRManager::sendUnsentRecords() {
    auto& store = settings();
    for (int64_t type = 0; type < 3; ++type) {
        // Goes through all 27 pairs of 3 purposes and 9 actions, as the store keeps no list of its
        // records; a version key without a true sent flag marks one to send.
        for (int64_t action = 0; action < int64_t(std::size(gmd::kActionNames)); ++action) {
            if (!store.objectForKey(consentVersionKeyForType(type, action)).isNull() &&
                !store.boolForKey(consentServerStateKeyForType(type, action))) {
                resend(type, action);
            }
        }
    }
}

void GDPRManager::resend(int64_t type, int64_t action) {
    // insert() reports false when the pair is already in the set, that is, when its request hasn't
    // been answered yet.
    if (!sending_.insert({type, action}).second) return;
    auto& store = settings();
    const std::string dateKey = consentActionDateKeyForType(type, action);
    // A record kept before its date was: sent with the time it is found.
    if (store.objectForKey(dateKey).isNull()) {
        // Written back and not just used, because markSent() compares the stored date with the one
        // sent and would otherwise leave the record unsent.
        store.setInteger(now(), dateKey);
        store.synchronize();
    }
    const int64_t date = store.integerForKey(dateKey);
    // A success goes on to markSent() and so to another round over the unsent records. A failure
    // just clears the mark and starts no new round, so a server that can't be reached doesn't
    // cause endless retries.
    performRequestWithConsentTypes(
        {type}, action, date,
        [this, type, action, date](const fnd::Value&) {
            sending_.erase({type, action});
            markSent({type}, action, date);
        },
        [this, type, action](const fnd::Error&) { sending_.erase({type, action}); });
}

std::string GDPRManager::requestBody(const std::vector<int64_t>& types, int64_t action,
                                     int64_t actionDate) const {
    nlohmann::ordered_json consents = nlohmann::ordered_json::array();
    for (const int64_t type : types) {
        // The braces hold pairs that begin with a string, which nlohmann turns into one object per
        // purpose. The version goes out as text, unlike the date below, which is a number.
        consents.push_back({{"type", purposeName(type)},
                            {"version", std::to_string(purposeVersion(type))}});
    }
    // ordered_json keeps the fields in the order written here. The device id goes out as its MD5
    // hash and not in plain form.
    const nlohmann::ordered_json body = {
        {"deviceId", HashFunctions::md5(deviceId())},
        {"appName", AppInfo::appName()},
        {"appVersion", AppInfo::appVersion()},
        {"consents", consents},
        {"action", actionName(action)},
        {"actionDate", actionDate},
    };
    // -1 gives compact output on one line. The replace handler swaps invalid UTF-8 for the
    // replacement character, where the default handler would throw.
    return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void GDPRManager::performRequestWithConsentTypes(const std::vector<int64_t>& types,
                                                 int64_t action, int64_t actionDate,
                                                 ReplySuccess success, Failure failure) {
    invokePOSTRequestWithPath(kConsentPath, requestBody(types, action, actionDate),
                              std::move(success), std::move(failure));
}

void GDPRManager::invokePOSTRequestWithPath(const std::string& path, const std::string& body,
                                            ReplySuccess success, Failure failure) {
    const std::string base = dependencies_.baseURL ? dependencies_.baseURL()
                                                   : aws::CloudServices::value(kBaseURLKey);
    // A weak pointer to the slot holding the manager's address, so a pending request doesn't
    // extend its life but can tell that it is gone.
    std::weak_ptr<GDPRManager*> owner = self_;
    const uint64_t id = ++lastRequestId_;
    // Runs `block` on the main queue while the manager is there; the request's session goes
    // with it, on the main queue.
    const auto finish = [owner, id](std::function<void()> block) {
        gmd::onMain([owner, id, block] {
            auto manager = owner.lock();
            if (!manager || *manager == nullptr) return;
            (*manager)->sessions_.erase(id);
            --(*manager)->inFlight_;
            block();
        });
    };
    // Raised ahead of the check below, because finish() lowers it on both paths.
    ++inFlight_;
    if (base.empty()) {
        // Goes through finish() like a real reply, so the caller gets its failure from the main
        // queue and not from inside this call.
        finish([failure] {
            if (failure) {
                failure(GeneralErrors::ovErrorWithMessage("The consent log is not configured"));
            }
        });
        return;
    }
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(base + path, "POST");
    request.timeoutInterval = kTimeoutSeconds;
    request.setValue("application/json", "Content-Type");
    request.httpBody = fnd::Data::fromString(body);
    OV_LOG_DEBUG("GDPR manager request: \n" + request.url + ", \nbody: \n " + body);

    // A session of its own for each record, from the default configuration and the trusted
    // authority; nothing is cached, so every record really goes out.
    fnd::URLSessionConfiguration configuration =
        fnd::URLSessionConfiguration::defaultSessionConfiguration();
    configuration.timeoutIntervalForRequest = kTimeoutSeconds;
    configuration.trustedCertificatesFile = dependencies_.trustedCertificatesFile
                                                ? dependencies_.trustedCertificatesFile()
                                                : aws::CloudServices::value(kCAFileKey);
    auto session = fnd::URLSession::sessionWithConfiguration(configuration);
    // Keeps the session alive until finish() erases it under the same id.
    sessions_[id] = session;
    auto task = session->dataTaskWithRequest(
        std::move(request),
        [finish, success, failure](const std::optional<fnd::Data>& data,
                                   const std::optional<fnd::HTTPURLResponse>& response,
                                   const std::optional<fnd::Error>& error) {
            OV_LOG_DEBUG("GDPR manager response: \n" +
                         (response ? std::to_string(response->statusCode) : std::string("(none)")) +
                         ",\nerror: \n" +
                         (error ? GeneralErrors::descriptionOfError(*error) : std::string("(null)")));
            // The reply is turned into a function here and run later on the main queue by
            // finish(). The tests go in order: transport error, HTTP status, readable JSON, a
            // dictionary, and last its "successful" field.
            std::function<void()> outcome;
            if (error) {
                outcome = [failure, e = *error] {
                    if (failure) failure(e);
                };
            } else if (response && response->statusCode >= 400 && response->statusCode <= 599) {
                // Codes from 400 to 599 fail with a text for the code, and the body isn't read.
                // Other codes, such as 302, are judged by their body.
                outcome = [failure, text = GeneralErrors::localizedStringForStatusCode(
                                        response->statusCode)] {
                    if (failure) failure(GeneralErrors::ovErrorWithMessage(text));
                };
            } else {
                // A reply without data is parsed as empty data, so it takes the same path as any
                // other body.
                const auto parsed =
                    OVJSONSerialization::JSONObjectWithData(data.value_or(fnd::Data()));
                if (parsed.ok()) {
                    OV_LOG_DEBUG("json: \n" + OVJSONSerialization::stringWithJSONObject(*parsed)
                                                  .valueOr(std::string()));
                }
                if (!parsed.ok()) {
                    outcome = [failure, e = parsed.error()] {
                        if (failure) failure(e);
                    };
                } else if (!parsed->isDictionary()) {
                    outcome = [failure] {
                        if (failure) failure(GeneralErrors::ovErrorWithMessage(std::string()));
                    };
                } else if ((*parsed)["successful"].isBool() &&
                           (*parsed)["successful"].boolValue()) {
                    // Reached when "successful" is the boolean true; a missing field, a number or
                    // a string goes to the failure below.
                    outcome = [success, reply = *parsed] {
                        if (success) success(reply);
                    };
                } else {
                    // string() gives a null pointer when "error" isn't a string; the failure is
                    // then reported with an empty message.
                    const std::string* text = (*parsed)["error"].string();
                    outcome = [failure, message = text ? *text : std::string()] {
                        if (failure) failure(GeneralErrors::ovErrorWithMessage(message));
                    };
                }
            }
            finish(std::move(outcome));
        });
    task->resume();
}

// Also counts a request that failed for lack of a base address, until its failure has reached the
// main queue.
size_t GDPRManager::requestsInFlight() const { return inFlight_; }

}  // namespace orv
