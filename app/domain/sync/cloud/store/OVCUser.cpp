/*
 * Carries a cloud user between its three outside forms: the server's interface object, the user
 * pool's attribute list and a row of the local "user" table. A received user comes in through
 * initWithAPIObject and is later refreshed from the pool by updateWithUserAttributes. On the way
 * out the work is split: apiObjectWithObject carries ids, picture, dates and mailing choices,
 * while name, e-mail and phone number leave through cognitoUserAttributes. The row form rests on
 * the registered property names, which the column list and the mapping repeat as plain strings.
 */
#include "app/domain/sync/cloud/store/OVCUser.h"

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

namespace orv {

// These names are repeated as strings in classSQLiteTable and classSQLiteMapping, so a rename has
// to be made in all three places. The avatar, its flag, the version and the login are not
// registered and have no column.
ORV_CLASS(OVCUser, fnd::Object) {
    p.add("userId", &OVCUser::userId_);
    p.add("cognitoUserId", &OVCUser::cognitoUserId_);
    p.add("name", &OVCUser::name_);
    p.add("email", &OVCUser::email_);
    p.add("emailVerified", &OVCUser::emailVerified_).getter("isEmailVerified");
    p.add("phoneNumber", &OVCUser::phoneNumber_);
    p.add("phoneNumberVerified", &OVCUser::phoneNumberVerified_).getter("isPhoneNumberVerified");
    p.add("authenticationType", &OVCUser::authenticationType_);
    p.add("mfaEnabled", &OVCUser::mfaEnabled_).getter("isMFAEnabled");
    p.add("localModificationDate", &OVCUser::localModificationDate_);
    p.add("loggedIn", &OVCUser::loggedIn_).getter("isLoggedIn");
    p.add("loggedInDate", &OVCUser::loggedInDate_);
    p.add("tipsAndRecommendations", &OVCUser::tipsAndRecommendations_);
    p.add("salesAndPromotions", &OVCUser::salesAndPromotions_);
}

// Texts start as "" rather than none, which matters to updateWithUserAttributes: a pool value of
// "" is no change here but is one for an emptyUser(). Members not listed keep the header's initial
// values.
OVCUser::OVCUser()
    : userId_(""),
      cognitoUserId_(""),
      name_(""),
      email_(""),
      phoneNumber_(kEmptyPhoneNumber),
      authenticationType_(kAuthenticationTypeUserInput),
      localModificationDate_(-1),
      tipsAndRecommendations_(true),
      version_(1) {}

std::shared_ptr<OVCUser> OVCUser::emptyUser() {
    // The tagged constructor is private, out of reach of std::make_shared, hence the plain new.
    return std::shared_ptr<OVCUser>(new OVCUser(Empty{}));
}

std::shared_ptr<OVCUser> OVCUser::initWithAPIObject(const OVSyncAPIUser* object) {
    if (object == nullptr) {
        return nullptr;
    }
    // The version is not copied below, so a received user keeps 0 where a default-constructed one
    // has 1.
    auto user = emptyUser();
    user->userId_ = object->userId();
    user->cognitoUserId_ = object->cognitoUserId();
    user->name_ = object->name();
    user->email_ = object->email();
    user->authenticationType_ = object->authenticationType();
    user->phoneNumber_ = object->phoneNumber();
    user->emailVerified_ = object->emailVerified().value_or(false);
    user->phoneNumberVerified_ = object->phoneNumberVerified().value_or(false);
    // A missing list and an empty one both mean two-factor is off; a single entry turns it on.
    user->mfaEnabled_ = object->mfaSettings() && !object->mfaSettings()->empty();
    // A missing date becomes 0, not the -1 of a new user.
    user->localModificationDate_ = object->localModificationDate().value_or(0);
    user->hasAvatarFlag_ = object->hasAvatar().value_or(false);
    user->tipsAndRecommendations_ = object->tipsAndRecommendations();
    user->salesAndPromotions_ = object->salesAndPromotions();
    // The flag alone gives no picture: the data must be there and not empty. hasAvatarFlag() can
    // therefore be true while hasAvatar() is false.
    if (user->hasAvatarFlag_ && object->avatarData() && !object->avatarData()->empty()) {
        user->avatar_ = cg::Image::imageWithData(*object->avatarData());
    }
    return user;
}

std::shared_ptr<OVSyncAPIUser> OVCUser::apiObjectWithObject(const OVCUser* user) {
    if (user == nullptr) {
        return nullptr;
    }
    auto object = std::make_shared<OVSyncAPIUser>();
    object->setUserId(user->userId_);
    object->setCognitoUserId(user->cognitoUserId_);
    // Taken from the picture held now, not from the received flag. A user flagged as having a
    // picture but received without its data is pushed as having none.
    object->setHasAvatar(user->hasAvatar());
    if (user->avatar_) {
        object->setAvatarData(OVSyncAPIUser::avatarDataWithImage(user->avatar_));
    }
    object->setLocalModificationDate(user->localModificationDate_);
    object->setVersion(user->version_);
    object->setAuthenticationType(user->authenticationType_);
    object->setTipsAndRecommendations(user->tipsAndRecommendations_);
    object->setSalesAndPromotions(user->salesAndPromotions_);
    return object;
}

bool OVCUser::isEmptyPhoneNumber() const {
    // None, "" and the placeholder count alike, so callers need not tell them apart; the order of
    // the tests keeps none from being dereferenced.
    return !phoneNumber_ || phoneNumber_->empty() || *phoneNumber_ == kEmptyPhoneNumber;
}

bool OVCUser::needsPhoneNumberVerify() const {
    return !phoneNumberVerified_ && !isEmptyPhoneNumber();
}

bool OVCUser::isUseSignInWith() const {
    // An unset type also differs from the text, so an emptyUser() answers true until its type is
    // set.
    return authenticationType_ != std::optional<std::string>(kAuthenticationTypeUserInput);
}

std::vector<OVCUserAttribute> OVCUser::cognitoUserAttributes() const {
    // The placeholder stands in for a missing number, so this entry has a value in either case,
    // while name and email are passed on as they are and may be none.
    const bool noPhone = !phoneNumber_ || phoneNumber_->empty();
    return {
        {"phone_number", noPhone ? std::string(kEmptyPhoneNumber) : *phoneNumber_},
        {"name", name_},
        {"email", email_},
    };
}

namespace user_detail {

// Sets the text; a change when it differs from the old one (none differs from any text).
bool takeText(std::optional<std::string>& field, const std::string& value) {
    const bool changed = field != value;
    field = value;
    return changed;
}

}  // namespace user_detail

bool OVCUser::updateWithUserAttributes(const std::vector<OVCUserAttribute>& attributes,
                                       const std::vector<std::string>& mfaSetting) {
    // The |= below evaluates its right side even when changed is already true. A short-circuiting
    // || would skip takeText after the first change and lose the later values.
    bool changed = false;
    for (const OVCUserAttribute& attribute : attributes) {
        // An attribute without a value leaves the old one in place; it does not clear the field.
        if (!attribute.value) {
            OV_LOG_DEBUG("attribute.value is nil");
            continue;
        }
        const std::string& value = *attribute.value;
        if (attribute.name == "name") {
            changed |= user_detail::takeText(name_, value);
        } else if (attribute.name == "email") {
            changed |= user_detail::takeText(email_, value);
        } else if (attribute.name == "phone_number") {
            changed |= user_detail::takeText(phoneNumber_, value);
        } else if (attribute.name == "sub") {
            changed |= user_detail::takeText(cognitoUserId_, value);
        } else if (attribute.name == "email_verified") {
            emailVerified_ = fnd::Value(value).boolValue();
        } else if (attribute.name == "phone_number_verified") {
            phoneNumberVerified_ = fnd::Value(value).boolValue();
        }
    }
    // The list is the whole two-factor state, not an addition to it. With mfaEnabled_ true and an
    // empty list, mfa is false, the two differ, and the call reports a change.
    const bool mfa = !mfaSetting.empty();
    changed |= mfa != mfaEnabled_;
    mfaEnabled_ = mfa;
    return changed;
}

std::shared_ptr<const OVSQLiteTableDefinition> OVCUser::classSQLiteTable() {
    // Built on the first call and then shared; the language makes the initialisation of a local
    // static safe when several threads arrive at once.
    static const std::shared_ptr<const OVSQLiteTableDefinition> table = [] {
        auto definition = std::make_shared<OVSQLiteTableDefinition>("user");
        definition->addColumn(
            syncStoreColumn("userId", OVSQLiteColumnTypeText,
                            OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributePrimaryKey));
        for (const char* text : {"cognitoUserId", "name", "email"}) {
            definition->addColumn(syncStoreColumn(text, OVSQLiteColumnTypeText));
        }
        definition->addColumn(syncStoreColumn("emailVerified", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("phoneNumber", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("phoneNumberVerified", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("authenticationType", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("mfaEnabled", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("localModificationDate", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("loggedIn", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("loggedInDate", OVSQLiteColumnTypeDouble));
        // No property stands behind this column and classSQLiteMapping leaves it out, so saving a
        // user does not carry a value for it.
        definition->addColumn(
            syncStoreColumn("lastSendLocalModificationDate", OVSQLiteColumnTypeDouble, 0, "0"));
        // The "1" here and the "0" of salesAndPromotions agree with what the default constructor
        // sets; change them together.
        definition->addColumn(
            syncStoreColumn("tipsAndRecommendations", OVSQLiteColumnTypeInteger, 0, "1"));
        definition->addColumn(
            syncStoreColumn("salesAndPromotions", OVSQLiteColumnTypeInteger, 0, "0"));
        return definition;
    }();
    return table;
}

std::shared_ptr<const OVMapping> OVCUser::classSQLiteMapping() {
    static const std::shared_ptr<const OVMapping> mapping = [] {
        auto built = OVMapping::mappingWithObjectClass(&registerClassInfo());
        // Each name has to be a property registered at the top of the file and a column of
        // classSQLiteTable.
        built->addAttributesFromArray(
            {"userId", "cognitoUserId", "name", "email", "emailVerified", "phoneNumber",
             "phoneNumberVerified", "authenticationType", "mfaEnabled", "localModificationDate",
             "loggedIn", "loggedInDate", "tipsAndRecommendations", "salesAndPromotions"});
        return built;
    }();
    return mapping;
}

}  // namespace orv
