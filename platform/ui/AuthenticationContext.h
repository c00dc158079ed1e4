#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace ui {

// What the user proves: biometrics only, or biometrics with the device
// passcode as the fallback.
enum class AuthenticationPolicy : int64_t {
    DeviceOwnerAuthenticationWithBiometrics = 1,
    DeviceOwnerAuthentication = 2,
};

// The biometric sensor of the device, known once availability was asked.
enum class BiometryType : int64_t { None = 0, TouchID = 1, FaceID = 2 };

// The error domain and codes of the authentication context.
inline constexpr const char* kAuthenticationErrorDomain = "AuthenticationErrorDomain";
enum class AuthenticationErrorCode : int64_t {
    AuthenticationFailed = -1,
    UserCancel = -2,
    UserFallback = -3,
    SystemCancel = -4,
    PasscodeNotSet = -5,
    BiometryNotAvailable = -6,
    BiometryNotEnrolled = -7,
    BiometryLockout = -8,
    AppCancel = -9,
    InvalidContext = -10,
};

// One authentication session with the device's owner. Whether a policy can
// be evaluated, the sensor and what the user does when asked come from the
// BiometricsScript; the replies of evaluations arrive on a queue standing for
// the system's, never on the main thread.
class AuthenticationContext {
public:
    using Reply = std::function<void(bool success, std::optional<fnd::Error> error)>;

    AuthenticationContext() = default;

    // Whether `policy` can be evaluated now; when not, `error` (when given)
    // says why. Asking also makes biometryType() known.
    bool canEvaluatePolicy(AuthenticationPolicy policy, std::optional<fnd::Error>* error = nullptr);
    // None until canEvaluatePolicy was asked, as on the platform.
    BiometryType biometryType() const { return biometryType_; }

    // Asks the user, showing `localizedReason`; `reply` hears the outcome.
    // A policy that cannot be evaluated fails at once with the reason, without
    // asking; an invalidated context fails with InvalidContext.
    void evaluatePolicy(AuthenticationPolicy policy, const std::string& localizedReason,
                        Reply reply);

    // The title of the fallback button; empty hides it, none shows the default.
    const std::optional<std::string>& localizedFallbackTitle() const { return fallbackTitle_; }
    void setLocalizedFallbackTitle(std::optional<std::string> title) {
        fallbackTitle_ = std::move(title);
    }

    // Ends the context: later evaluations fail with InvalidContext.
    void invalidate() { invalidated_ = true; }

private:
    BiometryType biometryType_ = BiometryType::None;
    std::optional<std::string> fallbackTitle_;
    bool invalidated_ = false;
};

// One prompt the user saw.
struct AuthenticationPrompt {
    AuthenticationPolicy policy = AuthenticationPolicy::DeviceOwnerAuthenticationWithBiometrics;
    std::string reason;
    std::optional<std::string> fallbackTitle;
};

// The scripted device and user behind authentication contexts: the sensor,
// whether evaluating is possible (or which error stops it) and what the user
// answers to each prompt, in order. By default the device has no sensor
// (BiometryNotAvailable); once available, the user succeeds unless answers
// were queued. Evaluations with the passcode fallback are possible whenever
// a passcode is set (the default).
class BiometricsScript {
public:
    // The sensor, available and enrolled.
    static void setAvailable(BiometryType type);
    // The sensor `type` (None for none) whose evaluation fails with `code`
    // (not available, not enrolled, locked out, passcode not set).
    static void setUnavailable(BiometryType type, AuthenticationErrorCode code);
    static void setPasscodeSet(bool set);
    // Queues the user's answer to the next prompt: success, or the error the
    // prompt ends with (failed, cancelled, fallback, ...).
    static void queueSuccess();
    static void queueFailure(AuthenticationErrorCode code);

    // The prompts shown so far, oldest first.
    static std::vector<AuthenticationPrompt> prompts();
    // Blocks until every reply asked for so far was handed over.
    static void waitForReplies();
    // Back to the defaults.
    static void reset();
};

// The error of `code` in the authentication domain, with a description.
fnd::Error authenticationError(AuthenticationErrorCode code);

}  // namespace ui
