/*
 * Creates, restores and stores invitation codes, splitting each between two stores: the private
 * code goes to the keychain, the rest to the settings. The public code links the two, being both
 * part of the settings entry and the keychain account name. Restoring takes the private code from
 * the dictionary or else from the keychain, and the hash is recomputed rather than stored.
 */
#include "app/core/familysync/FSInviteCode.h"

#include <utility>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringCodes.h"
#include "app/core/settings/FamilySyncSettings.h"
#include "platform/foundation/Keychain.h"

namespace orv {
namespace {

fnd::KeychainQuery privateCodeQuery(const std::string& publicCode) {
    fnd::KeychainQuery query;
    query.service = FSInviteCode::kPrivateCodeService;
    query.account = publicCode;
    query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    return query;
}

std::optional<std::string> keptPrivateCode(const std::string& publicCode) {
    fnd::KeychainQuery query = privateCodeQuery(publicCode);
    // Found whatever the accessibility it was stored with.
    query.accessibility.reset();
    return fnd::Keychain::defaultKeychain().passwordForQuery(query);
}

}  // namespace

// The hash reads the members, not the parameters, which have been moved from by then. This relies
// on codeHash_ being declared after both codes.
FSInviteCode::FSInviteCode(std::string privateCode, std::string publicCode)
    : privateCode_(std::move(privateCode)),
      publicCode_(std::move(publicCode)),
      codeHash_(OVStringCodes::sha256Hash(privateCode_ + publicCode_)) {}

std::optional<FSInviteCode> FSInviteCode::generate() {
    std::string privateCode = OVStringCodes::FSPrivateCode();
    std::string publicCode = OVStringCodes::FSPublicCode();
    if (privateCode.empty() || publicCode.empty()) {
        OV_LOG_ERROR("FSInviteCode: The secure random source gave no invitation code");
        return std::nullopt;
    }
    return FSInviteCode(std::move(privateCode), std::move(publicCode));
}

std::optional<FSInviteCode> FSInviteCode::inviteCodeFromDictionary(const fnd::Value& dictionary) {
    const std::string* publicCode = dictionary[kPublicCodeKey].string();
    if (!publicCode || publicCode->empty()) {
        return std::nullopt;
    }
    std::optional<std::string> privateCode;
    // A private code given as text wins even when empty: the keychain is then not asked, and the
    // empty check below rejects the entry.
    if (const std::string* given = dictionary[kPrivateCodeKey].string()) {
        privateCode = *given;
    } else {
        privateCode = keptPrivateCode(*publicCode);
    }
    if (!privateCode || privateCode->empty()) {
        return std::nullopt;
    }
    FSInviteCode code(std::move(*privateCode), *publicCode);
    // Dates are global in the dictionary and local in the object; savedDictionary converts back. A
    // missing date, or a value of another type, leaves the date unset without rejecting the code.
    if (const fnd::Date* date = dictionary[kDateKey].date()) {
        code.setDate(OVDateBounds::toLocalTime(*date));
    }
    if (const std::string* record = dictionary[kHashRecordIdKey].string()) {
        code.setHashRecordId(*record);
    }
    return code;
}

fnd::Value FSInviteCode::savedDictionary() const {
    fnd::Value::Dictionary entry;
    entry.emplace(kPublicCodeKey, publicCode_);
    if (hashRecordId_) {
        entry.emplace(kHashRecordIdKey, *hashRecordId_);
    }
    if (date_) {
        entry.emplace(kDateKey, OVDateBounds::toGlobalTime(*date_));
    }
    return fnd::Value(std::move(entry));
}

fnd::Status FSInviteCode::saveLocally() const {
    // The keychain comes first because a settings entry without its private code could not be
    // restored by inviteCodeFromDictionary.
    fnd::Status kept =
        fnd::Keychain::defaultKeychain().setPassword(privateCode_, privateCodeQuery(publicCode_));
    if (!kept.ok()) {
        OV_LOG_ERROR("FSInviteCode: The keychain did not keep the invitation's private code (" +
                     std::to_string(kept.error().code) + ")");
        return kept;
    }
    FamilySyncSettings::addInviterCode(savedDictionary());
    return fnd::Status::success();
}

bool FSInviteCode::isEqualToCode(const FSInviteCode& code) const {
    // The hash needs no comparison, as it is derived from these two codes.
    return privateCode_ == code.privateCode_ && publicCode_ == code.publicCode_;
}

}  // namespace orv
