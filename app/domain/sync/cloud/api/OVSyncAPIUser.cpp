/*
 * Converts a sync user from and to the server's JSON and prepares avatar images as PNG data. Plain
 * texts and numbers go through two tables of keys and members that initWithJSON() and json()
 * share; fields with rules of their own are handled one by one. The two directions are not
 * symmetric: the verification flags and the MFA settings are read but not written.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"

#include <array>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/domain/sync/cloud/api/OVSyncAPIJSONFields.h"
#include "platform/foundation/Base64.h"
#include "platform/graphics/Image.h"

namespace orv {

using sync_api_json::Direction;

// One row serves both directions, so a new plain field needs a row here and a larger array size,
// with no change to the read and write methods.
struct OVSyncAPIUserFields {
    using Text = sync_api_json::TextField<OVSyncAPIUser>;
    static const std::array<Text, 6>& texts() {
        static const std::array<Text, 6> fields{{
            {"UserId", &OVSyncAPIUser::userId_},
            {"CognitoUserId", &OVSyncAPIUser::cognitoUserId_},
            {"authenticationType", &OVSyncAPIUser::authenticationType_},
            {"name", &OVSyncAPIUser::name_, Direction::ReadOnly},
            {"email", &OVSyncAPIUser::email_, Direction::ReadOnly},
            {"phone_number", &OVSyncAPIUser::phoneNumber_, Direction::ReadOnly},
        }};
        return fields;
    }
    using Number = sync_api_json::NumberField<OVSyncAPIUser>;
    static const std::array<Number, 2>& numbers() {
        static const std::array<Number, 2> fields{{
            {"LocalModificationDate", &OVSyncAPIUser::localModificationDate_},
            {"Version", &OVSyncAPIUser::version_},
        }};
        return fields;
    }
};

// Gives empty data for a null image or when resizing yields none. Images within kAvatarSide on
// both sides are encoded at their own size and not enlarged.
fnd::Data OVSyncAPIUser::avatarDataWithImage(const std::shared_ptr<cg::Image>& image) {
    if (!image) {
        return {};
    }
    std::shared_ptr<cg::Image> sent = image;
    if (image->pixelWidth() > kAvatarSide || image->pixelHeight() > kAvatarSide) {
        sent = UIImageExtensions::resizedImageToSize(image, {kAvatarSide, kAvatarSide});
    }
    return sent ? sent->pngData() : fnd::Data();
}

void OVSyncAPIUser::initWithJSON(const OVJSON& json) {
    sync_api_json::readFields(*this, json, OVSyncAPIUserFields::texts());
    sync_api_json::readFields(*this, json, OVSyncAPIUserFields::numbers());
    // A user without a version counts as version 1.
    if (!version_) {
        version_ = 1;
    }
    hasAvatar_ = sync_api_json::boolForKey(json, "HasAvatar");
    avatarData_.reset();
    if (const auto text = json.stringForKey("AvatarData")) {
        avatarData_ = fnd::dataWithBase64EncodedString(*text);
    }
    // A text, read the way the platform reads texts as booleans; a JSON boolean is not taken.
    emailVerified_.reset();
    if (const auto text = json.stringForKey("email_verified")) {
        emailVerified_ = fnd::Value(*text).boolValue();
    }
    phoneNumberVerified_.reset();
    // Needs the phone number read by the table above. With a number, a missing flag means false;
    // without one, the flag stays unset.
    if (phoneNumber_) {
        phoneNumberVerified_ = sync_api_json::boolForKey(json, "phone_number_verified").value_or(false);
    }
    mfaSettings_.reset();
    const fnd::Value::Dictionary& object = *json.internalStorage();
    if (const auto found = object.find("mfa"); found != object.end() && found->second.isArray()) {
        std::vector<std::string> settings;
        for (const fnd::Value& item : *found->second.array()) {
            if (item.isString()) {
                settings.push_back(*item.string());
            }
        }
        // An array without any text, such as [] or [1], leaves the settings unset, just like a
        // missing key.
        if (!settings.empty()) {
            mfaSettings_ = std::move(settings);
        }
    }
    // These defaults hold without "notifications", and value_or repeats them for a missing member:
    // {"salesAndPromotions":true} gives true for both.
    tipsAndRecommendations_ = true;
    salesAndPromotions_ = false;
    if (const auto notifications = json.jsonForKey("notifications")) {
        tipsAndRecommendations_ =
            sync_api_json::boolForKey(*notifications, "tipsAndRecommendations").value_or(true);
        salesAndPromotions_ =
            sync_api_json::boolForKey(*notifications, "salesAndPromotions").value_or(false);
    }
}

std::shared_ptr<OVJSON> OVSyncAPIUser::json() const {
    auto json = std::make_shared<OVJSON>();
    sync_api_json::writeFields(*this, *json, OVSyncAPIUserFields::texts());
    sync_api_json::writeFields(*this, *json, OVSyncAPIUserFields::numbers());
    sync_api_json::setBool(*json, hasAvatar_, "HasAvatar");
    // Empty avatar data is left out like missing data.
    if (avatarData_ && !avatarData_->empty()) {
        json->setString(fnd::base64EncodedString(*avatarData_), "AvatarData");
    }
    // Both choices are written each time, defaults included.
    json->setObject(fnd::Value(fnd::Value::Dictionary{
                        {"tipsAndRecommendations", fnd::Value(tipsAndRecommendations_)},
                        {"salesAndPromotions", fnd::Value(salesAndPromotions_)}}),
                    "notifications");
    return json;
}

}  // namespace orv
