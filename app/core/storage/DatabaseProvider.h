#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/SystemInfo.h"
#include "app/core/storage/UserAccountStore.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/TimeZone.h"

namespace orv {

// The provider of one open profile: a BaseProvider on the profile's "database.sql" in its hidden
// folder (a point and the profile's key) in the documents folder. Every logic object of the
// ledger works through it.
//
// Opening creates what is missing (the folder, the settings store, the database from its
// template), migrates the database (DatabaseUpdater), refuses one written by a newer edition and
// fills a new one with its reference lists. While open it repairs a corrupt database after a
// silent backup, reopens after a backup replaced the file or the key changed, keeps the
// profile's custom icons and runs the maintenance that follows the opening and every return to
// the foreground.
//
// Opening, closing, reopening and the repair run on the main thread; the maintenance runs on the
// provider's load queue. Only a key of UUID shape names a folder: any other key opens nothing.
class DatabaseProvider : public BaseProvider,
                         public ProfileInitialState,
                         public CurrencyLogicDelegate {
public:
    static constexpr const char* kDatabaseFileName = "database.sql";
    static constexpr const char* kTemplateName = "database";
    static constexpr const char* kSettingsFileName = "SettingsData.plist";
    static constexpr NotificationName kDidLoadDataProviderNotification =
        notifications::kDidLoadDataProviderNotification;
    static constexpr NotificationName kRestoreBackupNotification =
        notifications::kRestoreBackupNotification;

    // An open provider, or null when the database cannot be opened or is refused.
    static std::shared_ptr<DatabaseProvider> initWithAccountPrimaryKey(
        const std::string& accountPrimaryKey,
        std::weak_ptr<DatabaseUserInterface> alertModelUIDelegate = {});
    // Makes the profile's folder and database (createDatabaseIfNeedAndUpdate) without the rest of
    // the opening; answers the provider whatever the outcome.
    static std::shared_ptr<DatabaseProvider> initWithAccountPrimaryKeyForCreateDatabase(
        const std::string& accountPrimaryKey,
        std::weak_ptr<DatabaseUserInterface> alertModelUIDelegate = {});

    // Registers the storage layer's answers about the open profile: the repair of its database
    // after a corruption report (OpenProfileServices) and its test time zone. The application
    // entry calls it once at start-up.
    static void registerOpenProfileServices();

    DatabaseProvider();
    ~DatabaseProvider() override;

    // MARK: Opening and closing

    // True when the database is open, migrated and accepted.
    bool createDatabaseIfNeedAndUpdate();
    // True when the database file did not exist before the call (a copy of the template was
    // attempted). The copy is made whole or not at all.
    bool createEditableCopyOfDatabaseIfNeeded();
    void closeDatabase() override;
    // Opens the file now in place for accountPrimaryKey() again; false when it cannot be opened
    // or is refused.
    bool reopenDatabase();
    // Starts the repair of a corrupt database: closes it and shows the wait view; the rebuild
    // runs on a later turn of the main queue (endRepairDatabase). Ignored while a repair runs or
    // when the database is not open.
    void repearedDatabase();
    void endRepairDatabase();
    // Writes systemInfo() into the `service` row.
    bool updateSystemInfo();
    // Runs the full integrity test of the open file on the load queue (the opening ran only
    // the quick one) and starts the repair on the main queue when it fails. The shell asks for
    // it once the first screen of the profile shows: on a large file it takes a while, and the
    // profile's statements wait for it meanwhile. Not run for the reopening a repair makes.
    void checkDatabaseIntegrity();

    // MARK: Paths

    static std::string databaseFileName() { return kDatabaseFileName; }
    // The profile's folder (not created); none for a key that is not of UUID shape.
    static std::optional<std::filesystem::path> accountPathByAccountPrimaryKey(
        const std::string& accountPrimaryKey);
    // The profile's folder, created when missing; none for an unsafe key.
    std::optional<std::filesystem::path> accountPath() const;
    std::optional<std::filesystem::path> databasePath() const override;
    std::optional<std::filesystem::path> localArchivePath() const;
    std::optional<std::filesystem::path> getObjectsDataPath() const;
    static std::optional<std::filesystem::path> getObjectsDataPathByAccountPrimaryKey(
        const std::string& accountPrimaryKey);
    static std::filesystem::path mainOfxPreferensePath();
    static std::filesystem::path csvPreferencePath();
    // The custom icon folder, created when missing.
    std::optional<std::filesystem::path> getGuideImagesPath() const;
    // The file name joined to the icon folder; none for a name that is not one plain component.
    std::optional<std::filesystem::path> getFullGuideImagePath(const std::string& fileName) const;

    // MARK: Custom icons (PNG data)

    // The icon keys, sorted; cleans the file names first.
    std::vector<std::string> getGuideImageNameArray();
    void clearGuideImageFileNames();
    // Stores the image under a new key and answers the key; none when the file could not be
    // written (nothing is stored then, so no one is handed a key without a picture).
    std::optional<std::string> addGuideImage(const fnd::Data& image);
    // The failure of the write, of a name that is not a plain file name, or of a profile
    // without the icon store.
    fnd::Status addGuideImage(const fnd::Data& image, const std::string& imageName);
    // Only for a key of 11 or more characters whose file the open profile lacks.
    void addGuideImageIfNotExists(const std::optional<fnd::Data>& image,
                                  const std::string& imageName);
    void deleteGuideImage(const std::string& imageName);
    std::optional<fnd::Data> getImageByName(const std::string& name);
    // `isStandard` becomes true for one of the application's own images.
    std::optional<fnd::Data> getImageByName(const std::string& name, bool* isStandard);
    // The application's own PNG image resource of that name (at the top of the bundle, else in
    // its Assets folder); none for a name that is not one plain file-name component.
    static std::optional<fnd::Data> applicationImageNamed(const std::string& name);
    bool checkGuideImageForUse(const std::string&) { return false; }
    void addedAttachmentImage(const fnd::Data&, const std::string&) {}

    // MARK: Version name

    std::optional<std::string> getVersionName();
    void updateVersionName(const std::string& versionName);
    // True when the application version changed since the profile last opened.
    bool checkVersion();
    // The application's short version string.
    static std::string applicationVersion();

    // MARK: Maintenance and state

    void updateDataAfterBackgroundOrStartApplication();
    // Queues the maintenance on the load queue and returns.
    void updateDataAfterBackground();
    void startiCloud();
    // Main thread: starts an exchange-rate update when automatic updates are on and none runs.
    void updateCurrency();
    void currencyRatesUpdateDidDidFinish() override;
    void currencyRatesUpdateDidFailWithError(const std::string& description) override;
    // Off the main thread, waits until the journal has written what it must send.
    void waitSyncIfNeed();
    bool isInitialDatabase() override;
    void translateDataFromEnToLanguage(const std::string& languageCode);

    // MARK: Statistics texts

    static std::string transactionFlurryString(int64_t count);
    static std::string balanceFlurryString(int64_t count);
    static std::string plannedTransactionFlurryString(int64_t count);
    void sendFlurryStatisticsDataIfNeed() {}

    // MARK: Fields

    std::string accountPrimaryKey() const;
    void setAccountPrimaryKey(const std::string& key);
    SystemInfoPtr systemInfo() const;
    void setSystemInfo(SystemInfoPtr systemInfo);
    CurrencyRecordPtr defaultCurrency() const;
    void setDefaultCurrency(CurrencyRecordPtr currency);
    // The profile's formatters, made with the provider (null when no maker is registered).
    const std::shared_ptr<ProfileFormatters>& formatters() const { return formatters_; }
    ClassTypeRecordPtr defaultClassType() const;
    void setDefaultClassType(ClassTypeRecordPtr classType);
    std::shared_ptr<ProfileSettingsStore> settingsHandler() const;
    int32_t repeatTransactionsCount() const { return repeatTransactionsCount_.load(); }
    void setRepeatTransactionsCount(int32_t count) { repeatTransactionsCount_.store(count); }
    std::shared_ptr<GlobalExecutionManaging> globalExecutionManager() const;
    void setGlobalExecutionManager(std::shared_ptr<GlobalExecutionManaging> manager);
    std::weak_ptr<DatabaseUserInterface> alertModelUIDelegate() const;
    void setAlertModelUIDelegate(std::weak_ptr<DatabaseUserInterface> delegate);
    bool startRepearedDatabase() const { return startRepearedDatabase_.load(); }
    bool testMode() const { return testMode_.load(); }
    void setTestMode(bool testMode) { testMode_.store(testMode); }
    std::optional<fnd::Locale> testModeLocale() const;
    void setTestModeLocale(std::optional<fnd::Locale> locale);
    std::optional<fnd::TimeZone> testModeTimeZone() const;
    void setTestModeTimeZone(std::optional<fnd::TimeZone> timeZone);
    bool dontClose() const { return dontClose_.load(); }
    void setDontClose(bool dontClose) { dontClose_.store(dontClose); }

    std::string className() const override { return "DatabaseProvider"; }

private:
    std::shared_ptr<DatabaseProvider> self();
    // Steps 6 to 8 of the opening: migrate and accept. False (after the alert) when refused.
    bool migrateAndAccept();
    void presentAlert(const std::string& key);
    // Backs up the profile silently; a failure is logged with `when` and the work goes on.
    void createSilentBackup(const std::string& when);
    // The maintenance block of updateDataAfterBackground.
    void runMaintenance();
    // The fix-up counter's one-time repairs, each written at once; the clearing of the accounts
    // without reconciliation commits in one transaction with the counter that marks it done.
    void runDataFixUps();
    // The profile list's `lastAccount` set to none, recorded by the profile store.
    static void forgetLastAccount();

    const std::shared_ptr<ProfileFormatters> formatters_;
    mutable std::mutex fieldsMutex_;
    std::string accountPrimaryKey_;
    SystemInfoPtr systemInfo_;
    CurrencyRecordPtr defaultCurrency_;
    ClassTypeRecordPtr defaultClassType_;
    std::shared_ptr<ProfileSettingsStore> settingsHandler_;
    std::shared_ptr<GlobalExecutionManaging> globalExecutionManager_;
    std::weak_ptr<DatabaseUserInterface> alertModelUIDelegate_;
    std::optional<fnd::Locale> testModeLocale_;
    std::optional<fnd::TimeZone> testModeTimeZone_;

    std::atomic<int32_t> repeatTransactionsCount_{0};
    std::atomic<bool> startRepearedDatabase_{false};
    std::atomic<bool> testMode_{false};
    std::atomic<bool> dontClose_{false};
};

}  // namespace orv
