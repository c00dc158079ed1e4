#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class UserAccount;

// What a backup says about the profile it was made from: stored as the container's first
// entry, "info.plist", an XML property list. The password is carried as the profile's stored
// digest, never in clear; the backup itself is not encrypted.
class OVBackupProfileInfo {
public:
    // The format version written; a backup of another version is not restored.
    static constexpr int32_t kCurrentVersion = 1;
    // The longest profile name and e-mail read from a backup (UTF-16 units), with control
    // characters made "_"; the profile editor sets no limit of its own.
    static constexpr uint64_t kMaximumNameLength = 256;

    OVBackupProfileInfo(const UserAccount& profile, bool isAutoBackup);
    explicit OVBackupProfileInfo(const fnd::Value::Dictionary& dictionary);

    // Nothing unless "accountPrimaryKey" holds a string.
    static std::shared_ptr<OVBackupProfileInfo> backupProfileInfoFromDictionary(
        const fnd::Value::Dictionary& dictionary);

    fnd::Value::Dictionary toDictionary() const;

    bool isSimplePassword() const { return isSimplePassword_; }
    bool isAutoBackup() const { return isAutoBackup_; }
    int32_t version() const { return version_; }
    const std::string& primaryKey() const { return primaryKey_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& email() const { return email_; }
    const std::optional<std::string>& passwordHash() const { return passwordHash_; }
    fnd::Date creationDate() const { return creationDate_; }

    // True when `digest` stands for a password: present, not empty and not the MD5 of "".
    static bool isPasswordDigest(const std::optional<std::string>& digest);

private:
    bool isSimplePassword_ = false;
    bool isAutoBackup_ = false;
    int32_t version_ = kCurrentVersion;
    std::string primaryKey_;
    std::string name_;
    std::optional<std::string> email_;
    std::optional<std::string> passwordHash_;
    fnd::Date creationDate_;
};

using OVBackupProfileInfoPtr = std::shared_ptr<OVBackupProfileInfo>;

}  // namespace orv
