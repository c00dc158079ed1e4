#pragma once

#include <memory>
#include <string>

namespace cg {
class Image;
}

namespace orv {

// A social provider's profile as the sign-up data and the older registration screens take
// it. Nothing fills one from a provider's answer.
class SocialUserProfile {
public:
    const std::string& userId() const { return userId_; }
    void setUserId(std::string value) { userId_ = std::move(value); }
    const std::string& username() const { return username_; }
    void setUsername(std::string value) { username_ = std::move(value); }
    const std::string& email() const { return email_; }
    void setEmail(std::string value) { email_ = std::move(value); }
    const std::shared_ptr<cg::Image>& image() const { return image_; }
    void setImage(std::shared_ptr<cg::Image> value) { image_ = std::move(value); }

private:
    std::string userId_;
    std::string username_;
    std::string email_;
    std::shared_ptr<cg::Image> image_;
};

}  // namespace orv
