#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"
#include "app/core/storage/UserAccountStore.h"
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
    ORV_MODEL(UserAccount, BaseObject);

public:
    // The archive's keys in their order (a failure while writing ends the archive there); the
    // fields after them are never archived.
    ORV_FIELD_CUSTOM(std::string, name, setName, asText().json().column());
    ORV_FIELD(std::optional<fnd::Date>, dateLastChangeAccount, setDateLastChangeAccount,
              asObject().whenPresent().jsonSeconds().column());
    ORV_FIELD(uint64_t, action, setAction, asInt32().json().byDefault(1));
    // Archives of older editions carried the password itself ("password"): read, never written.
    ORV_DECODE_STEP(decodeLegacyPassword);
    ORV_FIELD(std::optional<std::string>, passwordHash, setPasswordHash,
              asText().readWhenPresent().json());
    ORV_FIELD(std::optional<fnd::Date>, dateDownloadFile, setDateDownloadFile,
              asObject().whenPresent().jsonSeconds().column());
    ORV_FIELD(bool, enableResetPassword, setEnableResetPassword,
              asInt32().readWhenPresent().jsonIntBool().column().byDefault(true));
    // Without the key: simple exactly when there is no password.
    ORV_FIELD(bool, isSimplePassword, setIsSimplePassword,
              asInteger()
                  .whenAbsent(&UserAccount::simplePasswordWhenUnknown)
                  .jsonIntBool()
                  .column()
                  .byDefault(true));
    ORV_FIELD(bool, useTouchID, setUseTouchID,
              asInteger().whenAbsent(&UserAccount::touchIDWhenUnknown).column());
    ORV_ENCODE_STEP(logTouchID);
    // A received profile is due for download.
    ORV_DECODE_STEP(finishDecoding);

    ORV_FIELD(std::string, email, setEmail, notArchived().notCopied().json().column());
    ORV_FIELD_CUSTOM(bool, isLast, setIsLast, notArchived().notCopied().column());
    ORV_FIELD(std::optional<fnd::Date>, dateLastSendiCloud, setDateLastSendiCloud,
              notArchived().notCopied().column());
    ORV_FIELD(bool, allDataSendToiCloud, setAllDataSendToiCloud,
              notArchived().notCopied().column().byDefault(true));
    // 0 none, 1 being downloaded, 2 downloaded.
    ORV_FIELD(int32_t, typeDownloadDatabase, setTypeDownloadDatabase,
              notArchived().notCopied().column());
    ORV_FIELD(bool, loading, setLoading, notArchived().notCopied());
    ORV_FIELD(bool, allFilesDownload, setAllFilesDownload,
              notArchived().notCopied().column().byDefault(true));
    ORV_FIELD(std::optional<std::string>, sourceID, setSourceID, notArchived().column());
    // The cloud service's user records of a shared profile.
    ORV_FIELD(fnd::ObjectPtr, ownerUser, setOwnerUser, notArchived().notCopied());
    ORV_FIELD(std::optional<std::vector<fnd::ObjectPtr>>, sharingUsers, setSharingUsers,
              notArchived().notCopied());

    UserAccount() = default;

    // `init`: a new key and the defaults of a new profile.
    static std::shared_ptr<UserAccount> create() { return createInstance<UserAccount>(); }

    std::string primaryKey() const override { return BaseObject::primaryKey(); }
    std::string name() const override { return name_; }
    void setName(std::string name) { ORV_SET(name, std::move(name)); }
    bool isLast() const override { return isLast_; }
    void setIsLast(bool isLast) override { ORV_SET(isLast, isLast); }

    // The profile's folder: the documents folder joined with "." and the key.
    std::filesystem::path accountPath() const;

    bool hasPassword() const;
    // A non-empty password sets the digest of it; an empty one clears the password (""). When
    // no digest can be made (no random bytes for its salt), the stored digest stays as it was
    // and the answer is false.
    bool setPassword(const std::string& password) override;
    // Without a password only the empty text is valid; with one, a non-empty text whose digest
    // matches. A match against an old unsalted digest replaces it with the salted form (the
    // caller saves the profile to keep it).
    bool isValidPassword(const std::string& candidate);

    // Profiles are equal when their primary keys are; the hash agrees.
    bool isEqual(const fnd::Object& other) const override;
    size_t hash() const override;

private:
    void simplePasswordWhenUnknown();
    void touchIDWhenUnknown();
};

using UserAccountPtr = std::shared_ptr<UserAccount>;

}  // namespace orv
