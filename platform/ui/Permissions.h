#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace ui {

// The user's answers about the photo library, with the platform's values.
enum class PhotoAuthorizationStatus : int64_t {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
    Limited = 4,
};

// The user's answers about the camera and the microphone.
enum class CaptureAuthorizationStatus : int64_t {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

enum class NotificationAuthorizationStatus : int64_t {
    NotDetermined = 0,
    Denied = 1,
    Authorized = 2,
    Provisional = 3,
};

// Whether one notification setting (badges, sounds, alerts) is on.
enum class NotificationSetting : int64_t { NotSupported = 0, Disabled = 1, Enabled = 2 };

// The media types of capture devices.
inline constexpr const char* kMediaTypeVideo = "vide";
inline constexpr const char* kMediaTypeAudio = "soun";

// The photo library's permission.
class PhotoLibrary {
public:
    static PhotoAuthorizationStatus authorizationStatus();
    // Asks the user when the answer is not determined (the script answers);
    // the handler runs on a queue of the system, never on the main thread.
    static void requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler);
};

// The camera's and the microphone's permissions.
class CaptureDevice {
public:
    static CaptureAuthorizationStatus authorizationStatusForMediaType(const std::string& mediaType);
    // The handler runs on a queue of the system with whether access is granted.
    static void requestAccessForMediaType(const std::string& mediaType,
                                          std::function<void(bool granted)> handler);
};

struct NotificationSettings {
    NotificationAuthorizationStatus authorizationStatus =
        NotificationAuthorizationStatus::NotDetermined;
    NotificationSetting badgeSetting = NotificationSetting::NotSupported;
    NotificationSetting soundSetting = NotificationSetting::NotSupported;
    NotificationSetting alertSetting = NotificationSetting::NotSupported;
};

// The notification permission and settings.
class NotificationPermissions {
public:
    // The handler runs on a queue of the system.
    static void getNotificationSettings(std::function<void(const NotificationSettings&)> handler);
    static void requestAuthorization(
        std::function<void(bool granted, std::optional<fnd::Error> error)> handler);
};

// The scripted user and device behind the permissions: tests (and the
// headless program) set what each status is and what the user answers when
// asked, and read which prompts were shown. Answers are delivered on one
// serial queue standing for the system's; waitForAnswers() blocks until
// every answer asked for so far has been handed over.
class PermissionScript {
public:
    static void setPhotoLibraryStatus(PhotoAuthorizationStatus status);
    // What the user picks when prompted (the status becomes it).
    static void setPhotoLibraryAnswer(PhotoAuthorizationStatus answer);
    static void setCaptureStatus(const std::string& mediaType, CaptureAuthorizationStatus status);
    static void setCaptureAnswer(const std::string& mediaType, bool grants);
    static void setNotificationSettings(NotificationSettings settings);
    static void setNotificationAnswer(bool grants);

    // The prompts shown, in order: "photoLibrary", "capture:<type>",
    // "notifications".
    static std::vector<std::string> prompts();
    static void waitForAnswers();
    // Back to the defaults: nothing determined, prompts answered with yes.
    static void reset();
};

}  // namespace ui
