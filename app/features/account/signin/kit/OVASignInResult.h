#pragma once

// What a sign-in step of the newer screens ended in, telling them what comes next.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

class OVASignInResult : public fnd::Object {
public:
    static constexpr uint64_t kFailed = 0;
    static constexpr uint64_t kSignedIn = 1;
    static constexpr uint64_t kMultiFactorAuthenticationRequired = 2;
    static constexpr uint64_t kResolveDeviceLimitRequired = 3;

    // The type, with no e-mail, no error and a device limit of 0.
    explicit OVASignInResult(uint64_t type) : type_(type) {}

    static std::shared_ptr<OVASignInResult> failedWithError(std::optional<fnd::Error> error,
                                                            std::optional<std::string> email);
    static std::shared_ptr<OVASignInResult> signedIn();
    static std::shared_ptr<OVASignInResult> multiFactorAuthenticationRequires();
    static std::shared_ptr<OVASignInResult> resolveDeviceLimitRequires(int64_t deviceLimit);

    std::string className() const override { return "OVASignInResult"; }

    uint64_t type() const { return type_; }
    // On a failure: the e-mail of the service's stored credentials, none without them.
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> value) { email_ = std::move(value); }
    // On a failure: the session's error; none after a cancelled provider page.
    const std::optional<fnd::Error>& error() const { return error_; }
    void setError(std::optional<fnd::Error> value) { error_ = std::move(value); }
    // On type 3: the number of devices the account allows.
    int64_t deviceLimit() const { return deviceLimit_; }
    void setDeviceLimit(int64_t value) { deviceLimit_ = value; }

private:
    uint64_t type_;
    std::optional<std::string> email_;
    std::optional<fnd::Error> error_;
    int64_t deviceLimit_ = 0;
};

}  // namespace orv
