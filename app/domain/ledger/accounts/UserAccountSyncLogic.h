#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/UserAccountStore.h"

namespace orv {

class AccountDataProvider;
class UserAccount;
using UserAccountPtr = std::shared_ptr<UserAccount>;

// The profile list: the `account` table of ".accounts.sql". Adds, edits and deletes profile
// rows, keeps each profile's password digest in the keychain (never in the table), remembers
// the profile opened last, tells the sync facade of local changes, backs a profile up before it
// is deleted and makes the depersonalised copy of the last profile for the support mail.
//
// A write whose row fails changes nothing else: no keychain entry, no folder, no sync notice, no
// listing. Times are whole seconds in 64-bit columns (0 for none). Only a key of UUID shape
// names a folder. Observers run on the main thread; a change made off it posts the call and
// goes on, and a change made by an observer while they run is not announced again.
class UserAccountSyncLogic : public BaseLogic, public UserAccountStore, public UserAccountAdding {
public:
    static constexpr const char* kDefaultAccountPrimaryKey = "00000000-0000-0000-0000-000000000001";
    static constexpr const char* kDefaultTestAccountPrimaryKey =
        "00000000-0000-0000-0000-000000000002";
    static constexpr const char* kAppSourceID = "APP";
    // The files a depersonalised copy takes of its profile's folder.
    static constexpr const char* kCopiedSettingsFile = "SettingsData.plist";
    static constexpr const char* kCopiedDatabaseFile = "database.sql";

    UserAccountSyncLogic(const std::shared_ptr<BaseProvider>& provider,
                         const std::string& objectClass);

    static void registerLogic();
    static std::string defaultAccountPrimaryKey() { return kDefaultAccountPrimaryKey; }
    static std::string defaultTestAccountPrimaryKey() { return kDefaultTestAccountPrimaryKey; }
    static std::string appSourceID() { return kAppSourceID; }

    // MARK: Reading

    void fillArrayFromDatabase() override;
    fnd::ObjectPtr getObject(const std::string& primaryKey) override;
    UserAccountPtr getAccount(const std::string& primaryKey);
    // Fills the profile from its row and its digest from the keychain; null without a row.
    UserAccountPtr reloadFromDataBase(const UserAccountPtr& account);
    void reloadObject(const fnd::ObjectPtr& object) override;
    bool accountExistsByPrimaryKey(const std::string& primaryKey);
    UserAccountRecordPtr getLastAccount() override;
    // Whether another profile has this name, letter case aside (the name is matched literally).
    bool existProfileWithName(const std::string& name, const std::string& excludingProfileKey);
    ObjectArrayPtr arrayObject() override;
    // The profiles that exist only in the cloud, pruned of local ones.
    std::vector<UserAccountPtr> arrayOnlyCloudAccount();
    void setArrayOnlyCloudAccount(std::vector<UserAccountPtr> accounts);
    std::vector<UserAccountRecordPtr> allAccountForList() override;
    // Replaces other instances of the profile's key in the local list with this one.
    void checkContainsObject(const fnd::ObjectPtr& object) override;

    // MARK: Writing (false when the row could not be written)

    bool addAccount(const UserAccountPtr& account, bool sendToiCloud, bool isCurrentAccount,
                    const std::string& sourceID);
    bool addAccount(const UserAccountPtr& account, bool sendToiCloud, bool isCurrentAccount);
    void addAccount(const UserAccountRecordPtr& account, bool sendToiCloud) override;
    bool addAccount(const UserAccountPtr& account, const std::string& sourceID);
    bool addAccountFromiCloud(const UserAccountPtr& account);
    bool editAccount(const UserAccountPtr& account, bool sendToiCloud, const std::string& sourceID);
    void editAccount(const UserAccountRecordPtr& account, bool sendToiCloud) override;
    bool editAccount(const UserAccountPtr& account, const std::string& sourceID);
    bool editAccountFromiCloud(const UserAccountPtr& account);
    // With removeSecrets the profile's password digest leaves the keychain too.
    bool deleteAccount(const UserAccountPtr& account, bool sendToiCloud,
                       const std::string& sourceID, bool removeSecrets, bool needCreateBackup);
    bool deleteAccount(const UserAccountPtr& account, const std::string& sourceID,
                       bool removeSecrets, bool needCreateBackup);
    bool deleteAccount(const UserAccountPtr& account, const std::string& sourceID,
                       bool removeSecrets);
    bool deleteAccount(const UserAccountPtr& account, bool sendToiCloud, bool removeSecrets);
    bool deleteAccountFromiCloud(const UserAccountPtr& account);
    void removeAccountFromAccountArray(const UserAccountPtr& account);
    void saveLastAccount() override;
    void checkForAccount() override;
    // Readies every profile for a first full send to iCloud.
    void setiCloudOn();
    void saveDateiCloudOff();
    void deleteAllAccount();
    // Removes a local profile that iCloud holds a newer copy of, after a silent backup; when it
    // was the last profile the open database closes and the application reloads.
    void rewriteAccountFromiCloud(const UserAccountPtr& account);

    // A new, unlisted profile holding a depersonalised copy of the last profile (its settings
    // and database only), or null when the last profile has no folder.
    UserAccountPtr impersonalProfileForCurrentAccount();

    std::string className() const override { return "UserAccountSyncLogic"; }

private:
    std::shared_ptr<AccountDataProvider> accounts() const;
    // Runs the observers on the main thread, once per change (see the class comment).
    void notifyObservers();
    void runObserversOnce();
    // A profile that arrived from the cloud leaves the cloud-only list.
    void forgetCloudOnly(const UserAccountPtr& account);

    std::mutex cloudMutex_;
    std::vector<UserAccountPtr> arrayOnlyCloudAccount_;
    std::atomic<int32_t> waitMainThreadNow_{0};
};

}  // namespace orv
