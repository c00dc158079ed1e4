#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/storage/AccountSystemInfo.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/UserAccountStore.h"
#include "platform/foundation/Date.h"

namespace orv {

// The provider of the profile list, ".accounts.sql" in the documents folder: the list of the
// user's profiles with the one opened last, and one `service` row of application-wide flags.
//
// One shared provider lives for the process. It makes the file from its template when missing,
// migrates it (AccountDatabaseUpdater), keeps the last profile, holds the provider of the open
// profile (dataProvider) and owns the update lock, a recursive lock under which whole-profile
// operations (opening, saving or deleting a profile, one sync iteration) exclude each other.
class AccountDataProvider : public BaseProvider {
public:
    static constexpr NotificationName kLastUserAccountLoadedNotification =
        notifications::kLastUserAccountLoadedNotification;
    // Registered class name of the profile model; its logic is the profile store.
    static constexpr const char* kUserAccountClassName = "UserAccount";
    static constexpr const char* kDatabaseFileName = ".accounts.sql";
    static constexpr const char* kTemplateName = "accounts";
    // The schema version the migrations end with.
    static constexpr int32_t kCurrentVersion = 23;

    // The shared provider; null before initSharedProvider or when its creation failed.
    static std::shared_ptr<AccountDataProvider> sharedProvider();
    // Creates the shared provider the first time (once, also under concurrent calls).
    static std::shared_ptr<AccountDataProvider> initSharedProvider();
    // A ready provider on the current data folder, or null when the list cannot be opened, is
    // not readable (an empty file, not a database; left untouched) or could not be migrated to
    // the last version (tried again at the next start).
    static std::shared_ptr<AccountDataProvider> create();

    ~AccountDataProvider() override;

    std::optional<std::filesystem::path> databasePath() const override;
    // True when the file was missing (a copy of the template was attempted).
    bool createEditableCopyOfDatabaseIfNeeded();
    // Opens the file for reading and writing; true when the connection is open.
    bool initializeDatabase() override;

    // Reads the `service` row into systemInfo (a missing table or row reads as version 1).
    void getSystemInfo();
    // The same; false when the list cannot be read at all (see isReadable) or its row cannot
    // be read. systemInfo then holds the defaults, which must not be taken for version 1.
    bool readSystemInfo();
    // True when the file is a database whose `account` table is there; a database this
    // provider has just made may also be empty (its template could not be copied).
    bool isReadable();
    // Writes systemInfo back with the statement that suits its version; false when the row
    // could not be written.
    bool updateSystemInfo();
    // Runs every due migration step (AccountDatabaseUpdater), then writes the `service` row.
    // False when the migration stopped before the last step.
    bool updateDatabaseVersion();

    // Sets lastAccount from the profile store and posts kLastUserAccountLoadedNotification.
    void reloadLastAccount();
    bool accountExistsByPrimaryKey(const std::string& primaryKey);
    // Moves the profile's folder from its old name (the key) to the hidden one (a point and the
    // key), after the files of its "OfxFiles" folder have moved to the documents folder. Only a
    // key of UUID shape names a folder.
    void hideAccountPKFolder(const std::string& primaryKey);
    void hideAccountFolder(const UserAccountRecordPtr& account);

    bool existTable(const std::string& tableName);
    bool existColumn(const std::string& columnName, const std::string& tableName);
    int64_t getStatisticProfileCount();

    // The forgotten-password check: true when the profile's ledger holds an income or expense of
    // `sum` (within 0.005) on the day of `date` in an account whose name contains `cash`
    // (ignoring case and blanks); the profile's password is then cleared and the profile saved.
    bool resetAccountPassword(const UserAccountRecordPtr& account,
                              const std::optional<std::string>& cash, double sum,
                              std::optional<fnd::Date> date);
    bool resetLastAccountPassword(const std::optional<std::string>& cash, double sum,
                                  std::optional<fnd::Date> date);

    // The update lock. With the wait view, a caller that must wait sees the wait view first
    // (shown synchronously on the main thread); the end hides it in any case. On the main
    // thread the wait turns the main run loop, so that the holder's work for the main thread
    // (closing the database, alerts, reloading) runs meanwhile.
    static constexpr double kUpdateLockWaitTurnSeconds = 3600;
    void beginUpdatesWithWaitView(bool waitView);
    void endUpdatesWithWaitView(bool waitView);
    std::recursive_mutex& lockUpdates() { return lockUpdates_; }
    const std::string& lockUpdatesName() const { return lockUpdatesName_; }

    // True when the list holds fewer than two profiles and the open profile's ledger is still
    // in its initial state; false without an open profile.
    bool isInitialDatabase();

    UserAccountRecordPtr lastAccount() const;
    // The shared provider's last opened profile key, or "" when the profile list is not open.
    static std::string lastOpenedProfileKey();
    void setLastAccount(UserAccountRecordPtr account);
    AccountSystemInfoPtr systemInfo() const;
    void setSystemInfo(AccountSystemInfoPtr systemInfo);
    // The profile store (null when no store is registered for kUserAccountClassName).
    std::shared_ptr<BaseLogic> accountLogic() const { return accountLogic_; }
    UserAccountStore* accountStore() const;
    std::shared_ptr<BaseProvider> dataProvider() const;
    void setDataProvider(std::shared_ptr<BaseProvider> provider);
    bool testMode() const { return testMode_; }
    void setTestMode(bool testMode) { testMode_ = testMode; }
    bool archiveForBluetoothSync() const { return archiveForBluetoothSync_; }
    void setArchiveForBluetoothSync(bool value) { archiveForBluetoothSync_ = value; }

    // True when the list file was made by this provider (so no older files can be its own).
    bool createdDatabase() const { return createdDatabase_; }

    // The application shell's reloadAccount, asked for after the password check made another
    // profile the last one.
    static void setReloadAccountHandler(std::function<void()> handler);

    std::string className() const override { return "AccountDataProvider"; }

private:
    AccountDataProvider();
    bool init();

    mutable std::mutex fieldsMutex_;
    UserAccountRecordPtr lastAccount_;
    AccountSystemInfoPtr systemInfo_;
    std::shared_ptr<BaseProvider> dataProvider_;
    std::shared_ptr<BaseLogic> accountLogic_;
    std::recursive_mutex lockUpdates_;
    std::string lockUpdatesName_;
    bool testMode_ = false;
    bool archiveForBluetoothSync_ = false;
    bool createdDatabase_ = false;
};

}  // namespace orv
