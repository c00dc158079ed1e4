#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/model/BaseObject.h"
#include "app/model/ModelJSONMapping.h"
#include "app/storage/UserAccountStore.h"
#include "platform/foundation/Date.h"

namespace orv {

// One profile of the profile list: a separate ledger with its own folder and database, a name,
// an optional password with its lock options, the state of its copy in iCloud and, for a
// profile shared through the cloud service, its owner and the users it is shared with.
//
// The password is kept only as a salted digest (OVKeychain's PBKDF2 form); an unsalted MD5
// digest of older editions is still accepted and is replaced on the next correct entry. No
// archive carries a password in clear: the legacy "password" key is read, never written.
//
// Profiles are equal when their primary keys are; the hash agrees.
class UserAccount : public BaseObject, public ModelJSONMapping, public UserAccountRecord {
public:
    UserAccount() = default;

    // `init`: a new key and the defaults of a new profile.
    static std::shared_ptr<UserAccount> create() { return createInstance<UserAccount>(); }
    static std::string getClassLogic() { return "UserAccountSyncLogic"; }

    std::string primaryKey() const override { return BaseObject::primaryKey(); }
    std::string name() const override { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& email() const { return email_; }
    void setEmail(std::string email) { email_ = std::move(email); }
    bool isLast() const override { return isLast_; }
    void setIsLast(bool isLast) override { isLast_ = isLast; }
    const std::optional<std::string>& passwordHash() const { return passwordHash_; }
    void setPasswordHash(std::optional<std::string> hash) { passwordHash_ = std::move(hash); }
    bool isSimplePassword() const { return isSimplePassword_; }
    void setIsSimplePassword(bool simple) { isSimplePassword_ = simple; }
    bool useTouchID() const { return useTouchID_; }
    void setUseTouchID(bool use) { useTouchID_ = use; }
    bool enableResetPassword() const { return enableResetPassword_; }
    void setEnableResetPassword(bool enable) { enableResetPassword_ = enable; }
    const std::optional<fnd::Date>& dateLastChangeAccount() const { return dateLastChangeAccount_; }
    void setDateLastChangeAccount(std::optional<fnd::Date> date) { dateLastChangeAccount_ = date; }
    const std::optional<fnd::Date>& dateLastSendiCloud() const { return dateLastSendiCloud_; }
    void setDateLastSendiCloud(std::optional<fnd::Date> date) { dateLastSendiCloud_ = date; }
    bool allDataSendToiCloud() const { return allDataSendToiCloud_; }
    void setAllDataSendToiCloud(bool sent) { allDataSendToiCloud_ = sent; }
    // 0 none, 1 being downloaded, 2 downloaded.
    int32_t typeDownloadDatabase() const { return typeDownloadDatabase_; }
    void setTypeDownloadDatabase(int32_t type) { typeDownloadDatabase_ = type; }
    bool loading() const { return loading_; }
    void setLoading(bool loading) { loading_ = loading; }
    bool allFilesDownload() const { return allFilesDownload_; }
    void setAllFilesDownload(bool downloaded) { allFilesDownload_ = downloaded; }
    const std::optional<fnd::Date>& dateDownloadFile() const { return dateDownloadFile_; }
    void setDateDownloadFile(std::optional<fnd::Date> date) { dateDownloadFile_ = date; }
    uint64_t action() const { return action_; }
    void setAction(uint64_t action) { action_ = action; }
    const std::optional<std::string>& sourceID() const { return sourceID_; }
    void setSourceID(std::optional<std::string> sourceID) { sourceID_ = std::move(sourceID); }
    // The cloud service's user records of a shared profile.
    const fnd::ObjectPtr& ownerUser() const { return ownerUser_; }
    void setOwnerUser(fnd::ObjectPtr user) { ownerUser_ = std::move(user); }
    const std::optional<std::vector<fnd::ObjectPtr>>& sharingUsers() const { return sharingUsers_; }
    void setSharingUsers(std::optional<std::vector<fnd::ObjectPtr>> users) {
        sharingUsers_ = std::move(users);
    }

    // The profile's folder: the documents folder joined with "." and the key.
    std::filesystem::path accountPath() const;

    bool hasPassword() const;
    // A non-empty password sets the digest of it; an empty one clears the password ("").
    void setPassword(const std::string& password) override;
    // Without a password only the empty text is valid; with one, a non-empty text whose digest
    // matches. A match against an old unsalted digest replaces it with the salted form (the
    // caller saves the profile to keep it).
    bool isValidPassword(const std::string& candidate);

    // After the key: name, dateLastChangeAccount, action, dateDownloadFile, passwordHash,
    // enableResetPassword, isSimplePassword, useTouchID and sourceID, from another profile.
    void copyPropertyFromObject(const BaseObject& other) override;

    bool isEqual(const fnd::Object& other) const override;
    size_t hash() const override;

    OVObjectMapping jsonObjectMapping() const override;

    void applyCreationDefaults() override;
    void encodeWithAnyCoder(AnyCoder& coder) const override;
    void initWithAnyCoder(AnyCoder& coder) override;

    ORV_DECLARE_PROPERTIES(UserAccount);

private:
    void encodeFirstGroup(AnyCoder& coder) const;
    void encodeSecondGroup(AnyCoder& coder) const;

    std::string name_;
    std::string email_;
    bool isLast_ = false;
    std::optional<std::string> passwordHash_;
    bool isSimplePassword_ = false;
    bool useTouchID_ = false;
    bool enableResetPassword_ = false;
    std::optional<fnd::Date> dateLastChangeAccount_;
    std::optional<fnd::Date> dateLastSendiCloud_;
    bool allDataSendToiCloud_ = false;
    int32_t typeDownloadDatabase_ = 0;
    bool loading_ = false;
    bool allFilesDownload_ = false;
    std::optional<fnd::Date> dateDownloadFile_;
    uint64_t action_ = 0;
    std::optional<std::string> sourceID_;
    fnd::ObjectPtr ownerUser_;
    std::optional<std::vector<fnd::ObjectPtr>> sharingUsers_;
};

using UserAccountPtr = std::shared_ptr<UserAccount>;

}  // namespace orv
