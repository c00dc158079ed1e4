/*
 * Keeps the list of profiles in step across the `account` table, the in-memory arrays, the
 * provider's object cache and the keychain, which holds the password digests. Add, edit and delete
 * write the table first; if that fails they return before the keychain, the arrays, the sync
 * facade or the observers are touched. Lookups by key go through the object cache, which an edit
 * or a delete clears for that key. Observers run on the main thread, one pass at a time. A
 * separate path builds a depersonalised copy of the last profile in its own folder.
 */
#include "app/domain/ledger/accounts/GuideItemLogic.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"

#include <sqlite3.h>

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/CopyIdentifiers.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/OVKeychain.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace profile_rows {

namespace fs = std::filesystem;

constexpr const char* kSelectByKey = "SELECT * FROM account WHERE primaryKey=?";

// The model classes whose logics depersonalise a profile copy, in their order; a class whose
// logic is not registered is passed over.
constexpr const char* kDepersonalizedClasses[] = {"Balance",
                                                  "Transaction",
                                                  "Payee",
                                                  "ClassType",
                                                  "Categories",
                                                  "PlanItem",
                                                  "KeyWord",
                                                  "Csv",
                                                  "Ofx",
                                                  "OfxBalance",
                                                  "OBCategoryObject",
                                                  "User",
                                                  "GoalStorageModel",
                                                  "OnlineCategoryMatch"};

// The `account` row of a profile in the profile list, made from its declared columns.
const StoredColumns& columns() {
    // Built on first use and then shared. The insert, the update and the read all take their
    // columns from this one object, so they stay in step with one another.
    static const StoredColumns made = StoredColumns::of<UserAccount>("account");
    return made;
}

// A missing hash and an empty one both count as no password.
bool hasNoPassword(const UserAccount& account) {
    return account.passwordHash().value_or("").empty();
}

// The log line tells only whether a password hash is set; the hash itself stays out of it.
std::string describe(const char* action, const UserAccount& account) {
    return std::string("UserAccountLogic ") + action + " profile = " + account.primaryKey() +
           " (password is nil = " + (hasNoPassword(account) ? "1" : "0") +
           ", useTouchId = " + (account.useTouchID() ? "1" : "0") + ") ";
}

// Stores the digest in the keychain under the profile's key, a missing hash as an empty text. A
// failure is logged and not passed on, so it does not turn the add or edit into a failed one.
void storeDigest(const UserAccount& account) {
    fnd::Error error;
    if (!OVKeychain::setPasswordHash(account.passwordHash().value_or(""), account.primaryKey(),
                                     account.name(), &error)) {
        OV_LOG_ERROR(error.localizedDescription());
    }
}

// Without registered backups this does nothing and logs nothing. A backup that fails is logged and
// the caller goes on, so it does not hold up the change it precedes.
void makeBackup(const std::string& key, const std::string& failureText) {
    auto backups = ProfileDatabaseHooks::current().backups;
    if (backups && !backups->createBackupSilentMode(key)) {
        OV_LOG_WARN(failureText);
    }
}

// What an add and an edit do first: the log line, the source and a time of last change.
void stampChange(const char* action, UserAccount& account, const std::string& sourceID) {
    OV_LOG_INFO(describe(action, account));
    account.setSourceID(sourceID);
    // A date the profile already carries is kept; only a profile without one gets the present
    // time.
    if (!account.dateLastChangeAccount()) {
        account.setDateLastChangeAccount(fnd::Date::now());
    }
}

// Copies the database with SQLite's online backup, so the copy holds only live pages.
bool copyDatabase(const fs::path& from, const fs::path& to) {
    auto source = SQLiteConnection::openConnectionForReadAtPath(from);
    auto destination = SQLiteConnection::openConnectionForWriteAtPath(to);
    bool copied = source && destination && source->backupTo(*destination);
    // Each connection that opened is closed even when the other did not open or the copy failed:
    // the close stands on the left of &&, so it runs whatever `copied` holds. A failed close makes
    // the whole copy count as failed.
    if (source) {
        copied = source->closeWithError() && copied;
    }
    if (destination) {
        copied = destination->closeWithError() && copied;
    }
    return copied;
}

}  // namespace profile_rows

namespace prow = profile_rows;

UserAccountSyncLogic::UserAccountSyncLogic(const std::shared_ptr<BaseProvider>& provider,
                                           const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

void UserAccountSyncLogic::registerLogic() {
    LogicFactory::shared().registerLogic<UserAccountSyncLogic>("UserAccountSyncLogic");
}

// Null when the provider is null or of another type; the callers here check for that before they
// use it.
std::shared_ptr<AccountDataProvider> UserAccountSyncLogic::accounts() const {
    return std::dynamic_pointer_cast<AccountDataProvider>(provider());
}

// MARK: Reading

void UserAccountSyncLogic::fillArrayFromDatabase() {
    auto owner = provider();
    if (!owner) {
        return;
    }
    // The keys are gathered and the statement is finalized before the profiles are loaded, because
    // getAccount may prepare a statement of its own on the same provider. A key whose profile
    // cannot be loaded is passed over.
    std::vector<std::string> keys;
    {
        StatementPtr statement =
            owner->prepareStatement("SELECT `primaryKey` FROM `account` order by `name`");
        const StatementPtr keep = statement;
        while (statement && owner->sqlite3_step(statement) == SQLITE_ROW) {
            keys.push_back(statementColumnString(keep, 0));
        }
        owner->sqlite_finalize(keep);
    }
    for (const std::string& key : keys) {
        if (auto account = getAccount(key)) {
            checkContainsObject(account);
        }
    }
}

fnd::ObjectPtr UserAccountSyncLogic::getObject(const std::string& primaryKey) {
    return getAccount(primaryKey);
}

// Asks the provider's object cache first and reads the row only on a miss. An object built from
// its row is put into the cache, so a later lookup can hand out the same one; a key without a row
// gives null and caches nothing.
UserAccountPtr UserAccountSyncLogic::getAccount(const std::string& primaryKey) {
    auto owner = provider();
    if (!owner || primaryKey.empty()) {
        return nullptr;
    }
    if (auto cached = std::dynamic_pointer_cast<UserAccount>(
            owner->getObject(primaryKey, AccountDataProvider::kUserAccountClassName))) {
        return cached;
    }
    // The key has to be set before the reload, which finds the row by the object's own primaryKey.
    auto account = UserAccount::create();
    account->setPrimaryKey(primaryKey);
    if (!reloadFromDataBase(account)) {
        return nullptr;
    }
    owner->setObject(account, primaryKey);
    return account;
}

// Overwrites the given object in place from its row and returns the same pointer. Null means there
// was no provider, no object or no row; without a row the object's fields stay as they were.
UserAccountPtr UserAccountSyncLogic::reloadFromDataBase(const UserAccountPtr& account) {
    auto owner = provider();
    if (!owner || !account) {
        return nullptr;
    }
    bool found = false;
    {
        StatementPtr statement = owner->prepareStatement(prow::kSelectByKey);
        const StatementPtr keep = statement;
        if (statement && statement->bindValues({fnd::Value(account->primaryKey())}) == SQLITE_OK &&
            owner->sqlite3_step(statement) == SQLITE_ROW) {
            found = true;
            prow::columns().read(*account, keep);
        }
        owner->sqlite_finalize(keep);
    }
    if (!found) {
        return nullptr;
    }
    // This comes after the columns are read, so the keychain decides the digest whatever the row
    // held. A missing entry becomes an empty text, which hasNoPassword counts as none.
    account->setPasswordHash(
        OVKeychain::passwordHashForProfileID(account->primaryKey()).value_or(std::string()));
    OV_LOG_INFO("UserAccountLogic: Reload from database profile = " + account->primaryKey() +
                " (password is nil = " + (prow::hasNoPassword(*account) ? "1" : "0") +
                ", useTouchId = " + (account->useTouchID() ? "1" : "0") + ") ");
    return account;
}

void UserAccountSyncLogic::reloadObject(const fnd::ObjectPtr& object) {
    (void)reloadFromDataBase(std::dynamic_pointer_cast<UserAccount>(object));
}

// Asks the table and not the arrays or the cache, and builds no profile object for the answer.
bool UserAccountSyncLogic::accountExistsByPrimaryKey(const std::string& primaryKey) {
    return ledger_statements::firstText(provider(),
                                        "SELECT primaryKey FROM account WHERE primaryKey = ?",
                                        {fnd::Value(primaryKey)})
        .has_value();
}

// Goes by the isLast mark in the table, not by the provider's lastAccount. Null when no row is
// marked or the marked profile cannot be loaded.
UserAccountRecordPtr UserAccountSyncLogic::getLastAccount() {
    std::optional<std::string> key = ledger_statements::firstText(
        provider(), "SELECT primaryKey FROM account WHERE isLast = 1 ");
    return key ? getAccount(*key) : nullptr;
}

// LIKE makes the comparison ignore case: by SQLite's default `Home` also matches `home`, though
// only ASCII letters are folded. The backslash is declared as the escape character for names in
// which % or _ must not act as wildcards. The excluded key lets a profile be renamed without
// clashing with its own row.
bool UserAccountSyncLogic::existProfileWithName(const std::string& name,
                                                const std::string& excludingProfileKey) {
    return ledger_statements::firstText(
               provider(),
               "SELECT primaryKey FROM account WHERE name LIKE ? ESCAPE '\\' AND primaryKey <> ?",
               {fnd::Value(likeLiteral(name)), fnd::Value(excludingProfileKey)})
        .has_value();
}

// Reading the list has a side effect: it clears the loading flag of the profiles in it. A flag set
// on a listed profile therefore lasts only until the next call, and many methods here fetch the
// list this way.
BaseLogic::ObjectArrayPtr UserAccountSyncLogic::arrayObject() {
    ObjectArrayPtr list = BaseLogic::arrayObject();
    for (const fnd::ObjectPtr& each : list->snapshot()) {
        if (auto account = std::dynamic_pointer_cast<UserAccount>(each)) {
            account->setLoading(false);
        }
    }
    return list;
}

// Prunes while it reads: a cloud-only profile that equals a local one is removed from the stored
// array itself, not just from the result. What remains is returned as a copy, so the caller can
// use it without the lock.
std::vector<UserAccountPtr> UserAccountSyncLogic::arrayOnlyCloudAccount() {
    // The local list is fetched before cloudMutex_ is taken, so the work of arrayObject is not
    // done while that mutex is held.
    const std::vector<fnd::ObjectPtr> local = arrayObject()->snapshot();
    std::lock_guard lock(cloudMutex_);
    std::erase_if(arrayOnlyCloudAccount_, [&local](const UserAccountPtr& cloud) {
        return std::any_of(local.begin(), local.end(), [&cloud](const fnd::ObjectPtr& each) {
            return cloud && each && cloud->isEqual(*each);
        });
    });
    return arrayOnlyCloudAccount_;
}

void UserAccountSyncLogic::setArrayOnlyCloudAccount(std::vector<UserAccountPtr> accounts) {
    std::lock_guard lock(cloudMutex_);
    arrayOnlyCloudAccount_ = std::move(accounts);
}

std::vector<UserAccountRecordPtr> UserAccountSyncLogic::allAccountForList() {
    std::vector<UserAccountPtr> local;
    for (const fnd::ObjectPtr& each : arrayObject()->snapshot()) {
        if (auto account = std::dynamic_pointer_cast<UserAccount>(each)) {
            local.push_back(account);
        }
    }
    // Local profiles are sorted on their own and come ahead of the cloud-only ones. Their names
    // are compared in lower case, so `bank` precedes `Cash`; the cloud names below are compared as
    // they stand, which puts `Cash` before `bank`. Profiles with equal names keep their order.
    std::stable_sort(local.begin(), local.end(), [](const auto& a, const auto& b) {
        return fnd::UnicodeString::lowercase(a->name()) < fnd::UnicodeString::lowercase(b->name());
    });
    std::vector<UserAccountPtr> cloud = arrayOnlyCloudAccount();
    std::stable_sort(cloud.begin(), cloud.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    std::vector<UserAccountRecordPtr> all(local.begin(), local.end());
    all.insert(all.end(), cloud.begin(), cloud.end());
    return all;
}

// Makes this object the one that stands for its key in the list. Another object with the same
// primaryKey is removed and this one is appended, so a profile edited through a separate object
// moves to the end; an object already listed keeps its place among the rest.
void UserAccountSyncLogic::checkContainsObject(const fnd::ObjectPtr& object) {
    auto account = std::dynamic_pointer_cast<UserAccount>(object);
    if (!account) {
        return;
    }
    arrayAllObject()->addObjectIfNeed(account);
    // The removal and the insertion share one lock, so a reader that takes the same lock does not
    // find the profile missing in between.
    arrayObject()->withLock([&account](std::vector<fnd::ObjectPtr>& list) {
        std::erase_if(list, [&account](const fnd::ObjectPtr& each) {
            auto other = std::dynamic_pointer_cast<UserAccount>(each);
            return other && other != account && other->primaryKey() == account->primaryKey();
        });
        if (std::find(list.begin(), list.end(), account) == list.end()) {
            list.push_back(account);
        }
    });
}

// MARK: Writing

bool UserAccountSyncLogic::addAccount(const UserAccountPtr& account, bool sendToiCloud,
                                      bool isCurrentAccount, const std::string& sourceID) {
    auto owner = accounts();
    if (!account || !owner) {
        return false;
    }
    prow::stampChange("Add", *account, sourceID);
    fnd::Status inserted = ledger_statements::run(owner, className(), prow::columns().insertSql(),
                                                  prow::columns().insertValues(*account));
    // Up to here only the stamp on the object has changed; a failed insert leaves the keychain,
    // the arrays and the open database alone.
    if (!inserted.ok()) {
        OV_LOG_ERROR("UserAccountSyncLogic: Can't add profile " + account->primaryKey() + ": " +
                     inserted.error().localizedDescription());
        return false;
    }
    prow::storeDigest(*account);
    owner->hideAccountFolder(account);
    // Only a current profile that is also sent to iCloud moves the open database over to its key.
    // If that database cannot be created, the error is logged and the add still completes, since
    // the row is already in the table.
    if (sendToiCloud && isCurrentAccount) {
        if (auto open = std::dynamic_pointer_cast<DatabaseProvider>(owner->dataProvider())) {
            // Nothing prepared on the former profile may outlive the switch.
            open->closeDatabase();
            open->setAccountPrimaryKey(account->primaryKey());
            if (!open->createDatabaseIfNeedAndUpdate()) {
                OV_LOG_ERROR("UserAccountSyncLogic: Can't create the database of profile " +
                             account->primaryKey());
            }
        }
    }
    if (sendToiCloud) {
        if (auto facade = ProfileStoreHooks::current().syncFacade) {
            // The lambda holds its own references to the facade and the profile, so both outlive
            // this call. The caller does not wait for the facade and does not learn its outcome.
            fnd::DispatchQueue::global().async([facade, account] { facade->addAccount(account); });
        }
    }
    BaseLogic::addObject(account);
    notifyObservers();
    return true;
}

bool UserAccountSyncLogic::addAccount(const UserAccountPtr& account, bool sendToiCloud,
                                      bool isCurrentAccount) {
    return addAccount(account, sendToiCloud, isCurrentAccount, kAppSourceID);
}

void UserAccountSyncLogic::addAccount(const UserAccountRecordPtr& account, bool sendToiCloud) {
    auto profile = std::dynamic_pointer_cast<UserAccount>(account);
    if (profile) {
        (void)addAccount(profile, sendToiCloud, profile->isLast(), kAppSourceID);
    }
}

// Whether the profile is current is taken from its isLast mark, and it is sent to iCloud, so
// adding a marked profile through here also switches the open database.
bool UserAccountSyncLogic::addAccount(const UserAccountPtr& account, const std::string& sourceID) {
    return account && addAccount(account, true, account->isLast(), sourceID);
}

// The profile leaves the cloud-only array before it is added, and it is not sent back to where it
// came from. Because the switch of the open database also depends on sendToiCloud, an add from
// here does not switch it, even for a profile marked as last.
bool UserAccountSyncLogic::addAccountFromiCloud(const UserAccountPtr& account) {
    if (!account) {
        return false;
    }
    forgetCloudOnly(account);
    return addAccount(account, false, account->isLast(), kAppSourceID);
}

bool UserAccountSyncLogic::editAccount(const UserAccountPtr& account, bool sendToiCloud,
                                       const std::string& sourceID) {
    auto owner = accounts();
    if (!account || !owner) {
        return false;
    }
    prow::stampChange("Edit", *account, sourceID);
    fnd::Status updated = ledger_statements::run(owner, className(), prow::columns().updateSql(),
                                                 prow::columns().updateValues(*account));
    if (!updated.ok()) {
        OV_LOG_ERROR("UserAccountSyncLogic: Can't edit profile " + account->primaryKey() + ": " +
                     updated.error().localizedDescription());
        return false;
    }
    prow::storeDigest(*account);
    // The provider's last account may be a different object for the same profile. Only its name is
    // brought up to date; its other fields keep their values.
    if (auto last = std::dynamic_pointer_cast<UserAccount>(owner->lastAccount());
        last && last != account && last->primaryKey() == account->primaryKey() &&
        last->name() != account->name()) {
        last->setName(account->name());
    }
    if (sendToiCloud) {
        if (auto facade = ProfileStoreHooks::current().syncFacade) {
            fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
                .async([facade, account] { facade->editAccount(account); });
        }
    }
    checkContainsObject(account);
    // Drops the cached object for this key, so that the next getAccount reads the row just written
    // instead of returning an object from before the edit.
    owner->removeObjectForKey(account->primaryKey());
    notifyObservers();
    return true;
}

void UserAccountSyncLogic::editAccount(const UserAccountRecordPtr& account, bool sendToiCloud) {
    (void)editAccount(std::dynamic_pointer_cast<UserAccount>(account), sendToiCloud, kAppSourceID);
}

bool UserAccountSyncLogic::editAccount(const UserAccountPtr& account, const std::string& sourceID) {
    return editAccount(account, true, sourceID);
}

// Leaves the cloud-only array like addAccountFromiCloud, then saves without sending the change
// back.
bool UserAccountSyncLogic::editAccountFromiCloud(const UserAccountPtr& account) {
    if (!account) {
        return false;
    }
    forgetCloudOnly(account);
    return editAccount(account, false, kAppSourceID);
}

bool UserAccountSyncLogic::deleteAccount(const UserAccountPtr& account, bool sendToiCloud,
                                         const std::string& sourceID, bool removeSecrets,
                                         bool needCreateBackup) {
    auto owner = accounts();
    if (!account || !owner) {
        return false;
    }
    const std::string key = account->primaryKey();
    account->setSourceID(sourceID);
    // The backup has to come before the row and the folder are removed. If it fails, the delete
    // still goes ahead.
    if (needCreateBackup) {
        prow::makeBackup(key, "UserAccountSyncLogic: Failed to create backup of profile '" + key +
                                  "' before delete");
    }
    fnd::Status deleted = ledger_statements::run(
        owner, className(), "DELETE FROM account WHERE primaryKey=?", {fnd::Value(key)});
    if (!deleted.ok()) {
        // The profile stays listed, so its folder and secrets stay too.
        OV_LOG_ERROR("UserAccountSyncLogic: Can't delete profile " + key + ": " +
                     deleted.error().localizedDescription());
        return false;
    }
    OV_LOG_INFO("UserAccountSyncLogic: Remove online banking logins data for profile " + key +
                " because delete profile");
    if (auto banking = ProfileStoreHooks::current().onlineBanking) {
        banking->resetLoadInfoWithProfilePrimaryKey(key);
        banking->cleanNotUsedConnectionsWithProfilePrimaryKey(key);
    }
    BaseLogic::deleteObject(account);
    // The provider must not go on naming a deleted profile as the last one. Keys are compared,
    // because lastAccount may be another object for the same profile.
    if (auto last = owner->lastAccount(); last && last->primaryKey() == key) {
        owner->setLastAccount(nullptr);
    }
    // remove_all deletes recursively whatever path is built from the key, so only a key in UUID
    // form gets that far; with any other key the disk is left untouched. Errors are ignored, so a
    // folder that cannot be removed does not fail the delete.
    if (fnd::isUUIDString(key)) {
        if (auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(key)) {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        }
    }
    if (removeSecrets) {
        fnd::Error error;
        if (!OVKeychain::setPasswordHash("", key, account->name(), &error)) {
            OV_LOG_ERROR(error.localizedDescription());
        }
    }
    // An add or an edit keeps a date already present, whereas a delete sets it anew. It is set
    // before the facade is called, so the facade receives the profile with the time of its
    // deletion.
    account->setDateLastChangeAccount(fnd::Date::now());
    if (sendToiCloud) {
        const ProfileStoreHooks hooks = ProfileStoreHooks::current();
        if (hooks.syncFacade) {
            // The facade is called directly on the caller's thread, not posted to a queue as for
            // an add or an edit, so it has returned before the cache is cleared and the observers
            // are told.
            hooks.syncFacade->deleteAccount(account);
        }
        if (hooks.useiCloud && hooks.useiCloud()) {
            account->setAction(3);
        }
    }
    owner->removeObjectForKey(key);
    notifyObservers();
    return true;
}

bool UserAccountSyncLogic::deleteAccount(const UserAccountPtr& account, const std::string& sourceID,
                                         bool removeSecrets, bool needCreateBackup) {
    return deleteAccount(account, true, sourceID, removeSecrets, needCreateBackup);
}

bool UserAccountSyncLogic::deleteAccount(const UserAccountPtr& account, const std::string& sourceID,
                                         bool removeSecrets) {
    return deleteAccount(account, true, sourceID, removeSecrets, true);
}

// The type of the second argument selects the overload: a bool here, a source ID in the two above.
// A source ID has to be passed as a std::string, because C++ converts a plain string literal to
// bool in preference to std::string and would choose this one.
bool UserAccountSyncLogic::deleteAccount(const UserAccountPtr& account, bool sendToiCloud,
                                         bool removeSecrets) {
    return deleteAccount(account, sendToiCloud, kAppSourceID, removeSecrets, true);
}

// Not sent back to iCloud. The keychain digest is kept, and a backup is made first.
bool UserAccountSyncLogic::deleteAccountFromiCloud(const UserAccountPtr& account) {
    return deleteAccount(account, false, kAppSourceID, false, true);
}

// Takes the profile out of the visible list only; its row, its folder and its entry in the object
// cache stay.
void UserAccountSyncLogic::removeAccountFromAccountArray(const UserAccountPtr& account) {
    if (!account) {
        return;
    }
    arrayObject()->withLock([&account](std::vector<fnd::ObjectPtr>& list) {
        std::erase_if(list, [&account](const fnd::ObjectPtr& each) {
            return each && account->isEqual(*each);
        });
    });
}

void UserAccountSyncLogic::saveLastAccount() {
    auto owner = accounts();
    if (!owner) {
        return;
    }
    UserAccountRecordPtr last = owner->lastAccount();
    // All listed profiles are unmarked first and the last one is marked afterwards, on its own,
    // because it may be an object that the list does not hold.
    for (const fnd::ObjectPtr& each : arrayObject()->snapshot()) {
        if (auto account = std::dynamic_pointer_cast<UserAccount>(each)) {
            account->setIsLast(false);
        }
    }
    if (last) {
        last->setIsLast(true);
    }
    // Both rows change together: the list never ends up with no row or two rows marked.
    fnd::Status saved = ledger_statements::inSavepoint(owner, className(), [&]() -> fnd::Status {
        fnd::Status status =
            ledger_statements::run(owner, className(), "UPDATE account SET isLast=0");
        // The second statement runs only if the first succeeded. Without a last profile the
        // clearing alone is saved and no row is marked.
        if (status.ok() && last) {
            status = ledger_statements::run(owner, className(),
                                            "UPDATE account SET isLast=1  WHERE primaryKey=?",
                                            {fnd::Value(last->primaryKey())});
        }
        return status;
    });
    if (!saved.ok()) {
        OV_LOG_ERROR("UserAccountSyncLogic: Can't mark the last profile: " +
                     saved.error().localizedDescription());
    }
}

// Adds the default profile only to an empty list; any listed profile, whatever its key, prevents
// it. It is added as current and sent to iCloud, so addAccount also opens its database.
void UserAccountSyncLogic::checkForAccount() {
    if (!arrayObject()->empty()) {
        return;
    }
    auto account = UserAccount::create();
    account->setPrimaryKey(kDefaultAccountPrimaryKey);
    account->setName(InterfaceLanguage::localizedBundle().localizedString("ClassTypeItemPersonal",
                                                                          "", "Localizable"));
    account->setIsLast(true);
    account->setPasswordHash(std::string());
    account->setIsSimplePassword(true);
    account->setTypeDownloadDatabase(0);
    (void)addAccount(account, true, true, kAppSourceID);
}

// Resets two sync fields on the listed objects and backs up each profile, then resets the same
// columns with one UPDATE that has no WHERE, so rows without a listed object are covered too. This
// bypasses editAccount: the facade is not called and the observers are not notified.
void UserAccountSyncLogic::setiCloudOn() {
    for (const fnd::ObjectPtr& each : arrayObject()->snapshot()) {
        auto account = std::dynamic_pointer_cast<UserAccount>(each);
        if (!account) {
            continue;
        }
        account->setAllDataSendToiCloud(false);
        account->setTypeDownloadDatabase(0);
        prow::makeBackup(account->primaryKey(),
                         "UserAccountSyncLogic: Failed to create backup of profile '" +
                             account->primaryKey() + "' when iCloud turn ON");
    }
    (void)ledger_statements::run(
        provider(), className(),
        "UPDATE account SET `allDataSendToiCloud` = ?, `typeDownloadDatabase` = ?",
        {fnd::Value(0), fnd::Value(0)});
    // A profile looked up before (`getAccount`'s cached copy) is read from its row again.
    if (auto owner = accounts()) {
        for (const fnd::ObjectPtr& each : arrayObject()->snapshot()) {
            if (auto account = std::dynamic_pointer_cast<UserAccount>(each)) {
                owner->removeObjectForKey(account->primaryKey());
            }
        }
    }
}

// Loops over a snapshot because editAccount changes the list on its way. A date of last sending
// that is already set is kept and only a missing one is filled in; the edits themselves are not
// sent to iCloud.
void UserAccountSyncLogic::saveDateiCloudOff() {
    for (const fnd::ObjectPtr& each : arrayObject()->snapshot()) {
        auto account = std::dynamic_pointer_cast<UserAccount>(each);
        if (!account) {
            continue;
        }
        if (!account->dateLastSendiCloud()) {
            account->setDateLastSendiCloud(fnd::Date::now());
        }
        account->setAllDataSendToiCloud(false);
        (void)editAccount(account, false, kAppSourceID);
    }
}

// Works on a snapshot, since each delete changes the arrays. The overload used makes a backup of
// every profile first; the two false arguments keep the deletes from being sent to iCloud and
// leave the keychain digests in place.
void UserAccountSyncLogic::deleteAllAccount() {
    for (const fnd::ObjectPtr& each : arrayObject()->snapshot()) {
        if (auto account = std::dynamic_pointer_cast<UserAccount>(each)) {
            (void)deleteAccount(account, false, false);
        }
    }
    arrayObject()->setElements({});
    arrayAllObject()->setElements({});
    arrayDeletedObject()->setElements({});
    setArrayOnlyCloudAccount({});
}

// Removes the local profile after a backup; nothing is added in its place here. A profile not
// marked as last needs no more than the delete, while the marked one also needs its database
// closed and the application reloaded.
void UserAccountSyncLogic::rewriteAccountFromiCloud(const UserAccountPtr& account) {
    auto owner = accounts();
    if (!account || !owner) {
        return;
    }
    prow::makeBackup(account->primaryKey(),
                     "UserAccountSyncLogic: Failed to create backup of "
                     "profile '" +
                         account->primaryKey() + "' before rewrite from iCloud");
    if (!account->isLast()) {
        (void)deleteAccountFromiCloud(account);
        return;
    }
    // The database is closed before the delete, which removes the folder the file lies in.
    if (auto open = owner->dataProvider()) {
        open->closeDatabase();
    }
    (void)deleteAccountFromiCloud(account);
    // The last profile is cleared whatever the delete returned. saveLastAccount then takes the
    // mark off the objects and rows, so no profile is marked as last when the reload hook runs.
    owner->setLastAccount(nullptr);
    saveLastAccount();
    if (auto reload = ProfileStoreHooks::current().reloadAccount) {
        reload();
    }
}

// The caller must pass a profile that is not null, as both callers here check. Entries are matched
// by primaryKey, so a different object for the same profile is removed as well.
void UserAccountSyncLogic::forgetCloudOnly(const UserAccountPtr& account) {
    {
        std::lock_guard lock(cloudMutex_);
        std::erase_if(arrayOnlyCloudAccount_, [&account](const UserAccountPtr& each) {
            return each && each->primaryKey() == account->primaryKey();
        });
    }
    account->setLoading(false);
}

// MARK: Observers

void UserAccountSyncLogic::runObserversOnce() {
    int32_t expected = 0;
    // Testing for 0 and setting 1 is a single atomic step, so of two callers at once only one runs
    // the observers. An observer that edits a profile comes back here, finds 1 and returns, which
    // prevents endless recursion.
    if (!waitMainThreadNow_.compare_exchange_strong(expected, 1)) {
        return;  // an observer changed a profile while the observers run
    }
    performAction();
    waitMainThreadNow_.fetch_sub(1);
}

// On the main thread the observers have run by the time this returns, unless a pass was already
// under way. From another thread the pass is only posted, so a caller there cannot count on the
// observers having seen the change.
void UserAccountSyncLogic::notifyObservers() {
    if (fnd::isMainThread()) {
        runObserversOnce();
        return;
    }
    // While a pass is running, another thread posts no further one.
    if (waitMainThreadNow_.load() != 0) {
        return;
    }
    // Posted, never waited for: the main thread may be waiting for this caller.
    auto self = std::static_pointer_cast<UserAccountSyncLogic>(weak_from_this().lock());
    // The posted block holds a shared pointer, so this object lives until the block has run. If no
    // shared pointer owns it any more, the lock gives null and nothing is posted.
    if (self) {
        fnd::DispatchQueue::main().async([self] { self->runObserversOnce(); });
    }
}

// MARK: Depersonalised copy

UserAccountPtr UserAccountSyncLogic::impersonalProfileForCurrentAccount() {
    // Works from the profile marked as last in the table. A key that is not in UUID form ends the
    // copy before a folder path is built from it.
    auto last = std::dynamic_pointer_cast<UserAccount>(getLastAccount());
    if (!last || !fnd::isUUIDString(last->primaryKey())) {
        return nullptr;
    }
    std::optional<std::filesystem::path> source =
        DatabaseProvider::accountPathByAccountPrimaryKey(last->primaryKey());
    auto& files = fnd::FileManager::defaultManager();
    bool isDirectory = false;
    if (!source || !files.fileExists(*source, &isDirectory) || !isDirectory) {
        return nullptr;
    }
    // The new object keeps the key it was created with, and that key names the target folder.
    // Apart from the name set below, nothing is carried over from the original profile object.
    auto copy = UserAccount::create();
    fnd::DateFormatter formatter;
    // The POSIX locale keeps digits and calendar the same whatever the user's settings are: 5
    // March 2024 at 14:07:09 gives Profile_20240305140709.
    formatter.setLocale(fnd::Locale("en_US_POSIX"));
    formatter.setDateFormat("yyyyMMddHHmmss");
    copy->setName("Profile_" + formatter.stringFromDate(fnd::Date::now()));
    std::optional<std::filesystem::path> target =
        DatabaseProvider::accountPathByAccountPrimaryKey(copy->primaryKey());
    if (!target || !files.createDirectory(*target, true).ok()) {
        return nullptr;
    }
    const std::filesystem::path settings = *source / kCopiedSettingsFile;
    // The settings file is optional: neither its absence nor a failed copy of it stops the work.
    if (files.fileExists(settings)) {
        (void)files.copyItem(settings, *target / kCopiedSettingsFile);
    }
    const std::filesystem::path database = *source / kCopiedDatabaseFile;
    // A source folder without a database file is not an error. A copy that fails is one, and the
    // target folder is then removed so that no partial copy stays behind.
    if (files.fileExists(database) &&
        !prow::copyDatabase(database, *target / kCopiedDatabaseFile)) {
        OV_LOG_ERROR("UserAccountSyncLogic: Can't copy the database of profile " +
                     last->primaryKey());
        std::error_code ignored;
        std::filesystem::remove_all(*target, ignored);
        return nullptr;
    }
    // Opens the copy under its own key, so the rewriting below goes to the target folder and not
    // to the source profile.
    auto provider = DatabaseProvider::initWithAccountPrimaryKey(copy->primaryKey());
    if (!provider) {
        std::error_code ignored;
        std::filesystem::remove_all(*target, ignored);
        return nullptr;
    }
    bool anonymised = true;
    // The remaining logics still run after one has failed, because the call stands on the left of
    // &&. A single failure is enough to have the whole copy discarded.
    for (const char* modelClass : prow::kDepersonalizedClasses) {
        if (auto logic = provider->getLogicForType(modelClass)) {
            anonymised = logic->depersonalizeDataChecked().ok() && anonymised;
        }
    }
    // The bank's identifiers inside import keys and the online categories' texts.
    anonymised = CopyIdentifiers::replaceIn(provider).ok() && anonymised;
    if (!anonymised) {
        // Some personal data may be left in the copy: it is not handed out.
        OV_LOG_ERROR("UserAccountSyncLogic: Can't depersonalize the copy of profile " +
                     last->primaryKey());
        // The database is closed before the folder that holds it is removed.
        provider->closeDatabase();
        std::error_code ignored;
        std::filesystem::remove_all(*target, ignored);
        return nullptr;
    }
    // Replaced texts stay in free pages until the file is rebuilt.
    if (provider->executeSQL("VACUUM") != SQLITE_DONE) {
        OV_LOG_ERROR("UserAccountSyncLogic: Can't compact the copy of profile " +
                     last->primaryKey());
    }
    provider->closeDatabase();
    // The profile returned has no row in `account` from here and is in none of the arrays. Its
    // folder stays on disk, so the caller has to remove it once the copy is no longer needed.
    return copy;
}

}  // namespace orv
