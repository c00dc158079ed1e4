/*
 * Simulates the system's authentication prompt with scripted results. The script methods set up a
 * shared state: the biometry type, a reason for it being unavailable, whether a passcode is set,
 * and a queue of answers. Evaluating a policy first looks for something that blocks it, and
 * otherwise logs a prompt and takes the next answer. Either way the result reaches the caller
 * later, through a serial reply queue, never from inside the call itself. The state's mutex is
 * released before a reply is queued.
 */
#include "platform/ui/AuthenticationContext.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/foundation/DispatchQueue.h"

namespace ui {
namespace {

// The initial values describe a device with a passcode but no biometry; reset puts the same values
// back, so a changed default has to be changed there too.
struct BiometricsState {
    std::mutex mutex;
    BiometryType type = BiometryType::None;
    // Why biometric evaluation is impossible; none: it is possible.
    std::optional<AuthenticationErrorCode> unavailable =
        AuthenticationErrorCode::BiometryNotAvailable;
    bool passcodeSet = true;
    // The answers to the next prompts; none: success.
    std::deque<std::optional<AuthenticationErrorCode>> answers;
    std::vector<AuthenticationPrompt> prompts;
};

BiometricsState& biometricsState() {
    static auto* state = new BiometricsState;
    return *state;
}

// The queue on which the system hands over the replies.
fnd::DispatchQueue& biometricsReplyQueue() {
    // One serial queue serves all contexts, so replies run one at a time in the order they were
    // queued. waitForReplies depends on that.
    static auto* queue = new std::shared_ptr<fnd::DispatchQueue>(
        fnd::DispatchQueue::makeSerial("AuthenticationReplies"));
    return **queue;
}

const char* authenticationErrorText(AuthenticationErrorCode code) {
    switch (code) {
        case AuthenticationErrorCode::AuthenticationFailed:
            return "Application retry limit exceeded.";
        case AuthenticationErrorCode::UserCancel:
            return "Canceled by user.";
        case AuthenticationErrorCode::UserFallback:
            return "Fallback authentication mechanism selected.";
        case AuthenticationErrorCode::SystemCancel:
            return "Canceled by the system.";
        case AuthenticationErrorCode::PasscodeNotSet:
            return "Passcode not set.";
        case AuthenticationErrorCode::BiometryNotAvailable:
            return "Biometry is not available on this device.";
        case AuthenticationErrorCode::BiometryNotEnrolled:
            return "No identities are enrolled.";
        case AuthenticationErrorCode::BiometryLockout:
            return "Biometry is locked out.";
        case AuthenticationErrorCode::AppCancel:
            return "Canceled by the application.";
        case AuthenticationErrorCode::InvalidContext:
            return "The context was invalidated.";
    }
    // Reached only by a value outside the enumerators above, for example one cast from an integer.
    return "Authentication failed.";
}

// Why `policy` cannot be evaluated now, or none. The caller holds the lock.
std::optional<AuthenticationErrorCode> evaluationBlockerLocked(const BiometricsState& state,
                                                               AuthenticationPolicy policy) {
    if (policy == AuthenticationPolicy::DeviceOwnerAuthentication) {
        // Either working biometrics or a passcode is enough for this policy. With BiometryLockout
        // and a passcode set, nothing blocks it; with the same lockout and no passcode, the answer
        // is PasscodeNotSet and the lockout itself is not reported.
        if (!state.unavailable || state.passcodeSet) {
            return std::nullopt;
        }
        return AuthenticationErrorCode::PasscodeNotSet;
    }
    // The biometric reason takes precedence: if biometry is unavailable and the passcode is
    // missing too, the caller sees the biometric code.
    if (state.unavailable) {
        return state.unavailable;
    }
    // Biometrics stand on the passcode.
    return state.passcodeSet ? std::nullopt
                             : std::optional(AuthenticationErrorCode::PasscodeNotSet);
}

}  // namespace

fnd::Error authenticationError(AuthenticationErrorCode code) {
    fnd::Value::Dictionary info;
    info[fnd::kLocalizedDescriptionKey] = fnd::Value(std::string(authenticationErrorText(code)));
    return fnd::Error(kAuthenticationErrorDomain, static_cast<int64_t>(code), std::move(info));
}

bool AuthenticationContext::canEvaluatePolicy(AuthenticationPolicy policy,
                                              std::optional<fnd::Error>* error) {
    auto& state = biometricsState();
    std::optional<AuthenticationErrorCode> blocker;
    {
        std::lock_guard lock(state.mutex);
        // Stored before the outcome is known, so the context learns the biometry type even when
        // the policy turns out to be blocked.
        biometryType_ = state.type;
        blocker = evaluationBlockerLocked(state, policy);
    }
    // Unlike the audio calls, success overwrites the caller's error with none, so a stale error
    // does not survive.
    if (error != nullptr) {
        *error = blocker ? std::optional(authenticationError(*blocker)) : std::nullopt;
    }
    return !blocker;
}

void AuthenticationContext::evaluatePolicy(AuthenticationPolicy policy,
                                           const std::string& localizedReason, Reply reply) {
    auto& state = biometricsState();
    std::optional<AuthenticationErrorCode> outcome;
    {
        std::lock_guard lock(state.mutex);
        // Invalidation is checked first and hides any other blocker. Neither this branch nor the
        // next touches the prompts or the answers, so a queued UserCancel stays in place for the
        // next evaluation that really prompts.
        if (invalidated_) {
            outcome = AuthenticationErrorCode::InvalidContext;
        } else if (auto blocker = evaluationBlockerLocked(state, policy)) {
            // Nothing is shown: the reply says why at once.
            outcome = blocker;
        } else {
            state.prompts.push_back({policy, localizedReason, fallbackTitle_});
            // With no answer queued the outcome stays empty, which means success. A queued success
            // is an empty optional as well, but it uses up its place in the queue.
            if (!state.answers.empty()) {
                outcome = state.answers.front();
                state.answers.pop_front();
            }
        }
    }
    // Tested only now, so an evaluation without a reply still logs its prompt and consumes an
    // answer.
    if (!reply) {
        return;
    }
    // The lambda owns the reply and the outcome and does not capture the context, so the context
    // may be destroyed before the reply runs.
    biometricsReplyQueue().async([reply = std::move(reply), outcome] {
        if (outcome) {
            reply(false, authenticationError(*outcome));
        } else {
            reply(true, std::nullopt);
        }
    });
}

// MARK: script

void BiometricsScript::setAvailable(BiometryType type) {
    auto& state = biometricsState();
    std::lock_guard lock(state.mutex);
    state.type = type;
    state.unavailable = type == BiometryType::None
                            ? std::optional(AuthenticationErrorCode::BiometryNotAvailable)
                            : std::nullopt;
}

// Keeps the type alongside the reason, so a device can report its kind of biometry while
// evaluation fails, as in a lockout.
void BiometricsScript::setUnavailable(BiometryType type, AuthenticationErrorCode code) {
    auto& state = biometricsState();
    std::lock_guard lock(state.mutex);
    state.type = type;
    state.unavailable = code;
}

void BiometricsScript::setPasscodeSet(bool set) {
    auto& state = biometricsState();
    std::lock_guard lock(state.mutex);
    state.passcodeSet = set;
}

void BiometricsScript::queueSuccess() {
    auto& state = biometricsState();
    std::lock_guard lock(state.mutex);
    // Adds an element holding no code, rather than leaving the queue alone. This lets a success
    // come before a failure: after queueSuccess and then queueFailure(UserCancel), the first
    // prompt succeeds and the second is cancelled.
    state.answers.emplace_back(std::nullopt);
}

void BiometricsScript::queueFailure(AuthenticationErrorCode code) {
    auto& state = biometricsState();
    std::lock_guard lock(state.mutex);
    state.answers.emplace_back(code);
}

std::vector<AuthenticationPrompt> BiometricsScript::prompts() {
    auto& state = biometricsState();
    std::lock_guard lock(state.mutex);
    return state.prompts;
}

void BiometricsScript::waitForReplies() {
    // The empty block runs after the replies already queued, so returning from sync means those
    // have finished.
    biometricsReplyQueue().sync([] {});
}

void BiometricsScript::reset() {
    // Must come before the lock is taken: a pending reply may call back into a context, which
    // needs the same mutex, and waiting while holding it would deadlock. It also keeps earlier
    // replies from running after the state is cleared.
    waitForReplies();
    auto& state = biometricsState();
    std::lock_guard lock(state.mutex);
    state.type = BiometryType::None;
    state.unavailable = AuthenticationErrorCode::BiometryNotAvailable;
    state.passcodeSet = true;
    state.answers.clear();
    state.prompts.clear();
}

}  // namespace ui
