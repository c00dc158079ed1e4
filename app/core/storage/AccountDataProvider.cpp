/*
 * Opens the list of profiles, an SQLite file in the documents folder, and keeps track of the
 * profile used last. create() runs init(), which puts the file in place, opens it, reads the
 * service row, migrates the list and then picks the last account; if opening, reading or migrating
 * fails there is no provider. The version in the service row decides which columns are read and
 * written. lastAccount_, systemInfo_ and dataProvider_ are exchanged under fieldsMutex_, while the
 * shared instance and the reload handler have mutexes of their own. Updates are bracketed by
 * beginUpdatesWithWaitView() and endUpdatesWithWaitView().
 */
#include "app/core/storage/AccountDataProvider.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/storage/AccountDatabaseUpdater.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseTemplate.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/core/storage/ProfileFolderMoves.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

// A static inside a function is built at its first use, and by one thread only, so the mutex is
// ready however early a caller comes. sharedSlot() is to be touched only while this mutex is held.
std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<AccountDataProvider>& sharedSlot() {
    static std::shared_ptr<AccountDataProvider> provider;
    return provider;
}

std::mutex& reloadHandlerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guarded by reloadHandlerMutex(); an empty function means that no handler is set.
std::function<void()>& reloadHandler() {
    static std::function<void()> handler;
    return handler;
}

// Runs `task` on the main thread and waits for it.
void onMainThreadSynchronously(const std::function<void()>& task) {
    // On the main thread the task is called directly, since queueing it there and waiting would
    // block the very thread that has to run it.
    if (fnd::isMainThread()) {
        task();
    } else {
        fnd::DispatchQueue::main().sync(task);
    }
}

}  // namespace

std::shared_ptr<AccountDataProvider> AccountDataProvider::sharedProvider() {
    std::lock_guard<std::mutex> guard(sharedMutex());
    return sharedSlot();
}

std::shared_ptr<AccountDataProvider> AccountDataProvider::initSharedProvider() {
    static std::once_flag once;
    // The work is done once per process, even when it fails: after a failed create() the slot
    // stays null and later calls return null without another attempt. The provider is built before
    // sharedMutex() is taken, so code that asks for sharedProvider() during init() gets null and
    // does not block.
    std::call_once(once, [] {
        std::shared_ptr<AccountDataProvider> provider = create();
        std::lock_guard<std::mutex> guard(sharedMutex());
        sharedSlot() = std::move(provider);
    });
    return sharedProvider();
}

std::shared_ptr<AccountDataProvider> AccountDataProvider::create() {
    std::shared_ptr<AccountDataProvider> provider(new AccountDataProvider());
    if (!provider->init()) {
        // init() may have failed after the connection was set, so it is closed here and the file
        // is not held open by a provider nobody receives.
        provider->closeDatabase();
        return nullptr;
    }
    return provider;
}

// systemInfo_ starts with a default object, so systemInfo() has something to return before the
// service row is read. The object's address in the lock name keeps the names of two living
// providers apart.
AccountDataProvider::AccountDataProvider() : systemInfo_(std::make_shared<AccountSystemInfo>()) {
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(this));
    lockUpdatesName_ = "AccountDataProvider.lockUpdates." + std::string(address);
}

AccountDataProvider::~AccountDataProvider() = default;

bool AccountDataProvider::init() {
    // This has to be known first: isReadable() accepts a database without tables only if it was
    // just made, and the updater is given the flag too.
    createdDatabase_ = createEditableCopyOfDatabaseIfNeeded();
    if (!initializeDatabase()) {
        return false;
    }
    // A damaged list (an empty file, something that is not a database) is left exactly as it
    // is: migrated as a list of version 1 its profile folders would be cleared away.
    if (!readSystemInfo()) {
        OV_LOG_ERROR("AccountDataProvider: The profile list cannot be read; it is not opened");
        return false;
    }
    accountLogic_ = getLogicForType(kUserAccountClassName);
    // A list whose migration stopped is opened again, and migrated further, at the next start.
    if (!updateDatabaseVersion()) {
        OV_LOG_ERROR("AccountDataProvider: The profile list could not be brought up to date");
        return false;
    }
    UserAccountStore* store = accountStore();
    if (accountLogic_ != nullptr) {
        accountLogic_->arrayObject();
    }
    // The account check runs after the migration and before reloadLastAccount(), which then
    // chooses from the list as the check left it.
    if (store != nullptr) {
        store->checkForAccount();
    }
    reloadLastAccount();
    return true;
}

// The result always holds a path, which is why the callers here dereference it without a test.
std::optional<std::filesystem::path> AccountDataProvider::databasePath() const {
    return documentsPath() / kDatabaseFileName;
}

// Returns true when no file was there, whether or not the template could be copied; false means
// that an existing list was found and left alone.
bool AccountDataProvider::createEditableCopyOfDatabaseIfNeeded() {
    std::filesystem::path path = *databasePath();
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        return false;
    }
    // A failed copy is not reported: opening then makes an empty file, which migrates from
    // version 1.
    (void)DatabaseTemplate::createDatabaseFromResource(kTemplateName, path);
    return true;
}

bool AccountDataProvider::initializeDatabase() {
    std::filesystem::path path = *databasePath();
    OVFilesUtils::fixProtectionAndPermissionAtPath(path);
    SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(path);
    if (connection == nullptr) {
        return false;
    }
    // The connection becomes the provider's own only after this wait, so no statement of the
    // provider runs on it earlier.
    waitForOtherConnections(connection);
    setConnection(connection);
    return true;
}

// The outcome is dropped: after a failed read systemInfo() holds the default values, and a caller
// who must know uses readSystemInfo().
void AccountDataProvider::getSystemInfo() {
    (void)readSystemInfo();
}

bool AccountDataProvider::isReadable() {
    SQLiteConnectionPtr connection = this->connection();
    if (connection == nullptr) {
        return false;
    }
    auto lock = connection->lock();
    sqlite3* db = connection->pDb();
    if (db == nullptr) {
        return false;
    }
    // Reading the schema fails for a file that is no database, or a damaged one.
    sqlite3_stmt* statement = nullptr;
    int rc =
        ::sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &statement, nullptr);
    // sqlite3_open succeeds even for a file that is no database, as SQLite reads the content only
    // when it is needed. Preparing and stepping this query forces that read.
    if (rc == SQLITE_OK) {
        rc = ::sqlite3_step(statement);
    }
    const int tables = rc == SQLITE_ROW ? ::sqlite3_column_int(statement, 0) : 0;
    ::sqlite3_finalize(statement);
    if (rc != SQLITE_ROW) {
        return false;
    }
    // An empty database is one only when this provider just made it (its template could not
    // be copied); found on disk it is a list that lost its content.
    return createdDatabase_ ? (tables == 0 || databaseHasTable(db, "account"))
                            : databaseHasTable(db, "account");
}

bool AccountDataProvider::readSystemInfo() {
    // The values are collected in a new object which replaces the old one at the end, so another
    // thread sees either the old state or the finished new one. Without a "service" table the
    // defaults stand and the list still counts as readable.
    auto info = std::make_shared<AccountSystemInfo>();
    bool readable = isReadable();
    if (readable && existTable("service")) {
        StatementPtr statement = prepareStatement("SELECT * FROM `service`");
        const StatementPtr keep = statement;
        const int rc = statement != nullptr ? sqlite3_step(statement) : SQLITE_ERROR;
        // A table without a row is version 1; one that cannot be read is no version at all.
        readable = statement != nullptr && (rc == SQLITE_ROW || rc == SQLITE_DONE);
        if (rc == SQLITE_ROW) {
            info->setVersionNumber(statementColumnInt(statement, 0));
            info->setShowIPadInfo(statementColumnInt(statement, 1) != 0);
            int32_t version = info->versionNumber();
            // Columns are taken by position, so the order in the table matters. A column is read
            // only from the version that has it: at version 11 the flags 1 to 3 are read, and
            // showMacMessage keeps its default because 11 is not above 12.
            if (version > 9) {
                info->setAutoUpdateCurrency(statementColumnInt(statement, 2) != 0);
            }
            if (version > 10) {
                info->setUseiCloud(statementColumnInt(statement, 3) != 0);
            }
            if (version > 12) {
                info->setShowMacMessage(statementColumnInt(statement, 4) != 0);
            }
        }
        sqlite_finalize(keep);
    }
    setSystemInfo(info);
    return readable;
}

bool AccountDataProvider::updateSystemInfo() {
    AccountSystemInfoPtr info = systemInfo();
    int32_t version = info->versionNumber();
    // The values must follow the order of the placeholders, so the conditions below repeat the
    // thresholds of the SQL text. Version 11, for example, takes the second statement with four
    // placeholders and collects four values: the version, showIPadInfo, autoUpdateCurrency and
    // useiCloud. A new column needs a change in both places and in readSystemInfo().
    std::vector<fnd::Value> values{fnd::Value(version)};
    std::string sql;
    if (version > 12) {
        sql =
            "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?, "
            "`useiCloud` = ?, showMacMessage = ?";
    } else if (version > 10) {
        sql =
            "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?, "
            "`useiCloud` = ?";
    } else if (version > 9) {
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo= ?, `autoUpdateCurrency` = ?";
    } else if (version > 6) {
        sql = "UPDATE `service` SET versionNumber=?, showIPadInfo=?";
    } else {
        // Before version 7 the row has no flag columns yet.
        sql = "UPDATE `service` SET versionNumber=?";
    }
    if (version > 6) {
        values.emplace_back(info->showIPadInfo() ? 1 : 0);
    }
    if (version > 9) {
        values.emplace_back(info->autoUpdateCurrency() ? 1 : 0);
    }
    if (version > 10) {
        values.emplace_back(info->useiCloud() ? 1 : 0);
    }
    if (version > 12) {
        values.emplace_back(info->showMacMessage() ? 1 : 0);
    }
    return executeSQL(sql, values) == SQLITE_DONE;
}

bool AccountDataProvider::updateDatabaseVersion() {
    AccountDatabaseUpdater updater(*this, createdDatabase_);
    if (!updater.updateDatabaseVersion()) {
        return false;
    }
    // The row is written after the migration, when the columns that belong to the reached version
    // exist.
    return updateSystemInfo();
}

void AccountDataProvider::reloadLastAccount() {
    UserAccountStore* store = accountStore();
    UserAccountRecordPtr last = store != nullptr ? store->getLastAccount() : nullptr;
    // With no account marked as last, the final entry of the list takes its place and the choice
    // is saved. If the list is empty too, lastAccount() becomes null.
    if (last == nullptr) {
        if (accountLogic_ != nullptr) {
            std::vector<fnd::ObjectPtr> accounts = accountLogic_->arrayObject()->snapshot();
            if (!accounts.empty()) {
                last = std::dynamic_pointer_cast<UserAccountRecord>(accounts.back());
            }
        }
        setLastAccount(last);
        if (store != nullptr) {
            store->saveLastAccount();
        }
    } else {
        setLastAccount(last);
    }
    // Posted in either case, with a null object if there is no account, so observers have to
    // accept that.
    fnd::NotificationCenter::defaultCenter().post(kLastUserAccountLoadedNotification,
                                                  std::dynamic_pointer_cast<fnd::Object>(last));
}

bool AccountDataProvider::accountExistsByPrimaryKey(const std::string& primaryKey) {
    StatementPtr statement = prepareStatement("SELECT * FROM account WHERE primaryKey = ?");
    if (statement == nullptr) {
        return false;
    }
    // SQLite counts bound parameters from 1, whereas result columns start at 0.
    statementBindString(statement, 1, primaryKey);
    bool exists = sqlite3_step(statement) == SQLITE_ROW;
    sqlite_finalize(statement);
    return exists;
}

void AccountDataProvider::hideAccountPKFolder(const std::string& primaryKey) {
    // The key becomes part of a path, so anything not shaped like a UUID, such as an empty text or
    // one with separators, ends here before a folder is touched.
    if (!fnd::isUUIDString(primaryKey)) {
        return;
    }
    std::filesystem::path documents = documentsPath();
    std::filesystem::path folder = documents / primaryKey;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        return;
    }
    std::filesystem::path ofxFiles = folder / "OfxFiles";
    if (std::filesystem::is_directory(ofxFiles, ec)) {
        std::vector<std::filesystem::path> entries;
        // The entries are listed completely before the first move, because it is unspecified
        // whether a directory iterator notices changes made to the folder while it runs.
        for (const auto& entry : std::filesystem::directory_iterator(ofxFiles, ec)) {
            entries.push_back(entry.path());
        }
        for (const std::filesystem::path& entry : entries) {
            ProfileFolderMoves::moveIfFree(entry, documents / entry.filename());
        }
        // What found its name taken in the documents folder is kept aside, not deleted.
        ProfileFolderMoves::retireFolder(documents, ofxFiles);
    }
    // Comes last, after the OfxFiles content has been moved out; the leading dot hides the folder
    // on Unix-like systems. resetAccountPassword() looks for the profile's database under this
    // dotted name.
    ProfileFolderMoves::moveIfFree(folder, documents / ("." + primaryKey));
}

void AccountDataProvider::hideAccountFolder(const UserAccountRecordPtr& account) {
    if (account != nullptr) {
        hideAccountPKFolder(account->primaryKey());
    }
}

bool AccountDataProvider::existTable(const std::string& tableName) {
    SQLiteConnectionPtr connection = this->connection();
    if (connection == nullptr) {
        return false;
    }
    // The lock is held across both the open check and the query, so the handle cannot be exchanged
    // between them by code that takes the same lock.
    auto lock = connection->lock();
    return connection->isOpen() && databaseHasTable(connection->pDb(), tableName);
}

bool AccountDataProvider::existColumn(const std::string& columnName, const std::string& tableName) {
    SQLiteConnectionPtr connection = this->connection();
    if (connection == nullptr) {
        return false;
    }
    auto lock = connection->lock();
    return connection->isOpen() && databaseHasColumn(connection->pDb(), tableName, columnName);
}

int64_t AccountDataProvider::getStatisticProfileCount() {
    StatementPtr statement = prepareStatement("SELECT count(`primaryKey`) FROM `account`");
    int64_t count = 0;
    // A statement that cannot be prepared or stepped gives 0, the same answer as an empty list.
    if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        count = statementColumnInt64(statement, 0);
    }
    sqlite_finalize(statement);
    return count;
}

// Clears the password if the profile's own database holds at least one transaction that fits the
// given account name, sum and day. Missing or empty input, an absent file, a failed query and a
// count of 0 all return false and leave the account unchanged.
bool AccountDataProvider::resetAccountPassword(const UserAccountRecordPtr& account,
                                               const std::optional<std::string>& cash, double sum,
                                               std::optional<fnd::Date> date) {
    if (!cash || !date || account == nullptr || cash->empty()) {
        return false;
    }
    // The key names a folder: only a key of UUID shape may.
    std::string key = account->primaryKey();
    if (!fnd::isUUIDString(key)) {
        return false;
    }
    std::filesystem::path path = documentsPath() / ("." + key) / "database.sql";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return false;
    }
    OVFilesUtils::fixProtectionAndPermissionAtPath(path);
    // The profile's database is only queried, so it gets a separate read connection that is closed
    // again before the account is changed.
    SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForReadAtPath(path);
    if (connection == nullptr) {
        return false;
    }
    int64_t count = 0;
    bool prepared = false;
    {
        auto lock = connection->lock();
        sqlite3* db = connection->pDb();
        sqlite3_stmt* raw = nullptr;
        // Names are compared without spaces and in lower case on both sides, so "My Cash" matches
        // "mycash" but not "My Cash 2". Transactions with a plan key are left out, and only types
        // 0 and 1 count.
        const char* sql =
            "SELECT count(`transactions`.`primaryKey`) FROM `transactions` WHERE "
            "`transactions`.`sum` >= ? AND `transactions`.`sum` <= ? AND "
            "`transactions`.`date` >= ? AND `transactions`.`date` < ? AND "
            "`transactions`.`planPrimaryKey` = '' AND "
            "(`transactions`.`transactionType` = ? OR `transactions`.`transactionType` = ?) AND "
            "`transactions`.`cashflowprimarykey` in (SELECT `balance`.`primaryKey` FROM `balance` "
            "WHERE replace(lower(`balance`.`name`), ' ', '') = replace(lower(?), ' ', ''))";
        if (db != nullptr && ::sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) == SQLITE_OK) {
            prepared = true;
            StatementPtr statement = Statement::statemetWithSqliteStatement(raw, connection);
            // The day is a half-open range of whole seconds: its first second belongs to it, the
            // first second of the next day does not.
            double dayStart = std::floor(OVDateBounds::startOfDay(*date).timeIntervalSince1970());
            double nextDay =
                std::floor(OVDateBounds::startOfNextDay(*date).timeIntervalSince1970());
            // Sums are stored as floating-point numbers, so equality would be unreliable. Half a
            // hundredth on either side is allowed: 12.50 matches from 12.495 to 12.505.
            statementBindDouble(statement, 1, sum - 0.005);
            statementBindDouble(statement, 2, sum + 0.005);
            statementBindDouble(statement, 3, dayStart);
            statementBindDouble(statement, 4, nextDay);
            statementBindInt(statement, 5, 0);
            statementBindInt(statement, 6, 1);
            // The whole name, as the account shows it, not a part of one.
            statementBindText(statement, 7, cash->c_str(), -1);
            if (::sqlite3_step(raw) == SQLITE_ROW) {
                count = ::sqlite3_column_int64(raw, 0);
            }
            statementFinalize(statement);
        }
    }
    // The block above has ended, so the lock is released and the statement finalized before the
    // connection closes.
    connection->closeWithError();
    if (!prepared || count <= 0) {
        return false;
    }
    account->setPassword("");
    // Remembered before the flag changes, because the handler below is to run only if this call
    // made another account the last one.
    bool wasLast = account->isLast();
    if (!wasLast) {
        account->setIsLast(true);
        setLastAccount(account);
    }
    if (UserAccountStore* store = accountStore()) {
        // Runs after both changes, so the cleared password and the last flag go to the store in
        // one edit.
        store->editAccount(account, true);
    }
    if (!wasLast) {
        // The handler is copied under the mutex and called without it, so it may itself call
        // setReloadAccountHandler() without blocking.
        std::function<void()> handler;
        {
            std::lock_guard<std::mutex> guard(reloadHandlerMutex());
            handler = reloadHandler();
        }
        if (handler) {
            handler();
        }
    }
    return true;
}

bool AccountDataProvider::resetLastAccountPassword(const std::optional<std::string>& cash,
                                                   double sum, std::optional<fnd::Date> date) {
    return resetAccountPassword(lastAccount(), cash, sum, date);
}

void AccountDataProvider::beginUpdatesWithWaitView(bool waitView) {
    // A free lock is taken at once and no wait view appears; the view is only for callers who
    // really have to wait. Every call needs its endUpdatesWithWaitView().
    if (lockUpdates_.try_lock()) {
        return;
    }
    if (waitView) {
        if (std::shared_ptr<DatabaseUserInterface> userInterface =
                DatabaseUserInterface::shared()) {
            onMainThreadSynchronously([&userInterface] { userInterface->showWaitView(); });
        }
    }
    if (!fnd::isMainThread()) {
        lockUpdates_.lock();
        return;
    }
    // The holder (a sync iteration, for one) may need the main thread before it lets go: the
    // main queue is served while the lock is waited for.
    while (!fnd::RunLoop::main().runUntil([this] { return lockUpdates_.try_lock(); },
                                          kUpdateLockWaitTurnSeconds)) {
    }
}

void AccountDataProvider::endUpdatesWithWaitView(bool waitView) {
    // The view is hidden before the lock is released. Off the main thread this waits for the main
    // thread, which works even while that one is waiting in beginUpdatesWithWaitView(), as it
    // serves its queue there. The hide request is also sent when no view was shown, because begin
    // had found the lock free.
    if (waitView) {
        if (std::shared_ptr<DatabaseUserInterface> userInterface =
                DatabaseUserInterface::shared()) {
            onMainThreadSynchronously([&userInterface] { userInterface->hideWaitView(); });
        }
    }
    lockUpdates_.unlock();
}

bool AccountDataProvider::isInitialDatabase() {
    auto state = std::dynamic_pointer_cast<ProfileInitialState>(dataProvider());
    UserAccountStore* store = accountStore();
    if (state == nullptr || store == nullptr) {
        return false;
    }
    // A second profile in the list is enough to answer false, whatever the open one reports.
    // Without an open provider that implements ProfileInitialState the answer is false as well.
    return store->allAccountForList().size() < 2 && state->isInitialDatabase();
}

UserAccountRecordPtr AccountDataProvider::lastAccount() const {
    // The shared pointer is copied under the mutex, so the record stays alive for the caller even
    // if another thread replaces lastAccount_ right afterwards.
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return lastAccount_;
}

std::string AccountDataProvider::lastOpenedProfileKey() {
    std::shared_ptr<AccountDataProvider> provider = sharedProvider();
    // The empty string covers both cases, no shared provider and no last account.
    UserAccountRecordPtr last = provider ? provider->lastAccount() : nullptr;
    return last ? last->primaryKey() : std::string();
}

void AccountDataProvider::setLastAccount(UserAccountRecordPtr account) {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    lastAccount_ = std::move(account);
}

AccountSystemInfoPtr AccountDataProvider::systemInfo() const {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return systemInfo_;
}

void AccountDataProvider::setSystemInfo(AccountSystemInfoPtr systemInfo) {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    // Null is replaced by a default object, so systemInfo_ is never null and updateSystemInfo()
    // can use it without a check.
    systemInfo_ =
        systemInfo != nullptr ? std::move(systemInfo) : std::make_shared<AccountSystemInfo>();
}

UserAccountStore* AccountDataProvider::accountStore() const {
    // Null if there is no logic or it does not implement UserAccountStore, so callers test the
    // result. The pointer is borrowed: accountLogic_ owns the object.
    return dynamic_cast<UserAccountStore*>(accountLogic_.get());
}

std::shared_ptr<BaseProvider> AccountDataProvider::dataProvider() const {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return dataProvider_;
}

void AccountDataProvider::setDataProvider(std::shared_ptr<BaseProvider> provider) {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    dataProvider_ = std::move(provider);
}

void AccountDataProvider::setReloadAccountHandler(std::function<void()> handler) {
    // Replaces the handler for the whole process, not for one provider; an empty function switches
    // the call off.
    std::lock_guard<std::mutex> guard(reloadHandlerMutex());
    reloadHandler() = std::move(handler);
}

}  // namespace orv
