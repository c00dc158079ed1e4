/*
 * Sends sessions, events and user attributes to Amazon Pinpoint. It maintains two endpoints: the
 * device's own, and an email endpoint whose id is the signed-in user's Cognito id. Work that waits
 * for answers mostly goes onto one serial queue, where steps run in the order they were queued and
 * each wait is limited to kCallSeconds. configure has to come first, as without a client the other
 * calls have no effect on Pinpoint. The client, the account session and the observer token are
 * guarded by mutex_, and the getters hold it just long enough to copy a pointer.
 */
#include "app/domain/privacy/analytics/OVAWSAnalyticsSystem.h"

#include <cmath>
#include <condition_variable>
#include <cstdlib>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/privacy/analytics/AnalyticsAccountSession.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemDataSourceProtocol.h"
#include "app/domain/privacy/analytics/OVAnalyticSystemOtherDataSource.h"

namespace orv {

namespace aws_analytics_detail {

// A call that is still running after kCallSeconds counts as failed, and so does one that ends
// without a result.
template <typename T>
bool finishedWell(const aws::Task<T>& task) {
    return task.waitUntilFinished(OVAWSAnalyticsSystem::kCallSeconds) && !task.isFaulted() &&
           !task.isCancelled() && task.result().has_value();
}

// "no answer" covers the failures that carry no error, such as a wait that timed out.
std::string errorText(const std::optional<fnd::Error>& error) {
    return error ? error->localizedDescription() : std::string("no answer");
}

}  // namespace aws_analytics_detail

namespace aad = aws_analytics_detail;

OVAWSAnalyticsSystem::OVAWSAnalyticsSystem(ConfigurationSource configuration)
    : configurationSource_(std::move(configuration)),
      operationQueue_(fnd::DispatchQueue::makeSerial(kQueueName)) {}

OVAWSAnalyticsSystem::~OVAWSAnalyticsSystem() {
    // No lock is needed: queued operations hold a shared reference, so the destructor runs after
    // the last of them is gone.
    if (authObserver_) fnd::NotificationCenter::defaultCenter().removeObserver(*authObserver_);
}

void OVAWSAnalyticsSystem::setOvcAuth(std::shared_ptr<AnalyticsAccountSession> auth) {
    std::lock_guard lock(mutex_);
    ovcAuth_ = std::move(auth);
}

std::shared_ptr<AnalyticsAccountSession> OVAWSAnalyticsSystem::ovcAuth() const {
    std::lock_guard lock(mutex_);
    return ovcAuth_;
}

// Callers work on their own reference, so a later configure can replace the client without
// destroying it under a running call.
std::shared_ptr<aws::Pinpoint> OVAWSAnalyticsSystem::awsPinpoint() const {
    std::lock_guard lock(mutex_);
    return awsPinpoint_;
}

void OVAWSAnalyticsSystem::queue(std::function<void(OVAWSAnalyticsSystem&)> operation) {
    // The strong reference keeps the object alive until the operation has run. The object must
    // therefore be owned by a shared_ptr, and operations get it as a parameter instead of
    // capturing it.
    operationQueue_->async([self = shared_from_this(), operation = std::move(operation)] {
        operation(*self);
    });
}

// Puts a marker on the serial queue and waits for it, so everything queued earlier has finished on
// return; work queued later is not waited for. Calling it from an operation on this queue would
// never return, because the marker could not start.
void OVAWSAnalyticsSystem::waitUntilQueueIsIdle() {
    std::mutex mutex;
    std::condition_variable done;
    bool ran = false;
    operationQueue_->async([&] {
        std::lock_guard lock(mutex);
        ran = true;
        // Notified with the lock held, so the waiter can't return and destroy the condition
        // variable while this call is still using it.
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The flag covers a marker that ran before the wait began, as well as a spurious wake-up.
    done.wait(lock, [&] { return ran; });
}

void OVAWSAnalyticsSystem::configure() {
    OV_LOG_INFO("OVAWSAnalyticsSystem: Configure");
    const OVAWSAnalyticsSystemConfiguration source =
        configurationSource_ ? configurationSource_() : OVAWSAnalyticsSystemConfiguration{};
    auto service = std::make_shared<aws::ServiceConfiguration>(source.region, source.endpoint,
                                                               source.credentialsProvider);
    aws::PinpointConfiguration configuration;
    configuration.appId = source.pinpointAppId;
    // startSession and stopSession of this class set the limits of a session, so the client must
    // not record sessions by itself.
    configuration.enableAutoSessionRecording = false;
    configuration.serviceConfiguration = service;
    configuration.targetingServiceConfiguration = service;
    // A constant for this client. The email endpoint's opt-out is worked out separately, from the
    // account's two mailing choices.
    configuration.isApplicationLevelOptOut = [] { return true; };
    configuration.eventStoreFolder = source.eventStoreFolder;
    configuration.profileFolder = source.profileFolder;
    auto pinpoint = std::make_shared<aws::Pinpoint>(std::move(configuration));
    // The client is built without the lock, which then covers only the swap.
    std::lock_guard lock(mutex_);
    awsPinpoint_ = std::move(pinpoint);
}

void OVAWSAnalyticsSystem::startSession() {
    const auto pinpoint = awsPinpoint();
    if (!pinpoint) {
        return;
    }
    OV_LOG_INFO("OVAWSAnalyticsSystem: Start session");
    {
        // The notification center gets a weak reference, so a forgotten registration can't keep
        // this object alive.
        std::weak_ptr<OVAWSAnalyticsSystem> weak = shared_from_this();
        auto token = fnd::NotificationCenter::defaultCenter().addObserver(
            std::string(notifications::kOVCAuthChangedNotification),
            [weak](const fnd::Notification&) {
                if (auto self = weak.lock()) self->updateEndpointProfileInOperation();
            });
        std::lock_guard lock(mutex_);
        // A second start without a stop in between replaces the registration, so one change of
        // sign-in queues one update and not two.
        if (authObserver_) fnd::NotificationCenter::defaultCenter().removeObserver(*authObserver_);
        authObserver_ = std::move(token);
    }
    // The session is started on the calling thread, but its answer is awaited on the queue, so the
    // caller does not block. The wait's outcome is ignored: after a timeout the endpoints are
    // still updated and the events submitted.
    const auto started = pinpoint->sessionClient().startSession();
    queue([started](OVAWSAnalyticsSystem& self) {
        started.waitUntilFinished(kCallSeconds);
        self.updateEndpointPrifile();
        self.updateEndpointProfileEmail(false);
        self.submitEvents();
    });
}

void OVAWSAnalyticsSystem::stopSession() {
    {
        std::lock_guard lock(mutex_);
        // Done at once and even without a client, so a later change of sign-in queues no further
        // update.
        if (authObserver_) {
            fnd::NotificationCenter::defaultCenter().removeObserver(*authObserver_);
            authObserver_.reset();
        }
    }
    if (!awsPinpoint()) {
        return;
    }
    // Queued so that data handed over before the stop, such as an opt-out, is processed while the
    // session is still open.
    queue([](OVAWSAnalyticsSystem& self) {
        OV_LOG_INFO("OVAWSAnalyticsSystem: Stop session");
        // Not checked again: a client was there before queueing, and configure replaces it but
        // never clears it.
        const auto pinpoint = self.awsPinpoint();
        pinpoint->sessionClient().stopSession();
        self.submitEvents();
    });
}

void OVAWSAnalyticsSystem::submitEvents() {
    if (const auto pinpoint = awsPinpoint()) {
        pinpoint->analyticsClient().submitEvents();
    }
}

// Only records the event with the client, on the calling thread; a later submitEvents sends it.
// Note that addAttribute takes the value before the key.
void OVAWSAnalyticsSystem::record(
    const std::string& eventType,
    const std::vector<std::pair<std::string, std::string>>& attributes) {
    const auto pinpoint = awsPinpoint();
    if (!pinpoint) {
        return;
    }
    auto event = pinpoint->analyticsClient().createEvent(eventType);
    for (const auto& [key, value] : attributes) event->addAttribute(value, key);
    pinpoint->analyticsClient().recordEvent(event);
}

void OVAWSAnalyticsSystem::signUp() { record("_userauth.sign_up"); }
void OVAWSAnalyticsSystem::signIn() { record("_userauth.sign_in"); }
void OVAWSAnalyticsSystem::signInFail() { record("_userauth.auth_fail"); }

void OVAWSAnalyticsSystem::openReport(const std::optional<std::string>& reportName,
                                      const std::string& source) {
    std::vector<std::pair<std::string, std::string>> attributes;
    // A report without a name is still recorded, with Source as its one attribute.
    if (reportName) attributes.emplace_back("Name", *reportName);
    attributes.emplace_back("Source", source);
    record("ReportCall", attributes);
}

void OVAWSAnalyticsSystem::amplifyUsed() {
    if (!awsPinpoint()) {
        return;
    }
    // The request exists only if the signed-in user's email endpoint was found, and that is taken
    // as a sign-in. No user, a failed lookup and a timeout all lead to the sign-up branch. The
    // lookup runs on the calling thread and can hold it for up to kCallSeconds.
    if (createEmailEndpointRequest(false)) {
        record("_userauth.sign_in");
    } else {
        sendConfirmEmailEvent(true);
        record("_userauth.sign_up");
    }
    // With true the endpoint is written without a lookup, so it need not exist yet.
    queue([](OVAWSAnalyticsSystem& self) { self.updateEndpointProfileEmail(true); });
}

void OVAWSAnalyticsSystem::confirmEmail() {
    // With false the event goes out only if the email endpoint already exists.
    queue([](OVAWSAnalyticsSystem& self) { self.sendConfirmEmailEvent(false); });
}

void OVAWSAnalyticsSystem::signUpEmail() {
    queue([](OVAWSAnalyticsSystem& self) { self.updateEndpointProfileEmail(true); });
}

void OVAWSAnalyticsSystem::maillistSettingsChanged() {
    // The mailing choices are read from the account when the operation runs, so it sends their
    // state at that moment. With false it won't create an endpoint.
    queue([](OVAWSAnalyticsSystem& self) { self.updateEndpointProfileEmail(false); });
}

std::optional<fnd::Date> OVAWSAnalyticsSystem::lastSendDate() const {
    const fnd::Value stored = SettingsStores::get(AppWideSettings::kAnalyticsLastSendDataDate);
    if (!stored.isNumber()) {
        return std::nullopt;
    }
    // Cut to whole seconds: a stored 1000.75 is returned as 1000. No number in the settings means
    // that no upload has succeeded yet, which makes the manager send a newly added source in full.
    return fnd::Date(std::floor(stored.doubleValue()));
}

void OVAWSAnalyticsSystem::saveLastSendDate(const std::optional<fnd::Date>& date) {
    // No date leaves the stored one as it is, so this can't be used to clear it.
    if (!date) {
        return;
    }
    SettingsStores::set(AppWideSettings::kAnalyticsLastSendDataDate,
                        fnd::Value(date->timeIntervalSince1970()));
}

void OVAWSAnalyticsSystem::sendData(const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                                    const std::vector<std::string>& keys) {
    if (!source || keys.empty()) {
        return;
    }
    // The operation shares ownership of the source, which therefore lives until it is sent even if
    // the manager lets it go first. Its values are read when the operation runs, not now.
    queue([source, keys](OVAWSAnalyticsSystem& self) { self.sendDataOnOperation(source, keys); });
}

void OVAWSAnalyticsSystem::sendEvent(const std::string& event,
                                     const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
                                     const std::vector<std::string>& keys) {
    if (!source || keys.empty() || event.empty()) {
        return;
    }
    queue([event, source, keys](OVAWSAnalyticsSystem& self) {
        self.sendEventOnOperation(event, source, keys);
    });
}

void OVAWSAnalyticsSystem::updateEndpointProfileInOperation() {
    queue([](OVAWSAnalyticsSystem& self) {
        self.updateEndpointPrifile();
        self.updateEndpointProfileEmail(false);
    });
}

void OVAWSAnalyticsSystem::updateEndpointPrifile() {
    const auto pinpoint = awsPinpoint();
    if (!pinpoint) {
        return;
    }
    const auto auth = ovcAuth();
    const bool signedIn = auth && auth->isLoggedIn();
    // Signed out, the user id is cleared, so the device endpoint is no longer tied to the last
    // user.
    pinpoint->targetingClient().setUserId(signedIn ? auth->cognitoUserId() : std::nullopt);
    // Waits so that the next step on the queue starts after this update was answered or timed out;
    // its outcome is not looked at.
    pinpoint->targetingClient().updateEndpointProfile().waitUntilFinished(kCallSeconds);
}

void OVAWSAnalyticsSystem::sendDataOnOperation(
    const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
    const std::vector<std::string>& keys) {
    const auto pinpoint = awsPinpoint();
    if (!pinpoint || !source) {
        return;
    }
    bool added = false;
    for (const auto& key : keys) {
        const auto value = source->stringForKey(key);
        // A key without a value is skipped and the others still go out. If none has a value, there
        // is no network call and the last send date stays as it was.
        if (!value) {
            continue;
        }
        OV_LOG_INFO("OVAWSAnalyticsSystem: Add attribute for key " + key);
        // The value itself is written at debug level only; the info line above names just the key.
        OV_LOG_DEBUG("OVAWSAnalyticsSystem: Add attribute \"" + *value + "\" for key " + key);
        pinpoint->targetingClient().addAttribute({*value}, key);
        added = true;
    }
    if (!added) {
        return;
    }
    OV_LOG_DEBUG("OVAWSAnalyticsSystem: UpdateEndpointProfile: " +
                 pinpoint->targetingClient().currentEndpointProfile().endpointId);
    const auto task = pinpoint->targetingClient().updateEndpointProfile();
    if (!aad::finishedWell(task)) {
        OV_LOG_ERROR("OVAWSAnalyticsSystem: Update endpoint profile failed (" +
                     aad::errorText(task.error()) + ")");
        return;
    }
    OV_LOG_INFO("OVAWSAnalyticsSystem: Update endpoint profile success");
    // Saved only after Pinpoint accepted the update. After a failed first upload there is still no
    // date, so the system goes on counting as one that never uploaded.
    saveLastSendDate(fnd::Date::now());
}

void OVAWSAnalyticsSystem::sendEventOnOperation(
    const std::string& eventType, const std::shared_ptr<OVAnalyticSystemDataSourceProtocol>& source,
    const std::vector<std::string>& keys) {
    const auto pinpoint = awsPinpoint();
    if (!pinpoint || !source) {
        return;
    }
    auto event = pinpoint->analyticsClient().createEvent(eventType);
    for (const auto& key : keys) {
        // Attributes without a value are left out, but unlike in sendDataOnOperation the event is
        // sent even if none is left.
        if (auto value = source->attributeForEvent(eventType, key)) event->addAttribute(*value, key);
    }
    OV_LOG_INFO("OVAWSAnalyticsSystem: Send event " + descriptionForLogs(*event));
    pinpoint->analyticsClient().recordEvent(event);
    // Submitted straight away, whereas record leaves its events for a later call.
    pinpoint->analyticsClient().submitEvents();
}

// Lists the attribute names without their values, which keeps the values out of the log: a
// "usageGoal" event with the attribute newGoal gives "usageGoal, newGoal".
std::string OVAWSAnalyticsSystem::descriptionForLogs(const aws::PinpointEvent& event) {
    std::string text = event.eventType();
    for (const auto& [name, value] : event.allAttributes()) text += ", " + name;
    return text;
}

std::string OVAWSAnalyticsSystem::emailTimeZoneName(const fnd::TimeZone& zone, fnd::Date date) {
    const int64_t hours = zone.secondsFromGMT(date) / 3600;  // truncated toward zero
    // Names in the Etc area have their sign reversed: two hours east of Greenwich, 7200 seconds,
    // becomes "Etc/GMT-2", and five hours west "Etc/GMT+5". Part hours are lost, so 19800 seconds
    // (5:30) gives "Etc/GMT-5", and an offset of less than an hour gives "Etc/GMT+0".
    return std::string("Etc/GMT") + (hours > 0 ? "-" : "+") + std::to_string(std::llabs(hours));
}

std::string OVAWSAnalyticsSystem::isoSeconds(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm tm{};
    ::gmtime_r(&time, &tm);
    char text[80];
    // tm counts years from 1900 and months from 0. An input of 86399 gives "1970-01-01T23:59:59Z".
    // Callers divide their milliseconds by 1000 first.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Builds the email endpoint from the account's data and the device endpoint's profile. With
// creating false it first asks the service whether the endpoint exists and returns nothing if that
// fails, so updates can't create one. With true it skips the question and adds a StartDate. It may
// block, so it is mostly run on the queue.
std::optional<aws::PinpointEndpointRequest> OVAWSAnalyticsSystem::createEmailEndpointRequest(
    bool creating) {
    const auto pinpoint = awsPinpoint();
    const auto auth = ovcAuth();
    if (!pinpoint || !auth || !auth->isLoggedIn() || !auth->cognitoUserId()) {
        return std::nullopt;
    }
    const std::string userId = *auth->cognitoUserId();
    const auto device = pinpoint->targetingClient().currentEndpointProfile();
    if (!creating) {
        const auto found = pinpoint->service().getEndpoint(device.applicationId, userId);
        if (!aad::finishedWell(found)) {
            OV_LOG_ERROR("OVAWSAnalyticsSystem: Get endpoint failed (" +
                         aad::errorText(found.error()) + ")");
            return std::nullopt;
        }
        OV_LOG_INFO("OVAWSAnalyticsSystem: Get endpoint success");
    }
    aws::PinpointEndpointRequest request;
    request.channelType = "EMAIL";
    request.address = auth->email().value_or("");
    request.endpointStatus = "ACTIVE";
    // One wanted mailing is enough for "NONE"; "ALL" needs both to be off. Which of the two is
    // wanted shows in the attributes below.
    request.optOut = auth->tipsAndRecommendations() || auth->salesAndPromotions() ? "NONE" : "ALL";
    request.effectiveDate = isoSeconds(device.effectiveDate / 1000);
    request.userId = userId;
    aws::PinpointDemographic demographic = device.demographic;
    // The device's demographic data is copied except for the time zone, which is replaced by the
    // current offset and so follows daylight saving time.
    demographic.timezone = emailTimeZoneName(fnd::TimeZone::defaultTimeZone(), fnd::Date::now());
    request.demographic = demographic;
    request.location = device.location;
    request.attributes["TipsAndRecommendations"] = {auth->tipsAndRecommendations() ? "true" : "false"};
    request.attributes["SalesAndPromotions"] = {auth->salesAndPromotions() ? "true" : "false"};
    request.attributes["EndpointLocalization"] = {InterfaceLanguage::currentLanguage()};
    if (creating) {
        request.attributes["StartDate"] = {OVAnalyticSystemOtherDataSource::startOfTodayText()};
    }
    // These come from the device endpoint's attributes, where sendData puts them, so both
    // endpoints carry the same values. A key the device doesn't have is left out.
    for (const char* key : {"OnlineBanking", "SyncType", "AnalitycsDisabled"}) {
        const auto found = device.attributes.find(key);
        if (found != device.attributes.end()) request.attributes[key] = found->second;
    }
    return request;
}

void OVAWSAnalyticsSystem::updateEndpointProfileEmail(bool creating) {
    // None without a client, a profile or a signed-in user.
    const auto request = createEmailEndpointRequest(creating);
    if (!request) {
        return;
    }
    // A request exists, so there is a client, and its userId is set; both can be used without a
    // check.
    const auto pinpoint = awsPinpoint();
    const auto device = pinpoint->targetingClient().currentEndpointProfile();
    const auto task =
        pinpoint->service().updateEndpoint(device.applicationId, *request->userId, *request);
    if (!aad::finishedWell(task)) {
        OV_LOG_ERROR("OVAWSAnalyticsSystem: Update endpoint failed (" +
                     aad::errorText(task.error()) + ")");
        return;
    }
    OV_LOG_INFO("OVAWSAnalyticsSystem: Update endpoint success");
}

// Sends a sign-up event in the name of the email endpoint. The analytics client creates the event,
// which supplies the session, the time and the attributes, but it is never recorded there: its
// fields are copied into a service request that goes out together with the endpoint.
void OVAWSAnalyticsSystem::sendConfirmEmailEvent(bool creating) {
    const auto request = createEmailEndpointRequest(creating);
    if (!request) {
        return;
    }
    const auto pinpoint = awsPinpoint();
    const auto created = pinpoint->analyticsClient().createEvent("_userauth.sign_up");
    aws::PinpointServiceEvent event;
    event.eventType = created->eventType();
    event.attributes = created->allAttributes();
    event.metrics = created->allMetrics();
    const auto& session = created->session();
    aws::PinpointServiceSession serviceSession;
    serviceSession.id = session.sessionId;
    serviceSession.startTimestamp = isoSeconds(session.startTime / 1000);
    // A session that is still running has no stop time, so stop and duration stay unset. A start
    // at 10000 ms and a stop at 75500 ms give a duration of 65 seconds.
    if (session.stopTime) {
        serviceSession.stopTimestamp = isoSeconds(*session.stopTime / 1000);
        serviceSession.duration = (*session.stopTime - session.startTime) / 1000;
    }
    event.session = serviceSession;
    event.timestamp = isoSeconds(created->eventTimestamp() / 1000);
    aws::PinpointEventsRequest events;
    // The batch is keyed by endpoint id, which for the email endpoint is the user id. Within it
    // the event type serves as the key, which is enough for a single event.
    auto& batch = events.batchItem[*request->userId];
    batch.endpoint = *request;
    batch.events[event.eventType] = event;
    const auto device = pinpoint->targetingClient().currentEndpointProfile();
    const auto task = pinpoint->service().putEvents(device.applicationId, events);
    if (!aad::finishedWell(task)) {
        OV_LOG_ERROR("OVAWSAnalyticsSystem: Send email confirm event failed (" +
                     aad::errorText(task.error()) + ")");
        return;
    }
    OV_LOG_INFO("OVAWSAnalyticsSystem: Send email confirm event success");
}

}  // namespace orv
