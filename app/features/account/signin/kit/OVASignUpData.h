#pragma once

// What the newer sign-up screens gather for a new account.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace cg {
class Image;
}

namespace orv {

class SocialUserProfile;

class OVASignUpData {
public:
    static constexpr uint64_t kSignUpWithEmail = 0;
    static constexpr uint64_t kSignUpWithGoogle = 1;

    // The option; the password ""; the other fields none.
    explicit OVASignUpData(uint64_t signUpOption) : signUpOption_(signUpOption) {}

    // Option 0: the address lower-cased as the e-mail; the text before its first "@" (the
    // whole text without one), its case kept, as the user name.
    static std::shared_ptr<OVASignUpData> signUpDataWithEmail(const std::string& email);
    // Option 1: the profile's e-mail lower-cased, its user name and its image.
    static std::shared_ptr<OVASignUpData> signUpDataWithGoogleProfile(const SocialUserProfile& profile);

    uint64_t signUpOption() const { return signUpOption_; }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> value) { email_ = std::move(value); }
    const std::optional<std::string>& userName() const { return userName_; }
    void setUserName(std::optional<std::string> value) { userName_ = std::move(value); }
    const std::shared_ptr<cg::Image>& userImage() const { return userImage_; }
    void setUserImage(std::shared_ptr<cg::Image> value) { userImage_ = std::move(value); }
    const std::string& password() const { return password_; }
    void setPassword(std::string value) { password_ = std::move(value); }

private:
    uint64_t signUpOption_;
    std::optional<std::string> email_;
    std::optional<std::string> userName_;
    std::shared_ptr<cg::Image> userImage_;
    std::string password_;
};

}  // namespace orv
