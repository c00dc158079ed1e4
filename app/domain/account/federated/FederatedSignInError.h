#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

// The user pool's refusal of a federated sign-in whose e-mail already belongs to another
// account, as the user reads it. Its description is the only text of its own.
class FederatedSignInError {
public:
    static constexpr const char* kErrorDomain = "FederatedSignInError";
    enum class Case { valueError = 0, unknown = 1 };

    static FederatedSignInError valueError(std::string email, std::string provider);
    static FederatedSignInError unknown(std::string message);
    // Read from the refusal's text under "error" in `error`'s user information: a sentence
    // with a JSON object holding "message" and, for valueError, "email" and "provider".
    static std::optional<FederatedSignInError> fromError(const fnd::Error& error);

    Case errorCase() const { return case_; }
    const std::string& email() const { return email_; }
    const std::string& provider() const { return provider_; }
    const std::string& message() const { return message_; }

    // "AWSErrorEmailExistsWithProvider" filled with the e-mail, then the provider; or the
    // message.
    std::string localizedDescription() const;
    // As the completions carry it: kErrorDomain, the case as code, the description.
    fnd::Error error() const;

    bool operator==(const FederatedSignInError&) const = default;

private:
    FederatedSignInError(Case c, std::string email, std::string provider, std::string message)
        : case_(c), email_(std::move(email)), provider_(std::move(provider)),
          message_(std::move(message)) {}

    Case case_;
    std::string email_;
    std::string provider_;
    std::string message_;
};

}  // namespace orv
