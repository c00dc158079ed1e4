#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/settings/AppWideSettings.h"
#include "platform/foundation/Date.h"

namespace orv {

// How often a profile's password may be tried. Any number of tries is allowed, but from a
// profile's fourth wrong entry in a row each check is refused for a while: 2^(n-4) seconds after
// the n-th wrong entry, at most five minutes. The count and the time of the last wrong entry
// are kept per profile in the app-wide settings, so leaving the screen or the application does
// not shorten the wait; a correct entry (or a biometric unlock) clears them. Times come from
// the current clock (fnd::Clock). Main thread only.
class PasswordAttemptLimiter {
public:
    // One value per profile, under the name joined with "#" and the profile key: a dictionary
    // of the count ("count") and the time of the last wrong entry ("last").
    static constexpr const auto& kPasswordAttempts = AppWideSettings::kPasswordAttempts;
    static constexpr int64_t kFreeAttempts = 3;
    static constexpr double kMaximumWait = 300;

    explicit PasswordAttemptLimiter(std::string profileKey);

    const std::string& profileKey() const { return profileKey_; }
    // Wrong entries in a row so far.
    int64_t failureCount() const;
    // Seconds before the next check may run; 0 when it may run now.
    double secondsUntilNextAttempt() const;
    bool canAttempt() const { return secondsUntilNextAttempt() <= 0; }
    // Counts a wrong entry made now.
    void recordFailure();
    // A correct entry: the count starts again.
    void recordSuccess();

    // The wait after `failures` wrong entries in a row.
    static double waitAfterFailures(int64_t failures);
    // The localised "PasswordAttemptWaitMessage" with the whole seconds left.
    static std::string waitMessage(double seconds);

private:
    struct Stored {
        int64_t count = 0;
        std::optional<fnd::Date> last;
    };
    Stored read() const;
    std::string settingsName() const;

    std::string profileKey_;
};

}  // namespace orv
