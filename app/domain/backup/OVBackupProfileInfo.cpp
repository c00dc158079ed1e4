/*
 * Turns a profile into the dictionary that a backup carries and turns such a dictionary back into
 * a profile description. Making a backup goes from the account through the first constructor to
 * toDictionary; reading one goes through backupProfileInfoFromDictionary, which insists on a
 * string key, to the dictionary constructor, which takes each value of the expected type and
 * otherwise keeps the member's default. In that constructor the digest has to be settled before
 * the simple-password flag, which may be derived from it.
 */
#include "app/domain/backup/OVBackupProfileInfo.h"

#include <limits>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/UserAccount.h"

namespace orv {
namespace {

// Null for a missing key and for a value that is not a string alike, so callers treat a wrong type
// as absent.
const std::string* stringFor(const fnd::Value::Dictionary& dictionary, const char* key) {
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? nullptr : found->second.string();
}

// The result points into the dictionary and lasts no longer than the entry does. Text such as "7"
// is not converted: it gives null.
const fnd::Value* numberFor(const fnd::Value::Dictionary& dictionary, const char* key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end() || !(found->second.isNumber())) {
        return nullptr;
    }
    return &found->second;
}

}  // namespace

bool OVBackupProfileInfo::isPasswordDigest(const std::optional<std::string>& digest) {
    return digest && !digest->empty() && *digest != HashFunctions::md5(std::string_view{});
}

OVBackupProfileInfo::OVBackupProfileInfo(const UserAccount& profile, bool isAutoBackup)
    : isSimplePassword_(profile.isSimplePassword()),
      isAutoBackup_(isAutoBackup),
      primaryKey_(profile.primaryKey()),
      name_(profile.name()),
      passwordHash_(profile.passwordHash()),
      creationDate_(fnd::Date::now()) {
    // An empty address is kept as no value; toDictionary turns that back into "".
    if (!profile.email().empty()) {
        email_ = profile.email();
    }
}

OVBackupProfileInfo::OVBackupProfileInfo(const fnd::Value::Dictionary& dictionary) {
    if (const std::string* key = stringFor(dictionary, "accountPrimaryKey")) {
        primaryKey_ = *key;
    }
    if (const auto found = dictionary.find("creationDate");
        found != dictionary.end() && found->second.date()) {
        creationDate_ = *found->second.date();
    }
    // Texts from a file made elsewhere: one plain line of a bounded length each, so that no
    // screen or record takes a name of megabytes or with line breaks in it.
    if (const std::string* name = stringFor(dictionary, "accountName")) {
        name_ = OVStringUtils::plainNameString(*name, kMaximumNameLength);
    }
    if (const std::string* email = stringFor(dictionary, "accountEmail")) {
        email_ = OVStringUtils::plainNameString(*email, kMaximumNameLength);
    }
    if (const std::string* hash = stringFor(dictionary, "accountHashPassword")) {
        passwordHash_ = *hash;
    }
    // Reached only without a usable stored digest, so a digest wins when both keys are present.
    if (!passwordHash_ || passwordHash_->empty()) {
        // Older backups kept the password itself; only its digest is carried on.
        const std::string* plain = stringFor(dictionary, "accountPassword");
        if (plain && !plain->empty()) {
            passwordHash_ = HashFunctions::md5(*plain);
        }
    }
    if (const fnd::Value* automatic = numberFor(dictionary, "autoCreated")) {
        isAutoBackup_ = automatic->boolValue();
    }
    if (const fnd::Value* version = numberFor(dictionary, "backupVersion")) {
        // For example 4294967297 becomes 2147483647. A value below the 32-bit range ends at the
        // same maximum, not at the minimum.
        const int64_t value = version->integerValue();
        // A value past 32 bits is no version of ours either: it must not wrap into 1.
        version_ = value < std::numeric_limits<int32_t>::min() ||
                           value > std::numeric_limits<int32_t>::max()
                       ? std::numeric_limits<int32_t>::max()
                       : static_cast<int32_t>(value);
    }
    if (const fnd::Value* simple = numberFor(dictionary, "isSimplePassword")) {
        isSimplePassword_ = simple->boolValue();
    } else {
        // Without a stored flag the digest decides: "abc" gives true, no digest or the MD5 of ""
        // gives false.
        isSimplePassword_ = isPasswordDigest(passwordHash_);
    }
}

std::shared_ptr<OVBackupProfileInfo> OVBackupProfileInfo::backupProfileInfoFromDictionary(
    const fnd::Value::Dictionary& dictionary) {
    // The constructor itself accepts a dictionary without the key and leaves primaryKey_ empty, so
    // the refusal has to happen here.
    if (!stringFor(dictionary, "accountPrimaryKey")) {
        return nullptr;
    }
    return std::make_shared<OVBackupProfileInfo>(dictionary);
}

// Writes all eight keys every time; a missing digest or e-mail becomes "", which the reading side
// does not count as a password.
fnd::Value::Dictionary OVBackupProfileInfo::toDictionary() const {
    fnd::Value::Dictionary dictionary;
    dictionary["creationDate"] = fnd::Value(creationDate_);
    dictionary["accountPrimaryKey"] = fnd::Value(primaryKey_);
    dictionary["accountName"] = fnd::Value(name_);
    dictionary["accountHashPassword"] = fnd::Value(passwordHash_.value_or(""));
    dictionary["accountEmail"] = fnd::Value(email_.value_or(""));
    dictionary["isSimplePassword"] = fnd::Value(isSimplePassword_);
    dictionary["autoCreated"] = fnd::Value(isAutoBackup_);
    dictionary["backupVersion"] = fnd::Value(version_);
    return dictionary;
}

}  // namespace orv
