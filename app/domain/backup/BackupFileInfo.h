#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/domain/backup/BackupFilePassword.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace orv {

// One backup as the backup list shows it: the file, the profile data of its info entry and the
// texts of its row. It also checks a password typed for a protected backup before a restore:
// the stored digest (salted, or the unsalted MD5 of older editions) is compared, never a text
// in clear; the MD5 of the empty text counts as no password.
// An object of the platform, so the password screen takes it as it takes a profile.
class BackupFileInfo : public fnd::Object, public BackupFilePassword {
public:
    const std::string& filePath() const { return filePath_; }
    void setFilePath(std::string value) { filePath_ = std::move(value); }
    const std::string& fileName() const { return fileName_; }
    void setFileName(std::string value) { fileName_ = std::move(value); }
    std::optional<fnd::Date> creationDate() const { return creationDate_; }
    void setCreationDate(std::optional<fnd::Date> value) { creationDate_ = value; }
    const std::string& accountPrimaryKey() const { return accountPrimaryKey_; }
    void setAccountPrimaryKey(std::string value) { accountPrimaryKey_ = std::move(value); }
    const std::string& accountName() const { return accountName_; }
    void setAccountName(std::string value) { accountName_ = std::move(value); }
    // The password itself, as an older backup list kept it; the current reader leaves it empty.
    const std::string& accountPassword() const { return accountPassword_; }
    void setAccountPassword(std::string value) { accountPassword_ = std::move(value); }
    const std::string& accountEmail() const { return accountEmail_; }
    void setAccountEmail(std::string value) { accountEmail_ = std::move(value); }
    int32_t backupVersion() const { return backupVersion_; }
    void setBackupVersion(int32_t value) { backupVersion_ = value; }
    int64_t fileSize() const { return fileSize_; }
    void setFileSize(int64_t value) { fileSize_ = value; }
    bool isSimplePassword() const { return isSimplePassword_; }
    void setIsSimplePassword(bool value) { isSimplePassword_ = value; }
    bool autoCreated() const { return autoCreated_; }
    void setAutoCreated(bool value) { autoCreated_ = value; }
    const std::string& inputPassword() const { return inputPassword_; }
    void setInputPassword(std::string value) { inputPassword_ = std::move(value); }
    const std::string& accountHashPassword() const { return accountHashPassword_; }
    void setAccountHashPassword(std::string value) { accountHashPassword_ = std::move(value); }

    // "<medium date, short time> <size> ", with " (<AutoBackupLabel>)" for automatic ones.
    std::string detailString() const;
    std::string detailStringWithoutSize() const;
    // "LLL d" within the current year, else the medium date.
    std::string detailStringWithoutSizeAndAuto() const;
    // The size in whole "b", "Kb" or "Mb".
    std::string sizeString() const;

    bool hasPassword() const;
    bool correctInputPassword(const std::string& password) override;

private:
    std::string dateTimeText() const;

    std::string filePath_;
    std::string fileName_;
    std::optional<fnd::Date> creationDate_;
    std::string accountPrimaryKey_;
    std::string accountName_;
    std::string accountPassword_;
    std::string accountEmail_;
    int32_t backupVersion_ = 1;
    int64_t fileSize_ = 0;
    bool isSimplePassword_ = false;
    bool autoCreated_ = false;
    std::string inputPassword_;
    std::string accountHashPassword_;
};

}  // namespace orv
