/*
 * Plays the system's part in permission requests from one process-wide scripted state. A request
 * looks at the stored status under the mutex; if it is still undetermined, it records a prompt and
 * turns the scripted answer into the status, so later requests find it decided. The result is
 * copied, the mutex is released, and the handler is queued on a serial queue, which keeps answers
 * in the order they were asked for. The script methods write the same state and can wait for that
 * queue to drain.
 */
#include "platform/ui/Permissions.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"

namespace ui {
namespace {

// Guarded by `mutex` throughout. A status is what has been decided so far; an answer is what a
// prompt would turn it into, and it has no effect once the status is determined.
struct PermissionState {
    std::mutex mutex;
    PhotoAuthorizationStatus photoStatus = PhotoAuthorizationStatus::NotDetermined;
    PhotoAuthorizationStatus photoAnswer = PhotoAuthorizationStatus::Authorized;
    std::map<std::string, CaptureAuthorizationStatus> captureStatus;
    std::map<std::string, bool> captureAnswer;
    NotificationSettings notifications;
    bool notificationAnswer = true;
    std::vector<std::string> prompts;
};

PermissionState& permissionState() {
    // Allocated once and never deleted, so a handler still running while the program exits finds
    // the state alive.
    static auto* state = new PermissionState;
    return *state;
}

// The queue on which the system hands its answers over.
fnd::DispatchQueue& answerQueue() {
    // The shared pointer itself is leaked on purpose of lifetime: the queue is never destroyed
    // during exit.
    static auto* queue = new std::shared_ptr<fnd::DispatchQueue>(
        fnd::DispatchQueue::makeSerial("PermissionAnswers"));
    return **queue;
}

}  // namespace

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    return state.photoStatus;
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler) {
    auto& state = permissionState();
    PhotoAuthorizationStatus answer;
    {
        // The lock covers both the check and the store, so two threads asking at once produce one
        // prompt. It ends before the handler is queued.
        std::lock_guard lock(state.mutex);
        if (state.photoStatus == PhotoAuthorizationStatus::NotDetermined) {
            // The user is asked once; the answer stays.
            state.prompts.push_back("photoLibrary");
            state.photoStatus = state.photoAnswer;
        }
        answer = state.photoStatus;
    }
    if (handler) {
        answerQueue().async([handler = std::move(handler), answer] { handler(answer); });
    }
}

CaptureAuthorizationStatus CaptureDevice::authorizationStatusForMediaType(
    const std::string& mediaType) {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    // A lookup without insertion: merely reading the status leaves the map as it was.
    auto found = state.captureStatus.find(mediaType);
    return found == state.captureStatus.end() ? CaptureAuthorizationStatus::NotDetermined
                                              : found->second;
}

void CaptureDevice::requestAccessForMediaType(const std::string& mediaType,
                                              std::function<void(bool granted)> handler) {
    auto& state = permissionState();
    bool granted;
    {
        std::lock_guard lock(state.mutex);
        // A type not seen before is inserted with the value zero, which is NotDetermined, and so
        // goes on to the prompt below.
        auto& status = state.captureStatus[mediaType];
        if (status == CaptureAuthorizationStatus::NotDetermined) {
            state.prompts.push_back("capture:" + mediaType);
            auto answer = state.captureAnswer.find(mediaType);
            // A type with no scripted answer is granted.
            const bool grants = answer == state.captureAnswer.end() || answer->second;
            status = grants ? CaptureAuthorizationStatus::Authorized
                            : CaptureAuthorizationStatus::Denied;
        }
        granted = status == CaptureAuthorizationStatus::Authorized;
    }
    if (handler) {
        answerQueue().async([handler = std::move(handler), granted] { handler(granted); });
    }
}

void NotificationPermissions::getNotificationSettings(
    std::function<void(const NotificationSettings&)> handler) {
    auto& state = permissionState();
    NotificationSettings settings;
    {
        std::lock_guard lock(state.mutex);
        // Copied at the time of the call: the handler sees these settings even if the script
        // changes them before it runs.
        settings = state.notifications;
    }
    if (handler) {
        answerQueue().async([handler = std::move(handler), settings] { handler(settings); });
    }
}

void NotificationPermissions::requestAuthorization(
    std::function<void(bool granted, std::optional<fnd::Error> error)> handler) {
    auto& state = permissionState();
    bool granted;
    {
        std::lock_guard lock(state.mutex);
        auto& settings = state.notifications;
        if (settings.authorizationStatus == NotificationAuthorizationStatus::NotDetermined) {
            state.prompts.push_back("notifications");
            const auto setting = state.notificationAnswer ? NotificationSetting::Enabled
                                                          : NotificationSetting::Disabled;
            settings.authorizationStatus = state.notificationAnswer
                                               ? NotificationAuthorizationStatus::Authorized
                                               : NotificationAuthorizationStatus::Denied;
            // One answer decides all three settings and overwrites what the script had put there
            // while the status was undetermined.
            settings.badgeSetting = setting;
            settings.soundSetting = setting;
            settings.alertSetting = setting;
        }
        // Provisional is never the result of a prompt here; it comes from
        // setNotificationSettings() and counts as granted.
        granted = settings.authorizationStatus == NotificationAuthorizationStatus::Authorized ||
                  settings.authorizationStatus == NotificationAuthorizationStatus::Provisional;
    }
    if (handler) {
        answerQueue().async(
            [handler = std::move(handler), granted] { handler(granted, std::nullopt); });
    }
}

// MARK: script

void PermissionScript::setPhotoLibraryStatus(PhotoAuthorizationStatus status) {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    state.photoStatus = status;
}

void PermissionScript::setPhotoLibraryAnswer(PhotoAuthorizationStatus answer) {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    state.photoAnswer = answer;
}

void PermissionScript::setCaptureStatus(const std::string& mediaType,
                                        CaptureAuthorizationStatus status) {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    // Anything but NotDetermined makes later requests for this type skip the prompt and ignore its
    // scripted answer.
    state.captureStatus[mediaType] = status;
}

void PermissionScript::setCaptureAnswer(const std::string& mediaType, bool grants) {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    state.captureAnswer[mediaType] = grants;
}

void PermissionScript::setNotificationSettings(NotificationSettings settings) {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    state.notifications = settings;
}

void PermissionScript::setNotificationAnswer(bool grants) {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    state.notificationAnswer = grants;
}

std::vector<std::string> PermissionScript::prompts() {
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    return state.prompts;
}

void PermissionScript::waitForAnswers() {
    // The queue is serial, so this empty block runs after the handlers queued before it. A request
    // made by one of those handlers lands behind it and is not waited for.
    answerQueue().sync([] {});
}

void PermissionScript::reset() {
    // Done before the mutex is taken: a handler still queued may call back into these classes and
    // need the lock, and waiting for it while holding the lock would never end.
    waitForAnswers();
    auto& state = permissionState();
    std::lock_guard lock(state.mutex);
    state.photoStatus = PhotoAuthorizationStatus::NotDetermined;
    state.photoAnswer = PhotoAuthorizationStatus::Authorized;
    state.captureStatus.clear();
    state.captureAnswer.clear();
    state.notifications = NotificationSettings();
    state.notificationAnswer = true;
    state.prompts.clear();
}

}  // namespace ui
