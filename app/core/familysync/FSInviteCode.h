#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

// The code a family member is invited with: a public code of 8 characters that is handed on, a
// private code of 50 that stays with the inviter, and the hash of both that others can check a
// code against. A code may carry the date and the hash record id it was saved with.
//
// The inviter's codes are kept in the app-wide settings (FamilySyncSettings::inviterCodeArray,
// one dictionary a code: "publicCode", "hash" for the hash record id and "date" in global time,
// each only when set), and each private code in the keychain under its public code, so that no
// private code lies in the settings file in the clear.
class FSInviteCode {
public:
    static constexpr const char* kPrivateCodeKey = "privateCode";
    static constexpr const char* kPublicCodeKey = "publicCode";
    static constexpr const char* kHashRecordIdKey = "hash";
    static constexpr const char* kDateKey = "date";
    // The keychain service of the private codes (account: the public code).
    static constexpr const char* kPrivateCodeService = "FamilySyncInviterCodes";

    // A new code with fresh private and public codes drawn from the secure random source and
    // their hash; no date and no hash record id. None when the random source fails, so that no
    // empty or guessable code is ever handed out.
    static std::optional<FSInviteCode> generate();
    // A code from a saved dictionary: "privateCode" (or, when the dictionary has none, the
    // private code the keychain keeps for its public code), "publicCode", "date" (global time)
    // and "hash" (the hash record id); the hash is computed anew. None when either code is
    // missing or not text.
    static std::optional<FSInviteCode> inviteCodeFromDictionary(const fnd::Value& dictionary);

    const std::string& publicCode() const { return publicCode_; }
    const std::string& privateCode() const { return privateCode_; }
    // OVStringCodes::sha256Hash of the private code followed by the public code.
    const std::string& codeHash() const { return codeHash_; }
    const std::optional<fnd::Date>& date() const { return date_; }
    void setDate(std::optional<fnd::Date> date) { date_ = date; }
    const std::optional<std::string>& hashRecordId() const { return hashRecordId_; }
    void setHashRecordId(std::optional<std::string> identifier) {
        hashRecordId_ = std::move(identifier);
    }

    // The entry saveLocally appends: the public code, the hash record id and the date (in
    // global time), the last two only when set; never the private code.
    fnd::Value savedDictionary() const;
    // Puts the private code into the keychain, then appends savedDictionary to the inviter's
    // codes. When the keychain refuses, nothing is saved and the error is answered.
    fnd::Status saveLocally() const;
    // The same private and public codes, whatever the dates and hash record ids.
    bool isEqualToCode(const FSInviteCode& code) const;

private:
    FSInviteCode(std::string privateCode, std::string publicCode);

    std::string privateCode_;
    std::string publicCode_;
    std::string codeHash_;
    std::optional<fnd::Date> date_;
    std::optional<std::string> hashRecordId_;
};

}  // namespace orv
