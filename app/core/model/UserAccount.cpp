/*
 * Turns a profile's password into a stored digest, checks entries against it, and settles the
 * values a decoded archive leaves open. Decoding follows the order of the header's fields: a clear
 * legacy password is digested first, a stored digest replaces it, absent flags are then derived,
 * and the finishing step marks the profile as due for download. Equality and hash both rest on the
 * primary key.
 */
#include "app/core/model/UserAccount.h"

#include <functional>

#include "app/core/model/archive/AnyCoder.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/OVKeychain.h"

namespace orv {

namespace {
constexpr std::string_view kLegacyPasswordKey = "password";
}  // namespace

std::filesystem::path UserAccount::accountPath() const {
    return BaseProvider::documentsPath() / ("." + primaryKey());
}

// Two states count as no password: the value never set, and the empty text that clearing leaves
// behind.
bool UserAccount::hasPassword() const {
    return passwordHash_ && !passwordHash_->empty();
}

bool UserAccount::setPassword(const std::string& password) {
    if (password.empty()) {
        setPasswordHash(std::string());
        return true;
    }
    // The digest is made before the field is touched, so a failure returns with the old one still
    // in place.
    std::string digest = OVKeychain::passwordDigest(password);
    if (digest.empty()) {
        // Storing the empty answer would leave the profile without a password.
        OV_LOG_ERROR("UserAccount: the password digest could not be made for profile " +
                     primaryKey());
        return false;
    }
    setPasswordHash(std::move(digest));
    return true;
}

bool UserAccount::isValidPassword(const std::string& candidate) {
    if (!hasPassword()) {
        return candidate.empty();
    }
    if (candidate.empty()) {
        return false;
    }
    OVKeychain::PasswordCheck check = OVKeychain::verifyPassword(candidate, *passwordHash_);
    if (check == OVKeychain::PasswordCheck::MatchNeedsUpgrade) {
        // The clear text is at hand now, so the new form can be made from it. When no digest comes
        // out, the old one stays and the entry is still accepted, since the answer rests on the
        // check alone.
        std::string upgraded = OVKeychain::passwordDigest(candidate);
        if (!upgraded.empty()) {
            setPasswordHash(std::move(upgraded));
        }
    }
    return check != OVKeychain::PasswordCheck::NoMatch;
}

bool UserAccount::isEqual(const fnd::Object& other) const {
    if (this == &other) {
        return true;
    }
    const auto* profile = dynamic_cast<const UserAccount*>(&other);
    return profile != nullptr && profile->primaryKey() == primaryKey();
}

size_t UserAccount::hash() const {
    return std::hash<std::string>{}(primaryKey());
}

void UserAccount::decodeLegacyPassword(AnyCoder& coder) {
    // Without the key this clears the password; a stored digest read next replaces it.
    (void)setPassword(coder.decodeStringForKey(kLegacyPasswordKey));
}

// Must run after the password keys are read, since it derives the flag from them: false with a
// password, true without one.
void UserAccount::simplePasswordWhenUnknown() {
    setIsSimplePassword(!hasPassword());
}

void UserAccount::touchIDWhenUnknown() {
    setUseTouchID(false);
    OV_LOG_INFO("UserAccount decode touchId value = 0 profie = " + primaryKey() +
                " (not contains key)");
}

void UserAccount::logTouchID(AnyCoder& coder) const {
    (void)coder;
    // UserAccountTest compares this message letter by letter, so a change of its wording has to be
    // made there too.
    OV_LOG_INFO("UserAccount encode touchId value = " + std::to_string(useTouchID_ ? 1 : 0) +
                " profie = " + primaryKey());
}

void UserAccount::finishDecoding(AnyCoder& coder) {
    (void)coder;
    OV_LOG_INFO("UserAccount Decode profile = " + primaryKey() +
                " (password is nil = " + std::string(hasPassword() ? "0" : "1") +
                ", useTouchId = " + std::string(useTouchID_ ? "1" : "0") + ") ");
    setAllDataSendToiCloud(true);
    setLoading(true);
    setAllFilesDownload(false);
}

}  // namespace orv
