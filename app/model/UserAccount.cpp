/*
 * Implements a profile's password check, copying, identity by primary key, and JSON and archive
 * forms. Several methods turn on passwordHash_: setPassword and isValidPassword write it, and
 * decoding settles it before it may derive the simple-password flag from it. None and an empty
 * text both mean no password, which is why the code asks hasPassword and does not test the
 * optional alone. Creation defaults describe a complete local profile, while decoding ends by
 * marking the profile as still to be downloaded.
 */
#include "app/model/UserAccount.h"

#include <functional>

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/Common/Logger/OVLog.h"
#include "app/foundation/mapping/OVIntToBoolValueTransformer.h"
#include "app/foundation/mapping/OVSecondsToDateTransformer.h"
#include "app/storage/BaseProvider.h"
#include "app/storage/OVKeychain.h"

namespace orv {

ORV_CLASS(UserAccount, BaseObject) {
    p.add("name", &UserAccount::name_);
    p.add("email", &UserAccount::email_);
    p.add("isLast", &UserAccount::isLast_);
    p.add("passwordHash", &UserAccount::passwordHash_);
    p.add("isSimplePassword", &UserAccount::isSimplePassword_);
    p.add("useTouchID", &UserAccount::useTouchID_);
    p.add("enableResetPassword", &UserAccount::enableResetPassword_);
    p.add("dateLastChangeAccount", &UserAccount::dateLastChangeAccount_);
    p.add("dateLastSendiCloud", &UserAccount::dateLastSendiCloud_);
    p.add("allDataSendToiCloud", &UserAccount::allDataSendToiCloud_);
    p.add("typeDownloadDatabase", &UserAccount::typeDownloadDatabase_);
    p.add("loading", &UserAccount::loading_);
    p.add("allFilesDownload", &UserAccount::allFilesDownload_);
    p.add("dateDownloadFile", &UserAccount::dateDownloadFile_);
    p.add("action", &UserAccount::action_);
    p.add("sourceID", &UserAccount::sourceID_);
    p.add("ownerUser", &UserAccount::ownerUser_);
    p.add("sharingUsers", &UserAccount::sharingUsers_);
}

namespace {

constexpr std::string_view kNameKey = "name";
constexpr std::string_view kDateLastChangeAccountKey = "dateLastChangeAccount";
constexpr std::string_view kActionKey = "action";
constexpr std::string_view kPasswordHashKey = "passwordHash";
// Archives of older editions carried the password itself; it is read, never written.
constexpr std::string_view kLegacyPasswordKey = "password";
constexpr std::string_view kDateDownloadFileKey = "dateDownloadFile";
constexpr std::string_view kEnableResetPasswordKey = "enableResetPassword";
constexpr std::string_view kIsSimplePasswordKey = "isSimplePassword";
constexpr std::string_view kUseTouchIDKey = "useTouchID";

}  // namespace

std::filesystem::path UserAccount::accountPath() const {
    // A key of "A1" gives the folder ".A1" under the documents folder. The path is only computed
    // here; nothing is created on disk.
    return BaseProvider::documentsPath() / ("." + primaryKey());
}

bool UserAccount::hasPassword() const {
    return passwordHash_ && !passwordHash_->empty();
}

void UserAccount::setPassword(const std::string& password) {
    // The empty text is stored as it is, without a digest, because hasPassword reads an empty
    // passwordHash_ as no password.
    passwordHash_ = password.empty() ? std::string() : OVKeychain::passwordDigest(password);
}

bool UserAccount::isValidPassword(const std::string& candidate) {
    if (!hasPassword()) {
        return candidate.empty();
    }
    // With a password set, an empty entry is refused before any digest work is done.
    if (candidate.empty()) {
        return false;
    }
    OVKeychain::PasswordCheck check = OVKeychain::verifyPassword(candidate, *passwordHash_);
    if (check == OVKeychain::PasswordCheck::MatchNeedsUpgrade) {
        std::string upgraded = OVKeychain::passwordDigest(candidate);
        // When no new digest can be made the old one stays. Storing the empty result would turn
        // hasPassword false and leave the profile open without a password.
        if (!upgraded.empty()) {
            passwordHash_ = std::move(upgraded);
        }
    }
    // The answer rests on the check alone, so a match against an old digest counts even if the
    // upgrade above produced nothing.
    return check != OVKeychain::PasswordCheck::NoMatch;
}

void UserAccount::copyPropertyFromObject(const BaseObject& other) {
    BaseObject::copyPropertyFromObject(other);
    // The base part is copied from any BaseObject; the fields below need the source to be a
    // profile too.
    const auto* profile = dynamic_cast<const UserAccount*>(&other);
    if (profile == nullptr) {
        return;
    }
    // The fields not listed here, such as isLast, loading, the iCloud state and the sharing users,
    // keep this object's own values. The digest is copied as it stands, so the same password opens
    // both profiles.
    name_ = profile->name_;
    dateLastChangeAccount_ = profile->dateLastChangeAccount_;
    action_ = profile->action_;
    dateDownloadFile_ = profile->dateDownloadFile_;
    passwordHash_ = profile->passwordHash_;
    enableResetPassword_ = profile->enableResetPassword_;
    isSimplePassword_ = profile->isSimplePassword_;
    useTouchID_ = profile->useTouchID_;
    sourceID_ = profile->sourceID_;
}

bool UserAccount::isEqual(const fnd::Object& other) const {
    if (this == &other) {
        return true;
    }
    // Only the key counts: a renamed copy with the same key still equals the original, and an
    // object of another class never does.
    const auto* profile = dynamic_cast<const UserAccount*>(&other);
    return profile != nullptr && profile->primaryKey() == primaryKey();
}

size_t UserAccount::hash() const {
    return std::hash<std::string>{}(primaryKey());
}

OVObjectMapping UserAccount::jsonObjectMapping() const {
    return OVObjectMapping::mappingForClass<UserAccount>([](OVObjectMapping& m) {
        // These five go over without a transformer, while the dates and flags below each name one.
        // useTouchID, isLast and the iCloud state have no mapping here.
        m.mapPropertiesFromArray({"primaryKey", "name", "email", "action", "passwordHash"});
        m.mapProperty("dateLastChangeAccount", OVSecondsToDateTransformer::name());
        m.mapProperty("dateDownloadFile", OVSecondsToDateTransformer::name());
        m.mapProperty("enableResetPassword", OVIntToBoolValueTransformer::name());
        m.mapProperty("isSimplePassword", OVIntToBoolValueTransformer::name());
    });
}

void UserAccount::applyCreationDefaults() {
    BaseObject::applyCreationDefaults();
    name_.clear();
    email_.clear();
    isLast_ = false;
    passwordHash_.reset();
    // Several defaults differ from the plain constructor, which leaves this flag,
    // enableResetPassword, allDataSendToiCloud and allFilesDownload false and the action 0.
    isSimplePassword_ = true;
    useTouchID_ = false;
    enableResetPassword_ = true;
    dateLastChangeAccount_.reset();
    dateLastSendiCloud_.reset();
    allDataSendToiCloud_ = true;
    typeDownloadDatabase_ = 0;
    loading_ = false;
    allFilesDownload_ = true;
    dateDownloadFile_.reset();
    action_ = 1;
    sourceID_.reset();
    ownerUser_.reset();
    sharingUsers_.reset();
}

void UserAccount::encodeFirstGroup(AnyCoder& coder) const {
    BaseObject::encodeWithAnyCoder(coder);
    coder.encodeString(name_, kNameKey);
    if (dateLastChangeAccount_) {
        coder.encodeObject(fnd::Value(*dateLastChangeAccount_), kDateLastChangeAccountKey);
    }
    coder.encodeInt(static_cast<int32_t>(action_), kActionKey);
    // The key is written even without a password, as an empty text. A profile with none therefore
    // comes back holding "", which hasPassword treats the same.
    coder.encodeString(passwordHash_.value_or(std::string()), kPasswordHashKey);
}

void UserAccount::encodeSecondGroup(AnyCoder& coder) const {
    if (dateDownloadFile_) {
        coder.encodeObject(fnd::Value(*dateDownloadFile_), kDateDownloadFileKey);
    }
    coder.encodeInt(enableResetPassword_ ? 1 : 0, kEnableResetPasswordKey);
    // encodeInteger pairs with decodeIntegerForKey for this key and useTouchID, while
    // enableResetPassword uses encodeInt with decodeIntForKey. Change both sides together.
    coder.encodeInteger(isSimplePassword_ ? 1 : 0, kIsSimplePasswordKey);
    coder.encodeInteger(useTouchID_ ? 1 : 0, kUseTouchIDKey);
    OV_LOG_INFO("UserAccount encode touchId value = " + std::to_string(useTouchID_ ? 1 : 0) +
                " profie = " + primaryKey());
}

void UserAccount::encodeWithAnyCoder(AnyCoder& coder) const {
    // A failure in a group ends the archive there.
    try {
        // A throw here skips the second group as well. The reader allows for that: it checks
        // whether the three flags are present before decoding them.
        encodeFirstGroup(coder);
        encodeSecondGroup(coder);
    } catch (...) {
    }
}

void UserAccount::initWithAnyCoder(AnyCoder& coder) {
    // Nothing is caught here, unlike in encodeWithAnyCoder. A throwing read leaves the method
    // midway, before the download flags at the end are set.
    BaseObject::initWithAnyCoder(coder);
    name_ = coder.decodeStringForKey(kNameKey);
    dateLastChangeAccount_ = coder.decodeDateForKey(kDateLastChangeAccountKey);
    int32_t action = coder.decodeIntForKey(kActionKey);
    action_ = action > 0 ? static_cast<uint64_t>(action) : 0;
    dateDownloadFile_ = coder.decodeDateForKey(kDateDownloadFileKey);

    // The legacy password has to come first, so that a stored digest overwrites it. In the other
    // order, setPassword with an empty legacy text would wipe the digest just read.
    setPassword(coder.decodeStringForKey(kLegacyPasswordKey));
    if (coder.containsValueForKey(kPasswordHashKey)) {
        passwordHash_ = coder.decodeStringForKey(kPasswordHashKey);
    }
    // A missing key keeps the current value: false after the plain constructor, true after the
    // creation defaults.
    if (coder.containsValueForKey(kEnableResetPasswordKey)) {
        enableResetPassword_ = coder.decodeIntForKey(kEnableResetPasswordKey) != 0;
    }
    if (coder.containsValueForKey(kIsSimplePasswordKey)) {
        isSimplePassword_ = coder.decodeIntegerForKey(kIsSimplePasswordKey) != 0;
    } else {
        // Relies on passwordHash_ being settled above: without the key, a profile with a password
        // counts as not simple and one without as simple.
        isSimplePassword_ = !hasPassword();
    }
    if (coder.containsValueForKey(kUseTouchIDKey)) {
        useTouchID_ = coder.decodeIntegerForKey(kUseTouchIDKey) != 0;
    } else {
        // Set outright, so a value the object held before decoding cannot survive an archive
        // without the key.
        useTouchID_ = false;
        OV_LOG_INFO("UserAccount decode touchId value = 0 profie = " + primaryKey() +
                    " (not contains key)");
    }
    OV_LOG_INFO("UserAccount Decode profile = " + primaryKey() +
                " (password is nil = " + std::string(hasPassword() ? "0" : "1") +
                ", useTouchId = " + std::string(useTouchID_ ? "1" : "0") + ") ");

    // A received profile is due for download.
    allDataSendToiCloud_ = true;
    loading_ = true;
    allFilesDownload_ = false;
}

}  // namespace orv
