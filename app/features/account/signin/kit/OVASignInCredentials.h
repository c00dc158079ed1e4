#pragma once

#include <string>

namespace orv {

// The e-mail and password of one sign-in of the newer screens. Never logged.
class OVASignInCredentials {
public:
    OVASignInCredentials() = default;
    OVASignInCredentials(std::string email, std::string password)
        : email_(std::move(email)), password_(std::move(password)) {}

    const std::string& email() const { return email_; }
    void setEmail(std::string value) { email_ = std::move(value); }
    const std::string& password() const { return password_; }
    void setPassword(std::string value) { password_ = std::move(value); }

private:
    std::string email_;
    std::string password_;
};

}  // namespace orv
