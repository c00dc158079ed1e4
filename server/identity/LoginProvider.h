#pragma once

// A login provider the identity pool accepts: it turns a login token into the subject it names.

#include <optional>
#include <string>
#include <vector>

namespace orvc {

// What a provider holds of a subject's account, for the routes that answer with it.
struct LoginAccount {
    // The provider's own user name (a federated user of the user pool: "<ProviderType>_<id>").
    std::string userName;
    std::string name;
    std::string email;
    // The provider's text: "true" or "false".
    std::string emailVerified;
    std::string phoneNumber;
    // The two-factor settings on ("SOFTWARE_TOKEN_MFA").
    std::vector<std::string> mfa;
};

class LoginProvider {
public:
    virtual ~LoginProvider() = default;
    // The name clients use as the key of "Logins".
    virtual std::string name() const = 0;
    // The subject the token proves, or nothing when the token is not valid.
    virtual std::optional<std::string> subjectFor(const std::string& token) const = 0;
    // The user name a subject signs in with, for routes that need it; nothing when the
    // provider has none.
    virtual std::optional<std::string> userNameFor(const std::string& /*subject*/) const {
        return std::nullopt;
    }
    // The subject's account; nothing when the provider keeps none.
    virtual std::optional<LoginAccount> accountFor(const std::string& /*subject*/) const {
        return std::nullopt;
    }
};

// "test.orvane-cloud": the token is the subject itself ([a-z0-9][a-z0-9-]{0,62}). Registered
// only with --allow-test-logins.
class TestLoginProvider final : public LoginProvider {
public:
    static constexpr const char* kName = "test.orvane-cloud";
    std::string name() const override { return kName; }
    std::optional<std::string> subjectFor(const std::string& token) const override;
};

}  // namespace orvc
