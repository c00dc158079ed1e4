/*
 * Opens, migrates, repairs and maintains the database of one profile, whose files lie in a hidden
 * folder named after the profile's key. An opening runs in a fixed order: settings handler,
 * template copy if the file is missing, backup after an application update, connection, migration,
 * first records. A reopening goes through the same migration step and then makes the logic objects
 * reload. Work on the records themselves goes to the services in ProfileDatabaseHooks, which are
 * tested for presence before use. Maintenance and the integrity test run on the load queue, while
 * a repair and the exchange-rate update are posted to the main queue. The fields these threads
 * share are read and replaced under fieldsMutex_.
 */
#include "app/core/storage/DatabaseProvider.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <system_error>
#include <type_traits>
#include <utility>

#include <sqlite3.h>
#include <unicode/ucurr.h>
#include <unicode/utypes.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/dates/OVTimeZone.h"
#include "app/core/foundation/dates/TestModeTimeZoneProvider.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseBackupServices.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/OpenProfileServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace fs = std::filesystem;

namespace {

constexpr const char* kObjectsDataFolder = "ObjectsData";
constexpr const char* kGuideImagesFolder = "CustomGuideImages";
constexpr const char* kJournalModelClass = "Sync";

// The currency of a locale by its region, or the empty text.
std::string currencyCodeOfLocale(std::string identifier) {
    // ICU writes locale identifiers with underscores, so zh-Hant-HK is looked up as zh_Hant_HK.
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    UChar buffer[8] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucurr_forLocale(identifier.c_str(), buffer, 8, &status);
    // A length from 1 to 7 is accepted, which keeps the loop below inside the eight-unit buffer. A
    // locale for which ICU knows no currency ends here and yields the empty text.
    if (U_FAILURE(status) || length <= 0 || length >= 8) {
        return {};
    }
    std::string code;
    for (int32_t i = 0; i < length; ++i) {
        // Currency codes are plain ASCII letters, so narrowing the UTF-16 units loses nothing.
        code.push_back(static_cast<char>(buffer[i]));
    }
    return code;
}

// Meant for counts of 11 and more: the callers deal with smaller ones first, and a 5 passed here
// would come back as "11-20". The first bucket whose upper bound is not below the count wins, so
// 35 passes 20 and 30 and gives "31-40", while 1001 passes them all and gives ">1000".
std::string bucketAbove10(int64_t count) {
    struct Bucket {
        int64_t upTo;
        const char* text;
    };
    // The bounds must stay in ascending order, because the loop stops at the first one that fits.
    static constexpr Bucket buckets[] = {
        {20, "11-20"},    {30, "21-30"},    {40, "31-40"},    {70, "41-70"},    {100, "71-100"},
        {200, "101-200"}, {300, "201-300"}, {400, "301-400"}, {500, "401-500"}, {1000, "501-1000"},
    };
    for (const Bucket& bucket : buckets) {
        if (count <= bucket.upTo) {
            return bucket.text;
        }
    }
    return ">1000";
}

// Raised on the global operation queue for the duration of the maintenance, also when a hook
// throws.
class ExecutionLock {
public:
    // A null manager is allowed and makes both the lock and the unlock do nothing.
    explicit ExecutionLock(std::shared_ptr<GlobalExecutionManaging> manager)
        : manager_(std::move(manager)) {
        if (manager_) {
            manager_->lockExecution();
        }
    }
    ~ExecutionLock() {
        if (manager_) {
            manager_->unlockExecution();
        }
    }
    // A copy would unlock a second time from its own destructor, so copying is ruled out.
    ExecutionLock(const ExecutionLock&) = delete;
    ExecutionLock& operator=(const ExecutionLock&) = delete;

private:
    // Held as a shared pointer, so the unlock reaches the manager that was locked even if the
    // provider is given another one in between.
    std::shared_ptr<GlobalExecutionManaging> manager_;
};

// Looks the provider up afresh on each call. The result is null when there is no list, when no
// profile is open, or when the open provider is not a DatabaseProvider.
std::shared_ptr<DatabaseProvider> openDatabaseProvider() {
    auto list = AccountDataProvider::sharedProvider();
    return list ? std::dynamic_pointer_cast<DatabaseProvider>(list->dataProvider()) : nullptr;
}

// The profile list forgets its last profile and saves that, so the next launch opens none.
void forgetListLastAccount() {
    auto list = AccountDataProvider::sharedProvider();
    if (!list) {
        return;
    }
    list->setLastAccount(nullptr);
    if (UserAccountStore* store = list->accountStore()) {
        store->saveLastAccount();
    }
}

// The provider's fields are read and written under one lock; readers get a copy.
template <typename T>
T lockedCopy(std::mutex& mutex, const T& field) {
    // For a shared pointer the copy protects the pointer alone: the object behind it is shared
    // with the other holders and is not covered by this lock.
    std::lock_guard<std::mutex> guard(mutex);
    return field;
}

// The value's type is kept out of template deduction, so T comes from the field alone and the
// argument may be anything that converts to it.
template <typename T>
void lockedAssign(std::mutex& mutex, T& field, std::type_identity_t<T> value) {
    std::lock_guard<std::mutex> guard(mutex);
    // The old value is released while the lock is held. The mutex is not recursive, so a
    // destructor that runs here must not come back to a getter or setter of the same provider.
    field = std::move(value);
}

// Holds no provider of its own. Each answer asks the profile list again, so one registered object
// stays valid while profiles are opened, switched and closed.
class OpenProfileAnswers : public OpenProfileServices, public TestModeTimeZoneProvider {
public:
    std::shared_ptr<BaseProvider> openProfileProvider() override {
        auto list = AccountDataProvider::sharedProvider();
        return list ? list->dataProvider() : nullptr;
    }
    void repairOpenProfileDatabase() override {
        if (auto provider = openDatabaseProvider()) {
            provider->repearedDatabase();
        }
    }
    void forgetLastProfile() override { forgetListLastAccount(); }
    // Without a list, outside test mode or with no open database the answer is empty, even if the
    // provider still carries a test time zone.
    std::optional<fnd::TimeZone> testModeTimeZone() const override {
        auto list = AccountDataProvider::sharedProvider();
        if (!list || !list->testMode()) {
            return std::nullopt;
        }
        auto provider = openDatabaseProvider();
        return provider ? provider->testModeTimeZone() : std::nullopt;
    }
};

}  // namespace

// MARK: - Creation

DatabaseProvider::DatabaseProvider()
    : formatters_([] {
          // The maker is copied out of the hooks and tested before the call, because it may be
          // unset; formatters_ is then null.
          const auto make = ProfileDatabaseHooks::current().makeFormatters;
          return make ? make() : nullptr;
      }()) {}
DatabaseProvider::~DatabaseProvider() = default;

std::shared_ptr<DatabaseProvider> DatabaseProvider::self() {
    return std::static_pointer_cast<DatabaseProvider>(sharedProvider());
}

std::shared_ptr<DatabaseProvider> DatabaseProvider::initWithAccountPrimaryKey(
    const std::string& accountPrimaryKey,
    std::weak_ptr<DatabaseUserInterface> alertModelUIDelegate) {
    // Returns null when the opening is refused, so a caller that gets a provider has one whose
    // database was opened and migrated.
    auto provider = std::make_shared<DatabaseProvider>();
    // The key must be set before the opening, since the folder and file paths are derived from it.
    // The delegate must be set before it too, because a refusal during the migration shows its
    // alert through that delegate.
    provider->setAccountPrimaryKey(accountPrimaryKey);
    provider->setAlertModelUIDelegate(std::move(alertModelUIDelegate));
    OV_LOG_DEBUG("DatabaseProvider: documents folder " + documentsPath().string());
    if (!provider->createDatabaseIfNeedAndUpdate()) {
        return nullptr;
    }
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    if (hooks.referenceLists) {
        hooks.referenceLists->getDefaultClassType(*provider);
    }
    // The journal's logic is made a moment after the opening, off the opening's own path.
    std::weak_ptr<DatabaseProvider> weak = provider;
    // The weak pointer lets a provider that is released within this second go away; the block then
    // does nothing.
    fnd::DispatchQueue::main().asyncAfter(1.0, [weak] {
        if (auto strong = weak.lock()) {
            strong->getLogicForType(kJournalModelClass);
        }
    });
    provider->setDontClose(false);
    if (auto settings = provider->settingsHandler()) {
        provider->setRepeatTransactionsCount(settings->repeatTransactionsCount());
    }
    return provider;
}

// Unlike initWithAccountPrimaryKey, this gives back a provider whatever the opening returned, and
// it leaves out the class types, the journal's logic and the repeat count. The caller cannot tell
// from the result whether the database is open.
std::shared_ptr<DatabaseProvider> DatabaseProvider::initWithAccountPrimaryKeyForCreateDatabase(
    const std::string& accountPrimaryKey,
    std::weak_ptr<DatabaseUserInterface> alertModelUIDelegate) {
    auto provider = std::make_shared<DatabaseProvider>();
    provider->setAccountPrimaryKey(accountPrimaryKey);
    provider->setAlertModelUIDelegate(std::move(alertModelUIDelegate));
    provider->createDatabaseIfNeedAndUpdate();
    return provider;
}

void DatabaseProvider::registerOpenProfileServices() {
    // The same object is registered in both places, so the time zone and the open profile are
    // answered from one source.
    auto answers = std::make_shared<OpenProfileAnswers>();
    OpenProfileServices::setShared(answers);
    OVTimeZone::setTestModeTimeZoneProvider(answers);
}

// MARK: - Opening

bool DatabaseProvider::createDatabaseIfNeedAndUpdate() {
    // Asking for the path also creates the profile folder, which the settings file and the
    // template copy below need.
    const std::optional<fs::path> folder = accountPath();
    if (!folder) {
        OV_LOG_ERROR("DatabaseProvider: The profile key '" + accountPrimaryKey() +
                     "' does not name a profile folder");
        return false;
    }
    const fs::path settingsPath = *folder / kSettingsFileName;
    OVFilesUtils::fixProtectionAndPermissionAtPath(settingsPath);
    OVFilesUtils::fixProtectionAndPermissionAtPath(*folder / kDatabaseFileName);

    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    {
        // The handler is made before the lock is taken: a hook that read one of this provider's
        // fields would otherwise wait for a mutex its own thread holds.
        auto settings =
            hooks.makeSettingsHandler ? hooks.makeSettingsHandler(settingsPath) : nullptr;
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        settingsHandler_ = std::move(settings);
    }
    auto settings = settingsHandler();

    // From here on, created separates a first run, which gets its records filled in below, from an
    // existing ledger, which gets the permission check and perhaps a backup.
    const bool created = createEditableCopyOfDatabaseIfNeeded();
    if (!created) {
        if (settings) {
            // An existing ledger needs no first-run guide.
            settings->setFirstRunGuideNeedShow(false);
        }
        if (hooks.shell) {
            hooks.shell->checkPermissions();
        }
        const std::string version = applicationVersion();
        // The backup has to come before the connection is opened and the migration changes the
        // file, so that it holds the state the previous application version left. The new version
        // is noted whatever the backup's outcome, so one update leads to one attempt.
        if (settings && settings->lastVersionNumber() != version) {
            createSilentBackup("after application update");
            settings->setLastVersionNumber(version);
        }
    }

    // A false result ends the opening before the migration, which needs the connection made here.
    if (!initializeDatabase()) {
        return false;
    }
    if (!migrateAndAccept()) {
        return false;
    }

    if (settings) {
        // The application-wide preference wins over the value in the profile's settings, which are
        // written just when the two differ.
        const bool autoUpdate = OVUserDefaults::standardUserDefaults().boolForKey(
            OVUserDefaults::kAutoUpdateCurrencyKey);
        if (autoUpdate != settings->autoUpdateCurrency()) {
            settings->setAutoUpdateCurrency(autoUpdate);
        }
    }
    if (created) {
        // The order matters: categories refer to types, accounts to the default currency.
        if (hooks.transactions) {
            hooks.transactions->fillNewTransactionTypes(*this);
        }
        if (hooks.referenceLists) {
            hooks.referenceLists->fillNewClassTypes(*this);
        }
        if (hooks.categories) {
            hooks.categories->fillNewDatabase(*this);
        }
        if (hooks.referenceLists) {
            hooks.referenceLists->fillNewCurrencies(*this);
            // Set before fillNewBalances runs, so that the provider already knows its default
            // currency when the first accounts are made.
            setDefaultCurrency(hooks.referenceLists->getDefaultCurrency(*this));
            hooks.referenceLists->fillNewBalances(*this);
        }
    }
    // Runs after the migration, because it reads and writes the `service` table of the opened
    // database.
    checkVersion();
    // An existing ledger skipped the filling above, so its default currency is normally loaded
    // here. For a new one this is a second attempt if none was found.
    if (!defaultCurrency() && hooks.referenceLists) {
        setDefaultCurrency(hooks.referenceLists->getDefaultCurrency(*this));
    }
    return true;
}

// Shared by the first opening and by reopenDatabase. It returns true when the file may be used.
// Apart from a missing path, each refusal closes the connection through the base class and shows
// its own alert, so callers simply pass the false on.
bool DatabaseProvider::migrateAndAccept() {
    const std::optional<fs::path> folder = accountPath();
    const std::optional<fs::path> database = databasePath();
    if (!folder || !database) {
        return false;
    }
    DatabaseUpdater updater(connection(), *folder);
    updater.setDatabasePath(*database);
    updater.setSettingsHandler(settingsHandler());
    SystemInfoPtr info = updater.checkDatabaseVersion();
    // Stored before the result is judged, so a null result also replaces the record that belonged
    // to a formerly opened file.
    setSystemInfo(info);
    if (updater.failure() == DatabaseUpdater::Failure::Damaged) {
        // Refused as a file that cannot be read is, and left as it is for a later repair.
        BaseProvider::closeDatabase();
        forgetLastAccount();
        presentAlert("CantRepearedDatabaseMessage");
        return false;
    }
    if (!info) {
        // Nothing of a database that could not be migrated stays open for the logic objects.
        BaseProvider::closeDatabase();
        presentAlert("ErrorWorkDatabaseMessage");
        return false;
    }
    if (info->versionNumber() > updater.currentVersion() + 1) {
        // One version ahead is still accepted: with a current version of 40, a file at 41 passes
        // the test above and a file at 42 is refused here.
        OV_LOG_WARN("DatabaseProvider: The profile database is at version " +
                    std::to_string(info->versionNumber()) + ", written by a newer edition");
        BaseProvider::closeDatabase();
        forgetLastAccount();
        presentAlert("NewDatabaseVersionMessage");
        return false;
    }
    return true;
}

// True means that the file was missing, not that the copy succeeded: a failed copy is logged and
// still returns true. False means that the file already exists or that the key gives no path.
bool DatabaseProvider::createEditableCopyOfDatabaseIfNeeded() {
    const std::optional<fs::path> path = databasePath();
    if (!path) {
        return false;
    }
    std::error_code ec;
    if (fs::exists(*path, ec)) {
        return false;
    }
    fnd::Status status = DatabaseTemplate::createDatabaseFromResource(kTemplateName, *path);
    if (!status.ok()) {
        OV_LOG_ERROR("DatabaseProvider: The profile database cannot be made from its template: " +
                     status.error().localizedDescription());
    } else {
        OVFilesUtils::fixProtectionAndPermissionAtPath(*path);
    }
    return true;
}

// The provider's own delegate comes first and the shared interface stands in when that delegate is
// gone. With neither, the message is dropped without an error.
void DatabaseProvider::presentAlert(const std::string& key) {
    std::shared_ptr<DatabaseUserInterface> presenter = alertModelUIDelegate().lock();
    if (!presenter) {
        presenter = DatabaseUserInterface::shared();
    }
    if (presenter) {
        presenter->presentInfoAlert(localized(key), std::nullopt);
    }
}

// A failure, which includes having no backup service, is logged and not reported to the caller, so
// an update or a repair goes on without the backup. The text in when only completes the log line.
void DatabaseProvider::createSilentBackup(const std::string& when) {
    const std::string key = accountPrimaryKey();
    auto backups = ProfileDatabaseHooks::current().backups;
    if (backups && backups->createBackupSilentMode(key)) {
        return;
    }
    OV_LOG_WARN("DatabaseProvider: Failed to create backup of profile '" + key + "' " + when);
}

void DatabaseProvider::forgetLastAccount() {
    forgetListLastAccount();
}

// MARK: - Closing, reopening, repair

void DatabaseProvider::closeDatabase() {
    // The logic objects, the indexing and the deletion of finished plans are told to stop before
    // the base class closes the connection, because their work depends on it. The logic objects
    // stay stopped until reopenDatabase resumes them.
    for (const auto& [name, logic] : logicDictionary()) {
        if (logic) {
            logic->stopAllOperations();
        }
    }
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    if (hooks.indexing) {
        hooks.indexing->cancelAllOperations();
    }
    if (auto manager = globalExecutionManager()) {
        // Cancels one class of operation and leaves the manager's other work alone.
        manager->cancelOperationsWithClass(
            ProfileTransactionServices::kDeleteFinishedPlanOperationClass);
    }
    BaseProvider::closeDatabase();
}

// Also used after a repair, when the profile key may have changed, so the paths and the settings
// are derived anew. When it returns false the logic objects remain stopped with their old arrays,
// because they are cleared and resumed only after the migration has been accepted.
bool DatabaseProvider::reopenDatabase() {
    closeDatabase();
    if (!initializeDatabase()) {
        return false;
    }
    const std::optional<fs::path> folder = accountPath();
    if (!folder) {
        return false;
    }
    {
        const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
        // Made again because the folder may belong to another profile than before; the old handler
        // would go on writing to the former settings file.
        auto settings = hooks.makeSettingsHandler
                            ? hooks.makeSettingsHandler(*folder / kSettingsFileName)
                            : nullptr;
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        settingsHandler_ = std::move(settings);
    }
    if (!migrateAndAccept()) {
        return false;
    }
    clearAllObjects();
    // Both loops below work on this one copy, so the objects cleared first are the same ones that
    // are told to reload.
    const auto logics = logicDictionary();
    // Clearing is finished for all of them before the first perform, so an observer that reloads
    // from one logic object and asks another does not meet arrays read from the old file.
    for (const auto& [name, logic] : logics) {
        if (logic) {
            logic->clearArrays();
            // Closing stopped their queues; the new file's figures are counted on them.
            logic->resumeOperations();
        }
    }
    // Every observer reloads from the new file.
    for (const auto& [name, logic] : logics) {
        if (logic) {
            logic->perform();
        }
    }
    return true;
}

void DatabaseProvider::repearedDatabase() {
    // With no open connection there is nothing to start from. The closing below also makes this
    // test turn away further reports until the file is open again.
    auto connection = this->connection();
    if (!connection || !connection->isOpen()) {
        return;
    }
    // Setting the flag and reading its old value are one atomic step, so of two threads that
    // report damage together just one starts the repair. endRepairDatabase clears the flag.
    if (startRepearedDatabase_.exchange(true)) {
        return;
    }
    // The file must be closed before it is rebuilt, and closing also stops the operations that use
    // it.
    closeDatabase();
    if (auto userInterface = DatabaseUserInterface::shared()) {
        // Hiding is switched off before the view is shown, and endRepairDatabase switches it on
        // again before it hides the view.
        userInterface->disableHideWaitView();
        userInterface->showWaitViewWithType(DatabaseUserInterface::kWaitViewRepairingDatabase);
    }
    // The rebuild runs on a later turn of the main queue, so the wait view can appear first;
    // a report from another thread reaches the main thread the same way.
    std::weak_ptr<DatabaseProvider> weak = self();
    fnd::DispatchQueue::main().async([weak] {
        if (auto provider = weak.lock()) {
            provider->endRepairDatabase();
        }
    });
}

// The second half of repearedDatabase, run on the main queue with the connection closed. Whether
// or not the rebuild works, it ends by restoring a profile, taking the wait view down and clearing
// the repair flag.
void DatabaseProvider::endRepairDatabase() {
    // Taken before the rebuild touches the file, so the damaged state is still there to go back
    // to.
    createSilentBackup("before repair database");
    const std::optional<fs::path> path = databasePath();
    auto backup = DatabaseBackupServices::shared();
    // A key that gives no path or a missing backup service counts as a failed repair.
    const bool repaired = path && backup && backup->repairDatabase(*path);
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    if (!repaired) {
        presentAlert("CantRepearedDatabaseMessage");
        if (auto list = AccountDataProvider::sharedProvider()) {
            // The damaged profile is dropped first and the list then reloads its last profile, so
            // the reopening below works with whatever that reload finds.
            list->setLastAccount(nullptr);
            list->reloadLastAccount();
        }
    }
    if (hooks.shell) {
        hooks.shell->restoreBackup();
    } else {
        // Without the shell this provider reopens the profile list's last profile itself.
        auto list = AccountDataProvider::sharedProvider();
        UserAccountRecordPtr last = list ? list->lastAccount() : nullptr;
        if (last) {
            // The key must be changed before reopenDatabase, which derives the folder, the file
            // and the settings from it.
            setAccountPrimaryKey(last->primaryKey());
        }
        if (!accountPrimaryKey().empty()) {
            reopenDatabase();
        }
    }
    if (auto userInterface = DatabaseUserInterface::shared()) {
        // The reverse order would not do: hiding was disabled when the repair began and has to be
        // allowed before the view can go.
        userInterface->enableHideWaitView();
        userInterface->hideWaitView();
    }
    // Cleared last, so that integrity tests requested while the profile reopens are turned away by
    // checkDatabaseIntegrity.
    startRepearedDatabase_.store(false);
}

void DatabaseProvider::checkDatabaseIntegrity() {
    // The file a repair just rebuilt is not tested again: a file it could not mend would be
    // sent back to it for as long as the profile stays open.
    if (startRepearedDatabase()) {
        return;
    }
    std::weak_ptr<DatabaseProvider> weak = self();
    // The test reads through the whole database, which can take long on a large ledger, so it runs
    // on the load queue.
    q_loadData()->async([weak] {
        auto provider = weak.lock();
        // This exact connection is remembered, so that the verdict can later be matched to the
        // file it was reached on.
        const SQLiteConnectionPtr tested = provider ? provider->connection() : nullptr;
        if (!tested || !tested->isOpen()) {
            return;
        }
        std::optional<std::string> firstRow;
        // SQLite answers with a single row "ok" for a sound file and with descriptions of the
        // problems otherwise, so the first row is enough to decide.
        StatementPtr statement = provider->prepareStatement("PRAGMA integrity_check");
        const StatementPtr keep = statement;
        if (statement && provider->sqlite3_step(statement) == SQLITE_ROW) {
            firstRow = statementColumnString(keep, 0);
        }
        // Runs whether or not a row came, because an unfinished statement would stand in the way
        // of closing the connection.
        provider->sqlite_finalize(keep);
        // No row: the file was closed meanwhile, or SQLite found it corrupt and the statement
        // layer has asked for the repair itself.
        if (!firstRow) {
            return;
        }
        std::string verdict = *firstRow;
        std::transform(verdict.begin(), verdict.end(), verdict.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (verdict == "ok") {
            return;
        }
        OV_LOG_ERROR("DatabaseProvider: The profile database failed the integrity test: " +
                     firstRow->substr(0, 200));
        // Capturing tested keeps the old connection object alive until the comparison. Its address
        // therefore cannot be reused by a new connection, and equal pointers do mean the same
        // connection.
        fnd::DispatchQueue::main().async([weak, tested] {
            // Only the file that was tested, not one a restore or a switch put in its place.
            if (auto open = weak.lock(); open && open->connection() == tested) {
                open->repearedDatabase();
            }
        });
    });
}

// Writes the record held in memory through the provider's current connection, so a call inside an
// open transaction, as in runDataFixUps, is committed or rolled back with it. It returns false
// when no record was loaded or the key gives no folder.
bool DatabaseProvider::updateSystemInfo() {
    SystemInfoPtr info = systemInfo();
    const std::optional<fs::path> folder = accountPath();
    if (!info || !folder) {
        return false;
    }
    DatabaseUpdater updater(connection(), *folder);
    if (auto database = databasePath()) {
        updater.setDatabasePath(*database);
    }
    return updater.updateSystemInfo(*info);
}

// MARK: - Paths

std::optional<fs::path> DatabaseProvider::accountPathByAccountPrimaryKey(
    const std::string& accountPrimaryKey) {
    // The key becomes part of a path, so whatever is not a UUID is refused; a text such as "../x"
    // gives no path at all.
    if (!fnd::isUUIDString(accountPrimaryKey)) {
        return std::nullopt;
    }
    // The leading dot hides the folder in ordinary listings. This method only builds the path and
    // creates nothing.
    return documentsPath() / ("." + accountPrimaryKey);
}

// Also creates the folder when it is missing, so even a query for a path can touch the disk. An
// error in doing so is not reported here: the path is returned all the same and the first use of
// it fails.
std::optional<fs::path> DatabaseProvider::accountPath() const {
    std::optional<fs::path> path = accountPathByAccountPrimaryKey(accountPrimaryKey());
    if (path) {
        std::error_code ec;
        fs::create_directories(*path, ec);
    }
    return path;
}

std::optional<fs::path> DatabaseProvider::databasePath() const {
    std::optional<fs::path> folder = accountPath();
    return folder ? std::optional<fs::path>(*folder / kDatabaseFileName) : std::nullopt;
}

std::optional<fs::path> DatabaseProvider::localArchivePath() const {
    std::optional<fs::path> folder = accountPath();
    return folder ? std::optional<fs::path>(*folder / ".localArchivePath") : std::nullopt;
}

std::optional<fs::path> DatabaseProvider::getObjectsDataPath() const {
    return getObjectsDataPathByAccountPrimaryKey(accountPrimaryKey());
}

// Goes through the static path builder and not through accountPath, so asking for another
// profile's folder does not create it.
std::optional<fs::path> DatabaseProvider::getObjectsDataPathByAccountPrimaryKey(
    const std::string& accountPrimaryKey) {
    std::optional<fs::path> folder = accountPathByAccountPrimaryKey(accountPrimaryKey);
    return folder ? std::optional<fs::path>(*folder / kObjectsDataFolder) : std::nullopt;
}

// Depends on no profile key, so this file and the CSV one below are common to all profiles and lie
// beside their folders.
fs::path DatabaseProvider::mainOfxPreferensePath() {
    return documentsPath() / ".dictionaryOfHashOfxFiles.plist";
}

fs::path DatabaseProvider::csvPreferencePath() {
    return documentsPath() / ".dictionaryOfHashCsvFiles.plist";
}

std::optional<fs::path> DatabaseProvider::getGuideImagesPath() const {
    std::optional<fs::path> folder = accountPath();
    if (!folder) {
        return std::nullopt;
    }
    fs::path path = *folder / kGuideImagesFolder;
    std::error_code ec;
    // The folder is created on demand, so callers can list it or write to it without a check of
    // their own.
    fs::create_directories(path, ec);
    return path;
}

std::optional<fs::path> DatabaseProvider::getFullGuideImagePath(const std::string& fileName) const {
    // The test comes before the folder is asked for, so a refused name leaves nothing behind on
    // the disk.
    if (!isPlainComponent(fileName)) {
        return std::nullopt;
    }
    std::optional<fs::path> folder = getGuideImagesPath();
    return folder ? std::optional<fs::path>(*folder / fileName) : std::nullopt;
}

// MARK: - Custom icons

void DatabaseProvider::clearGuideImageFileNames() {
    std::optional<fs::path> account = accountPath();
    if (!account) {
        return;
    }
    // The path is put together here and not taken from getGuideImagesPath, which would create an
    // icon folder just to find it empty.
    const fs::path folder = *account / kGuideImagesFolder;
    auto& files = fnd::FileManager::defaultManager();
    bool isDirectory = false;
    if (!files.fileExists(folder, &isDirectory) || !isDirectory) {
        return;
    }
    auto names = files.contentsOfDirectory(folder);
    if (!names.ok()) {
        OV_LOG_DEBUG("DatabaseProvider: Cannot list the icon folder");
        return;
    }
    for (const std::string& name : names.value()) {
        const std::string cleaned = OVStringUtils::clearFileNameGuideImageString(name);
        // A name counts as cleaned when it has become shorter. One that kept its length needs no
        // change, and a result that cannot serve as a file name leaves the icon as it is.
        if (cleaned.size() >= name.size() || !isPlainComponent(cleaned)) {
            continue;
        }
        const fs::path source = folder / name;
        const fs::path target = folder / cleaned;
        // If an icon with the cleaned name already exists, that one is kept and the file with the
        // longer name is removed. A failure concerns this file alone and the loop goes on.
        fnd::Status status =
            files.fileExists(target) ? files.removeItem(source) : files.moveItem(source, target);
        if (!status.ok()) {
            OV_LOG_DEBUG("DatabaseProvider: Cannot clean the icon file name " + name);
        }
    }
}

std::vector<std::string> DatabaseProvider::getGuideImageNameArray() {
    // Cleaning comes first, so the list carries the names the files have afterwards.
    clearGuideImageFileNames();
    std::vector<std::string> names;
    std::optional<fs::path> folder = getGuideImagesPath();
    if (!folder) {
        return names;
    }
    auto entries = fnd::FileManager::defaultManager().contentsOfDirectory(*folder);
    if (!entries.ok()) {
        return names;
    }
    for (const std::string& entry : entries.value()) {
        const fs::path path(entry);
        // The comparison is case-sensitive: "photo.png" is listed as "photo", while "photo.PNG" is
        // left out.
        if (path.extension() == ".png") {
            names.push_back(path.stem().string());
        }
    }
    // Gives callers a stable order that does not depend on how the directory was listed.
    std::sort(names.begin(), names.end());
    return names;
}

// Names the image with a fresh UUID and returns that name without ".png", which is the form
// getImageByName and deleteGuideImage take. An empty result means that the image was not added.
std::optional<std::string> DatabaseProvider::addGuideImage(const fnd::Data& image) {
    const std::string key = fnd::makeUUIDString();
    if (!addGuideImage(image, key)) {
        return std::nullopt;
    }
    return key;
}

fnd::Status DatabaseProvider::addGuideImage(const fnd::Data& image, const std::string& imageName) {
    constexpr const char* kDomain = "DatabaseProvider.customIcons";
    // Code 1 stands for a name that cannot be used as a file name and code 2 for missing
    // reference-list logic. The name is tested with its extension, as it will stand on the disk.
    if (!isPlainComponent(imageName + ".png")) {
        return fnd::Error(kDomain, 1);
    }
    auto referenceLists = ProfileDatabaseHooks::current().referenceLists;
    if (!referenceLists) {
        return fnd::Error(kDomain, 2);
    }
    return referenceLists->addCustomGuideImage(*this, imageName, image);
}

void DatabaseProvider::addGuideImageIfNotExists(const std::optional<fnd::Data>& image,
                                                const std::string& imageName) {
    // Names of up to 10 characters are passed over without a message; from 11 on the icon is
    // looked for.
    if (!image || imageName.size() < 11) {
        return;
    }
    // The file is looked for in the profile open now, which may differ from this one.
    std::shared_ptr<DatabaseProvider> open = openDatabaseProvider();
    DatabaseProvider& current = open ? *open : *this;
    std::optional<fs::path> path = current.getFullGuideImagePath(imageName + ".png");
    if (!path) {
        return;
    }
    std::error_code ec;
    if (!fs::exists(*path, ec)) {
        (void)addGuideImage(*image, imageName);
    }
}

void DatabaseProvider::deleteGuideImage(const std::string& imageName) {
    // The name passes the same test as in reading, so a refused one never reaches the reference
    // lists.
    std::optional<fs::path> path = getFullGuideImagePath(imageName + ".png");
    if (!path) {
        return;
    }
    if (auto referenceLists = ProfileDatabaseHooks::current().referenceLists) {
        referenceLists->deleteCustomGuideImage(*this, imageName, *path);
    }
}

std::optional<fnd::Data> DatabaseProvider::getImageByName(const std::string& name) {
    return getImageByName(name, nullptr);
}

// isStandard may be null. It becomes false for a custom icon and otherwise tells whether the
// application has a picture of that name; an empty name leaves it untouched.
std::optional<fnd::Data> DatabaseProvider::getImageByName(const std::string& name,
                                                          bool* isStandard) {
    if (name.empty()) {
        return std::nullopt;
    }
    auto& files = fnd::FileManager::defaultManager();
    // A five-character name such as "food1" goes straight to the application's pictures, while one
    // of six characters is looked for among the custom icons first.
    if (name.size() > 5) {
        // Longer names are custom icons first.
        if (std::optional<fs::path> path = getFullGuideImagePath(name + ".png");
            path && files.fileExists(*path)) {
            auto data = files.contentsOfFile(*path);
            // A custom icon that exists but cannot be read does not end the search: the
            // application's pictures are tried next.
            if (data.ok()) {
                if (isStandard) {
                    *isStandard = false;
                }
                return data.value();
            }
        }
    }
    std::optional<fnd::Data> image = applicationImageNamed(name);
    if (isStandard) {
        *isStandard = image.has_value();
    }
    return image;
}

std::optional<fnd::Data> DatabaseProvider::applicationImageNamed(const std::string& name) {
    if (name.empty() || !isPlainComponent(name)) {
        return std::nullopt;
    }
    // The application's pictures live in the bundle's Assets folder; a picture at the top of
    // the bundle comes first.
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    auto path = bundle.pathForResource(name, "png");
    if (!path) {
        path = bundle.pathForResource(name, "png", "Assets");
    }
    if (!path) {
        return std::nullopt;
    }
    auto data = fnd::FileManager::defaultManager().contentsOfFile(*path);
    // A picture that cannot be read is treated like one that is absent.
    return data.ok() ? std::optional<fnd::Data>(data.value()) : std::nullopt;
}

// MARK: - Version name

std::string DatabaseProvider::applicationVersion() {
    const fnd::Value& value =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString");
    // The entry may be absent or not a text; the version is then empty, and the callers compare
    // and store it like any other.
    const std::string* text = value.string();
    return text ? *text : std::string();
}

// An empty result covers both a statement that could not be prepared and a table without rows.
// checkVersion treats either as a changed version.
std::optional<std::string> DatabaseProvider::getVersionName() {
    StatementPtr statement = prepareStatement("SELECT versionName FROM `service`");
    if (!statement) {
        return std::nullopt;
    }
    // Reading and finalizing go through this second reference, so they do not depend on what the
    // step leaves in the first.
    const StatementPtr keep = statement;
    std::optional<std::string> name;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        name = statementColumnString(keep, 0);
    }
    sqlite_finalize(keep);
    return name;
}

void DatabaseProvider::updateVersionName(const std::string& versionName) {
    // There is no WHERE clause, so the statement changes whatever rows the table has. The version
    // is bound as a parameter and needs no quoting.
    executeSQL("UPDATE `service` SET versionName=?", {fnd::Value(versionName)});
}

// Returns true when the version in the database differs from the running application's and has
// been replaced. The later call in the same version then finds them equal and returns false.
bool DatabaseProvider::checkVersion() {
    const std::optional<std::string> previous = getVersionName();
    const std::string current = applicationVersion();
    // An empty optional equals no text, so a database without a stored version counts as changed
    // even if the current version is empty.
    if (previous == current) {
        return false;
    }
    updateVersionName(current);
    // A text file named after the previous version, such as "2.1.txt" for 2.1, is removed from the
    // profile folder. The name comes from the database, so it is tested before it becomes part of
    // a path.
    if (previous && !previous->empty() && isPlainComponent(*previous + ".txt")) {
        if (std::optional<fs::path> folder = accountPath()) {
            std::error_code ec;
            // A file that is not there is no error for this call, and other failures are ignored
            // because nothing depends on the removal.
            fs::remove(*folder / (*previous + ".txt"), ec);
        }
    }
    return true;
}

// MARK: - Maintenance

void DatabaseProvider::updateDataAfterBackgroundOrStartApplication() {
    if (auto settings = settingsHandler()) {
        settings->setShowiCloudVersionWarning(false);
        settings->setShowiCloudLabelTitle(true);
        // The blocks hold the settings handler itself, so it outlives a reopening that replaces
        // the provider's own. A count of 0 is left as it is here; other counts are raised on a
        // background queue.
        fnd::DispatchQueue::main().async([settings] {
            if (settings->countOfAppLoads() != 0) {
                fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
                    .async([settings] { settings->incCountOfAppLoads(); });
            }
        });
    }
    // This call only queues the maintenance, so startiCloud on the next line does not wait for its
    // results.
    updateDataAfterBackground();
    startiCloud();
}

void DatabaseProvider::updateDataAfterBackground() {
    // A weak pointer, so a profile closed and released before its turn on the queue is not kept
    // alive for maintenance.
    std::weak_ptr<DatabaseProvider> weak = self();
    q_loadData()->async([weak] {
        if (auto provider = weak.lock()) {
            provider->runMaintenance();
        }
    });
}

// Runs on the load queue and holds the global execution lock until it returns. An exception from
// one step skips the steps after it, but it is caught here, and the exchange-rate update is posted
// in either case.
void DatabaseProvider::runMaintenance() {
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    ExecutionLock executionLock(globalExecutionManager());
    try {
        if (hooks.transactions) {
            // Set before the other steps, which may add or change transactions.
            hooks.transactions->setNeedReloadNotification(*this, true);
        }
        // Corrections to the stored data come first, so the imports, registrations and figures
        // below work on corrected records.
        runDataFixUps();
        if (hooks.statements) {
            hooks.statements->finishInterruptedImports(*this);
        }
        if (hooks.widgets) {
            hooks.widgets->performChangesFromTodayWidget();
        }
        if (hooks.transactions) {
            // Due transactions are registered before the overdue ones are worked out again, so the
            // second step sees what the first has added.
            hooks.transactions->registerAutomaticTransactions(*this);
            hooks.transactions->recalculateOverdueTransactionArray(*this);
        }
        if (hooks.referenceLists) {
            hooks.referenceLists->checkUnknownCurrency(*this);
        }
        if (hooks.statements) {
            hooks.statements->firstLoadOfOfxFiles(*this);
        }
        // After the automatic registrations, which move balances.
        if (hooks.referenceLists) {
            hooks.referenceLists->countAccountFigures(*this);
        }
    } catch (const std::exception& exception) {
        OV_LOG_ERROR(std::string("DatabaseProvider: Maintenance stopped: ") + exception.what());
    }
    std::weak_ptr<DatabaseProvider> weak = self();
    // updateCurrency is left to the main queue, and since this is only a posting, the execution
    // lock does not cover it.
    fnd::DispatchQueue::main().async([weak] {
        if (auto provider = weak.lock()) {
            provider->updateCurrency();
        }
    });
}

void DatabaseProvider::runDataFixUps() {
    SystemInfoPtr info = systemInfo();
    if (!info) {
        return;
    }
    // The counter is a level that each repair raises by one. A database at 1 can pass both tests
    // below in a single run and go to 2 and then to 3, while one already at 3 passes neither.
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    // A repair whose logic is not registered stays due: the counter never passes it unrun.
    if (info->versionNumberNotRelativeiCloud() == 1 && hooks.transactions) {
        hooks.transactions->removeDuplicateTransactionSummerTime(*this);
        info->setVersionNumberNotRelativeiCloud(2);
        // Saved at once, so the first repair is on record before the second one opens its
        // transaction.
        updateSystemInfo();
    }
    // The clean-up and the counter that says it is done are one transaction: a failure, or a
    // kill before the commit, leaves both as they were, and the clean-up stays due for the next
    // maintenance run.
    if (info->versionNumberNotRelativeiCloud() == 2 && hooks.referenceLists) {
        if (!beginTransaction()) {
            // The level is still 2 in memory and in the file, so the next run tries again.
            return;
        }
        bool done = hooks.referenceLists->offReconcilationForAllBalanceNotUseReconcilation(*this);
        if (done) {
            // The level is raised in memory first because updateSystemInfo writes what this record
            // holds. That write uses the same connection and so belongs to the open transaction.
            info->setVersionNumberNotRelativeiCloud(3);
            done = updateSystemInfo();
        }
        if (done) {
            // A commit that fails rolls the level back itself.
            done = commitTransaction();
        } else {
            rollbackTransaction();
        }
        if (!done) {
            // A rollback restores the file but not the record in memory. Left at 3, the record
            // would make the next run skip the clean-up and a later updateSystemInfo would save
            // the wrong level.
            info->setVersionNumberNotRelativeiCloud(2);
        }
    }
}

void DatabaseProvider::startiCloud() {
    if (auto journal = ProfileDatabaseHooks::current().journal) {
        journal->checkNotSyncedItemsByAccountPK(accountPrimaryKey());
    }
}

void DatabaseProvider::updateCurrency() {
    const bool autoUpdate =
        OVUserDefaults::standardUserDefaults().boolForKey(OVUserDefaults::kAutoUpdateCurrencyKey);
    auto settings = settingsHandler();
    // Brings the profile's own setting in line with the application-wide preference, even when no
    // update follows.
    if (settings && settings->autoUpdateCurrency() != autoUpdate) {
        settings->setAutoUpdateCurrency(autoUpdate);
    }
    auto referenceLists = ProfileDatabaseHooks::current().referenceLists;
    // A delegate that is already set marks an update in progress, so a second call does not start
    // another. Both callbacks below remove it again.
    if (!autoUpdate || !referenceLists || referenceLists->currencyDelegate(*this)) {
        return;
    }
    auto strong = self();
    if (!strong) {
        return;
    }
    // The delegate must be in place before the update starts, or a quick end would have nobody to
    // report to.
    referenceLists->setCurrencyDelegate(*this, std::weak_ptr<CurrencyLogicDelegate>(strong));
    referenceLists->updateCurrencyRatesIfNeed(*this);
}

// Removing the delegate is what allows the next updateCurrency to start. The failure callback does
// the same, so a failed update does not block later ones.
void DatabaseProvider::currencyRatesUpdateDidDidFinish() {
    if (auto referenceLists = ProfileDatabaseHooks::current().referenceLists) {
        referenceLists->setCurrencyDelegate(*this, {});
    }
}

void DatabaseProvider::currencyRatesUpdateDidFailWithError(const std::string& description) {
    OV_LOG_INFO("DatabaseProvider: Exchange-rate update failed: " + description);
    if (auto referenceLists = ProfileDatabaseHooks::current().referenceLists) {
        referenceLists->setCurrencyDelegate(*this, {});
    }
}

// Blocks the calling thread until the journal has finished with its objects. On the main thread it
// returns at once, since waiting there would freeze the interface, so callers on that thread get
// no guarantee.
void DatabaseProvider::waitSyncIfNeed() {
    if (fnd::isMainThread()) {
        return;
    }
    if (auto journal = ProfileDatabaseHooks::current().journal) {
        journal->waitUntilSyncObjects(*this);
    }
}

// Judges by content and not by the file's age: at most one balance over the types 0 to 3 and no
// transactions. Without the logic objects both counts stay 0 and the answer is true.
bool DatabaseProvider::isInitialDatabase() {
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    int64_t balances = 0;
    if (hooks.referenceLists) {
        for (int32_t type = 0; type <= 3; ++type) {
            balances += hooks.referenceLists->getStatisticBalanceCount(*this, type);
        }
    }
    const int64_t transactions =
        hooks.transactions ? hooks.transactions->getTransactionsCount(*this) : 0;
    return balances <= 1 && transactions <= 0;
}

// The order of the steps matters: old names and currency are read first, then the language
// changes, then the new currency, categories and names are written, and last the amounts are
// converted. Without any one of the four services nothing is changed.
void DatabaseProvider::translateDataFromEnToLanguage(const std::string& languageCode) {
    const ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    auto settings = settingsHandler();
    if (!hooks.referenceLists || !hooks.categories || !hooks.transactions || !settings) {
        OV_LOG_WARN("DatabaseProvider: The ledger cannot be translated without its logic");
        return;
    }
    auto& lists = *hooks.referenceLists;
    const CurrencyRecordPtr oldCurrency = lists.getDefaultCurrency(*this);
    setDefaultCurrency(oldCurrency);

    // Taken before setLanguage, while newNames asks after it. The two lists are matched by
    // position, so both must keep the same length and order; the fourth and the fifth entry here,
    // for instance, both turn into the new text of CategoryOutcome_Home.
    const std::vector<std::string> oldNames = {localized("Wallet"),
                                               localized("BalanceTypeCreditCard"),
                                               localized("CategoryOutcome_Car"),
                                               localized("CategoryOutcome_Home"),
                                               "House",
                                               "Checking",
                                               localized("CategoryOutcome_Bank_Mortgage")};

    settings->setLanguage(languageCode);

    // The currency follows from the region in the locale that the settings report once the
    // language has changed.
    std::string code = currencyCodeOfLocale(settings->currentLocaleIdentifier());
    // An identifier that names just the language and script has no region to look up, so
    // Traditional Chinese falls back to Hong Kong and Simplified Chinese to mainland China.
    if (code.empty() && languageCode == "zh-Hant") {
        code = currencyCodeOfLocale("zh-Hant-HK");
    } else if (code.empty() && languageCode == "zh-Hans") {
        code = currencyCodeOfLocale("zh-Hans-CN");
    }
    CurrencyRecordPtr newCurrency = code.empty() ? nullptr : lists.getCurrency(*this, code);
    if (newCurrency) {
        lists.makeDefaultCurrency(*this, newCurrency);
        setDefaultCurrency(newCurrency);
    } else {
        OV_LOG_DEBUG("DatabaseProvider: No currency " + code + " for the new language");
        // With no matching currency the old one remains the default and is also passed on to the
        // conversions at the end.
        newCurrency = oldCurrency;
    }

    hooks.categories->saveDefaultCategories(*this);
    lists.updateDefaultClassTypeName(*this);
    lists.getDefaultClassType(*this);

    const std::vector<std::string> newNames = {localized("Wallet"),
                                               localized("BalanceTypeCreditCard"),
                                               localized("CategoryOutcome_Car"),
                                               localized("CategoryOutcome_Home"),
                                               localized("CategoryOutcome_Home"),
                                               "Citibank",
                                               localized("CategoryOutcome_Bank_Mortgage")};
    lists.updateBalanceName(*this, oldNames, newNames);

    // A rate that is not above 0 would turn every amount into infinity or nonsense.
    if (!oldCurrency || !(oldCurrency->rate() > 0)) {
        // The test asks for a rate above 0 and negates the answer, so a NaN ends here as well. The
        // names and the language have been changed by then and stay so.
        OV_LOG_WARN("DatabaseProvider: The amounts stay in their currency: its rate is unusable");
        return;
    }
    // A stored rate of 0.5 gives the factor 2 and a rate of 4 gives 0.25. The same factor goes to
    // the balances, the transactions and the plan items, so they keep their proportion to one
    // another.
    const double rate = 1.0 / oldCurrency->rate();
    lists.updateBalanceCurrency(*this, newCurrency, rate);
    hooks.transactions->updateAmountByCurrencyRate(*this, rate);
    hooks.categories->updatePlanItemsByCurrency(*this, newCurrency, rate);
}

// MARK: - Statistics texts

std::string DatabaseProvider::transactionFlurryString(int64_t count) {
    // Zero has its own text, so an unused ledger can be told from one with few entries: 0 gives
    // "0", 7 gives "1-10", and 11 goes on to the shared buckets as "11-20".
    if (count == 0) {
        return "0";
    }
    if (count <= 10) {
        return "1-10";
    }
    return bucketAbove10(count);
}

// Small counts are given exactly and larger ones as ranges: 3 gives "3", 7 gives "6-7", 9 gives
// "8-10" and 45 gives "41-70".
std::string DatabaseProvider::balanceFlurryString(int64_t count) {
    if (count <= 5) {
        return std::to_string(count);
    }
    if (count <= 7) {
        return "6-7";
    }
    if (count <= 10) {
        return "8-10";
    }
    return bucketAbove10(count);
}

std::string DatabaseProvider::plannedTransactionFlurryString(int64_t count) {
    return balanceFlurryString(count);
}

// MARK: - Fields

std::string DatabaseProvider::accountPrimaryKey() const {
    // Returned by value, so the text stays valid for the caller while another thread sets a new
    // key.
    return lockedCopy(fieldsMutex_, accountPrimaryKey_);
}

void DatabaseProvider::setAccountPrimaryKey(const std::string& key) {
    lockedAssign(fieldsMutex_, accountPrimaryKey_, key);
}

SystemInfoPtr DatabaseProvider::systemInfo() const {
    // Callers share the record itself, so changes to its version numbers, as in runDataFixUps, are
    // not covered by the field lock.
    return lockedCopy(fieldsMutex_, systemInfo_);
}

void DatabaseProvider::setSystemInfo(SystemInfoPtr systemInfo) {
    lockedAssign(fieldsMutex_, systemInfo_, std::move(systemInfo));
}

CurrencyRecordPtr DatabaseProvider::defaultCurrency() const {
    return lockedCopy(fieldsMutex_, defaultCurrency_);
}

void DatabaseProvider::setDefaultCurrency(CurrencyRecordPtr currency) {
    lockedAssign(fieldsMutex_, defaultCurrency_, std::move(currency));
}

ClassTypeRecordPtr DatabaseProvider::defaultClassType() const {
    return lockedCopy(fieldsMutex_, defaultClassType_);
}

void DatabaseProvider::setDefaultClassType(ClassTypeRecordPtr classType) {
    lockedAssign(fieldsMutex_, defaultClassType_, std::move(classType));
}

std::shared_ptr<ProfileSettingsStore> DatabaseProvider::settingsHandler() const {
    // A caller keeps the handler it got even when a reopening installs a new one, so it should be
    // asked for again after the profile has been reopened.
    return lockedCopy(fieldsMutex_, settingsHandler_);
}

std::shared_ptr<GlobalExecutionManaging> DatabaseProvider::globalExecutionManager() const {
    return lockedCopy(fieldsMutex_, globalExecutionManager_);
}

void DatabaseProvider::setGlobalExecutionManager(std::shared_ptr<GlobalExecutionManaging> manager) {
    lockedAssign(fieldsMutex_, globalExecutionManager_, std::move(manager));
}

std::weak_ptr<DatabaseUserInterface> DatabaseProvider::alertModelUIDelegate() const {
    // The provider does not keep the delegate alive; a user has to lock the pointer and be ready
    // for null, as presentAlert is.
    return lockedCopy(fieldsMutex_, alertModelUIDelegate_);
}

void DatabaseProvider::setAlertModelUIDelegate(std::weak_ptr<DatabaseUserInterface> delegate) {
    lockedAssign(fieldsMutex_, alertModelUIDelegate_, std::move(delegate));
}

std::optional<fnd::Locale> DatabaseProvider::testModeLocale() const {
    return lockedCopy(fieldsMutex_, testModeLocale_);
}

void DatabaseProvider::setTestModeLocale(std::optional<fnd::Locale> locale) {
    lockedAssign(fieldsMutex_, testModeLocale_, std::move(locale));
}

std::optional<fnd::TimeZone> DatabaseProvider::testModeTimeZone() const {
    // Returns the stored value whether or not test mode is on. The check for test mode lies in
    // OpenProfileAnswers, which hands this value to OVTimeZone.
    return lockedCopy(fieldsMutex_, testModeTimeZone_);
}

void DatabaseProvider::setTestModeTimeZone(std::optional<fnd::TimeZone> timeZone) {
    lockedAssign(fieldsMutex_, testModeTimeZone_, std::move(timeZone));
}

}  // namespace orv
