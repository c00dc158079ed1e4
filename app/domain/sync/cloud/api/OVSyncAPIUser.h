#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIObject.h"
#include "platform/foundation/Data.h"

namespace cg {
class Image;
}

namespace orv {

// The cloud user as the sync interface carries it. The user-pool attributes ("name", "email",
// "email_verified", "phone_number", "phone_number_verified", "mfa") are only read; the rest
// travels both ways, and the written JSON always holds "notifications" with both flags.
class OVSyncAPIUser : public OVAPIObject {
public:
    // Pixels an avatar may have across and down before it is redrawn for the interface.
    static constexpr double kAvatarSide = 256;

    // The avatar as the interface carries it: PNG, redrawn first at the size 256 by 256
    // (UIImageExtensions::resizedImageToSize; the aspect ratio is not kept) when its pixel width
    // or height is over 256; empty for no image.
    static fnd::Data avatarDataWithImage(const std::shared_ptr<cg::Image>& image);

    void initWithJSON(const OVJSON& json) override;
    std::shared_ptr<OVJSON> json() const override;

    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> value) { userId_ = std::move(value); }
    const std::optional<std::string>& cognitoUserId() const { return cognitoUserId_; }
    void setCognitoUserId(std::optional<std::string> value) { cognitoUserId_ = std::move(value); }
    const std::optional<bool>& hasAvatar() const { return hasAvatar_; }
    void setHasAvatar(std::optional<bool> value) { hasAvatar_ = value; }
    // PNG bytes; written only when not empty.
    const std::optional<fnd::Data>& avatarData() const { return avatarData_; }
    void setAvatarData(std::optional<fnd::Data> value) { avatarData_ = std::move(value); }
    // Milliseconds since 1970.
    const std::optional<int64_t>& localModificationDate() const { return localModificationDate_; }
    void setLocalModificationDate(std::optional<int64_t> value) { localModificationDate_ = value; }
    // 1 when the JSON names none.
    const std::optional<int64_t>& version() const { return version_; }
    void setVersion(std::optional<int64_t> value) { version_ = value; }
    // "user_input", "google_account" or "apple_account".
    const std::optional<std::string>& authenticationType() const { return authenticationType_; }
    void setAuthenticationType(std::optional<std::string> value) {
        authenticationType_ = std::move(value);
    }
    bool tipsAndRecommendations() const { return tipsAndRecommendations_; }
    void setTipsAndRecommendations(bool value) { tipsAndRecommendations_ = value; }
    bool salesAndPromotions() const { return salesAndPromotions_; }
    void setSalesAndPromotions(bool value) { salesAndPromotions_ = value; }

    const std::optional<std::string>& name() const { return name_; }
    const std::optional<std::string>& email() const { return email_; }
    // Read only from a JSON text ("true" is verified); any other JSON type reads as false.
    const std::optional<bool>& emailVerified() const { return emailVerified_; }
    const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
    // Read only beside "phone_number" (false when absent there); none without it.
    const std::optional<bool>& phoneNumberVerified() const { return phoneNumberVerified_; }
    // None when the JSON has none or an empty list.
    const std::optional<std::vector<std::string>>& mfaSettings() const { return mfaSettings_; }

private:
    friend struct OVSyncAPIUserFields;

    std::optional<std::string> userId_;
    std::optional<std::string> cognitoUserId_;
    std::optional<bool> hasAvatar_;
    std::optional<fnd::Data> avatarData_;
    std::optional<int64_t> localModificationDate_;
    std::optional<int64_t> version_;
    std::optional<std::string> authenticationType_;
    bool tipsAndRecommendations_ = true;
    bool salesAndPromotions_ = false;
    std::optional<std::string> name_;
    std::optional<std::string> email_;
    std::optional<bool> emailVerified_;
    std::optional<std::string> phoneNumber_;
    std::optional<bool> phoneNumberVerified_;
    std::optional<std::vector<std::string>> mfaSettings_;
};

}  // namespace orv
