#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/store/OVCUserLogin.h"
#include "app/domain/sync/cloud/store/OVSQLiteMappingProtocol.h"
#include "platform/foundation/ClassRegistry.h"

namespace cg {
class Image;
}

namespace orv {

class OVSyncAPIUser;

// One attribute of a user-pool user (name and value, as the pool lists them).
struct OVCUserAttribute {
    std::string name;
    std::optional<std::string> value;
};

// A cloud user the device knows: the signed-in one and those met through shared profiles. A row
// of table "user" (its fourteen columns from userId to salesAndPromotions; the column
// lastSendLocalModificationDate belongs to no property), with the avatar kept beside the store
// as a file named by the user-pool id.
class OVCUser : public fnd::Object, public OVSQLiteMappedRecord<OVCUser> {
public:
    ORV_DECLARE_PROPERTIES(OVCUser);

    static constexpr const char* kEmptyPhoneNumber = "+10000000000";
    static constexpr const char* kAuthenticationTypeUserInput = "user_input";
    static constexpr const char* kAuthenticationTypeGoogle = "google_account";
    static constexpr const char* kAuthenticationTypeApple = "apple_account";

    // `init`: the values of a new user (empty texts, the placeholder phone number, e-mail and
    // password sign-in, tips on, promotions off, modification date -1, version 1).
    OVCUser();
    // A user with no value set at all (nothing to write but the flags and numbers), what a
    // received user starts from.
    static std::shared_ptr<OVCUser> emptyUser();

    const std::optional<std::string>& userId() const { return userId_; }
    void setUserId(std::optional<std::string> value) { userId_ = std::move(value); }
    const std::optional<std::string>& cognitoUserId() const { return cognitoUserId_; }
    void setCognitoUserId(std::optional<std::string> value) { cognitoUserId_ = std::move(value); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> value) { name_ = std::move(value); }
    const std::optional<std::string>& email() const { return email_; }
    void setEmail(std::optional<std::string> value) { email_ = std::move(value); }
    bool isEmailVerified() const { return emailVerified_; }
    void setEmailVerified(bool value) { emailVerified_ = value; }
    const std::optional<std::string>& phoneNumber() const { return phoneNumber_; }
    void setPhoneNumber(std::optional<std::string> value) { phoneNumber_ = std::move(value); }
    bool isPhoneNumberVerified() const { return phoneNumberVerified_; }
    void setPhoneNumberVerified(bool value) { phoneNumberVerified_ = value; }
    const std::optional<std::string>& authenticationType() const { return authenticationType_; }
    void setAuthenticationType(std::optional<std::string> value) {
        authenticationType_ = std::move(value);
    }
    bool isMFAEnabled() const { return mfaEnabled_; }
    void setMfaEnabled(bool value) { mfaEnabled_ = value; }
    // Milliseconds since 1970.
    int64_t localModificationDate() const { return localModificationDate_; }
    void setLocalModificationDate(int64_t value) { localModificationDate_ = value; }
    bool isLoggedIn() const { return loggedIn_; }
    void setLoggedIn(bool value) { loggedIn_ = value; }
    // Seconds since 1970.
    double loggedInDate() const { return loggedInDate_; }
    void setLoggedInDate(double value) { loggedInDate_ = value; }
    bool tipsAndRecommendations() const { return tipsAndRecommendations_; }
    void setTipsAndRecommendations(bool value) { tipsAndRecommendations_ = value; }
    bool salesAndPromotions() const { return salesAndPromotions_; }
    void setSalesAndPromotions(bool value) { salesAndPromotions_ = value; }

    const std::shared_ptr<cg::Image>& avatar() const { return avatar_; }
    void setAvatar(std::shared_ptr<cg::Image> value) { avatar_ = std::move(value); }
    // Whether the user has a picture now.
    bool hasAvatar() const { return avatar_ != nullptr; }
    // What a received user said about its picture: tells the reading of its avatar data.
    bool hasAvatarFlag() const { return hasAvatarFlag_; }
    void setHasAvatar(bool value) { hasAvatarFlag_ = value; }
    int64_t version() const { return version_; }
    void setVersion(int64_t value) { version_ = value; }
    const std::shared_ptr<OVCUserLogin>& login() const { return login_; }
    void setLogin(std::shared_ptr<OVCUserLogin> value) { login_ = std::move(value); }

    // The user received from the server, from an empty user: the tips flag on and promotions
    // off unless it says otherwise, its picture decoded when it says it has one; none for none.
    static std::shared_ptr<OVCUser> initWithAPIObject(const OVSyncAPIUser* object);
    // The interface object that pushes the user (with its picture as PNG); none for none.
    static std::shared_ptr<OVSyncAPIUser> apiObjectWithObject(const OVCUser* user);

    // The phone number is empty or the placeholder.
    bool isEmptyPhoneNumber() const;
    bool needsPhoneNumberVerify() const;
    // Signs in through Google or Apple rather than e-mail and password.
    bool isUseSignInWith() const;

    // "phone_number" (the placeholder when empty), "name" and "email", for the user pool.
    std::vector<OVCUserAttribute> cognitoUserAttributes() const;
    // Takes the pool's attributes and two-factor settings; true when a name, e-mail, phone
    // number, user-pool id or the two-factor state changed (the verified flags are taken
    // without counting).
    bool updateWithUserAttributes(const std::vector<OVCUserAttribute>& attributes,
                                  const std::vector<std::string>& mfaSetting);

    static std::shared_ptr<const OVSQLiteTableDefinition> classSQLiteTable();
    static std::shared_ptr<const OVMapping> classSQLiteMapping();
    std::string className() const override { return "OVCUser"; }

private:
    struct Empty {};
    explicit OVCUser(Empty) {}

    std::optional<std::string> userId_;
    std::optional<std::string> cognitoUserId_;
    std::optional<std::string> name_;
    std::optional<std::string> email_;
    bool emailVerified_ = false;
    std::optional<std::string> phoneNumber_;
    bool phoneNumberVerified_ = false;
    std::optional<std::string> authenticationType_;
    bool mfaEnabled_ = false;
    int64_t localModificationDate_ = 0;
    bool loggedIn_ = false;
    double loggedInDate_ = 0;
    bool tipsAndRecommendations_ = false;
    bool salesAndPromotions_ = false;
    std::shared_ptr<cg::Image> avatar_;
    bool hasAvatarFlag_ = false;
    int64_t version_ = 0;
    std::shared_ptr<OVCUserLogin> login_;
};

}  // namespace orv
