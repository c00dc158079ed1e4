#include "app/core/storage/BaseProvider.h"

#include <algorithm>
#include <iterator>
#include <exception>
#include <limits>
#include <system_error>
#include <utility>

#include <sqlite3.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/DatabaseBackupServices.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/OpenProfileServices.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

constexpr const char* kSavepointPrefix = "orv_transaction_";
// The page cache of a provider's connection, in KiB (negative: a size, not a page count).
constexpr const char* kPageCacheSize = "PRAGMA cache_size = -32768;";

std::string savepointName(size_t depth) {
    return kSavepointPrefix + std::to_string(depth);
}

void fixDatabaseFile(const std::optional<std::filesystem::path>& path) {
    if (path) {
        OVFilesUtils::fixProtectionAndPermissionAtPath(*path);
    }
}

}  // namespace

BaseProvider::BaseProvider() = default;

BaseProvider::~BaseProvider() {
    OV_LOG_DEBUG("\n\n\n" + className() + " ~BaseProvider " + description() + "\n\n\n");
    try {
        std::lock_guard<std::recursive_mutex> guard(logicMutex_);
        for (auto& [name, logic] : logicDictionary_) {
            if (logic) {
                logic->removeAllTarget();
                logic->setProvider({});
            }
        }
        logicDictionary_.clear();
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> guard(objectMutex_);
        objectDictionary_.clear();
    }
    {
        // Statements still registered finalise themselves under their connection lock, which
        // comes before the registry lock: they are released only after the registry lock is
        // given back.
        std::vector<StatementPtr> statements;
        {
            std::lock_guard<std::mutex> guard(statementArrayLock_);
            statements.swap(statementArray_);
        }
    }
    BaseProvider::closeDatabase();
}

std::string BaseProvider::localized(const std::string& key) {
    auto services = OVTextServices::shared();
    return services ? services->localizedStringForKey(key) : key;
}

bool BaseProvider::isPlainComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::shared_ptr<BaseProvider> BaseProvider::sharedProvider() {
    return std::static_pointer_cast<BaseProvider>(weak_from_this().lock());
}

// MARK: - Opening and closing

std::optional<std::filesystem::path> BaseProvider::databasePath() const {
    return std::nullopt;
}

bool BaseProvider::initializeDatabase() {
    const auto path = databasePath();
    if (!path) {
        return false;
    }
    fixDatabaseFile(path);
    auto backup = DatabaseBackupServices::shared();
    // The quick test keeps a large profile's opening short; the full one follows later.
    const bool intact = backup ? backup->testQuickIntegrity(*path)
                               : DatabaseBackupServices::testQuickIntegrityAtPath(*path);
    if (!intact) {
        auto userInterface = DatabaseUserInterface::shared();
        if (userInterface) {
            userInterface->disableHideWaitView();
            userInterface->showWaitViewWithType(DatabaseUserInterface::kWaitViewRepairingDatabase);
        }
        const bool repaired = backup && backup->repairDatabase(*path);
        if (!repaired) {
            if (auto profiles = OpenProfileServices::shared()) {
                profiles->forgetLastProfile();
            }
            if (userInterface) {
                userInterface->enableHideWaitView();
                userInterface->hideWaitView();
                userInterface->presentInfoAlert(localized("CantRepearedDatabaseMessage"),
                                                std::nullopt);
            }
            return false;
        }
        if (userInterface) {
            // Hiding stays disabled here: whoever reopens the profile enables it again.
            userInterface->hideWaitView();
        }
    }
    try {
        fixDatabaseFile(path);
        SQLiteConnectionPtr connection = SQLiteConnection::openConnectionForWriteAtPath(*path);
        if (connection) {
            // SQLite's default page cache (2 MiB) is smaller than what one batch of ledger
            // writes dirties across the transaction table's indexes: it would write pages out
            // and read them back within the transaction. The cache grows only as it is used.
            auto guard = connection->lockInTurn();
            sqlite3_exec(connection->pDb(), kPageCacheSize, nullptr, nullptr, nullptr);
        }
        waitForOtherConnections(connection);
        setConnection(std::move(connection));
        return true;
    } catch (...) {
        return false;
    }
}

void BaseProvider::closeDatabase() {
    OV_LOG_INFO("Database provider: close database start");
    {
        std::lock_guard<std::mutex> guard(databaseLock_);
        try {
            markAllStatementsFinished();
            SQLiteConnectionPtr connection;
            {
                std::lock_guard<std::mutex> pointerGuard(connectionMutex_);
                connection = connection_;
            }
            if (connection) {
                connection->closeWithError(nullptr);
            }
            std::lock_guard<std::mutex> pointerGuard(connectionMutex_);
            if (connection_ == connection) {
                connection_.reset();
            }
        } catch (const std::exception& exception) {
            OV_LOG_ERROR(std::string("Database provider: exception - ") + exception.what());
        } catch (...) {
            OV_LOG_ERROR("Database provider: exception - unknown");
        }
    }
    OV_LOG_INFO("Database provider: close database end");
}

SQLiteConnectionPtr BaseProvider::connection() const {
    std::lock_guard<std::mutex> guard(connectionMutex_);
    return connection_;
}

void BaseProvider::waitForOtherConnections(const SQLiteConnectionPtr& connection) {
    if (!connection || !connection->pDb()) {
        return;
    }
    auto guard = connection->lockInTurn();
    sqlite3_busy_timeout(connection->pDb(), kBusyTimeoutMilliseconds);
}

void BaseProvider::setConnection(SQLiteConnectionPtr connection) {
    std::lock_guard<std::mutex> guard(connectionMutex_);
    connection_ = std::move(connection);
}

// MARK: - Statement registry

void BaseProvider::registerStatement(const StatementPtr& statement) {
    std::lock_guard<std::mutex> guard(statementArrayLock_);
    statementArray_.push_back(statement);
}

void BaseProvider::unregisterStatement(const StatementPtr& statement) {
    std::lock_guard<std::mutex> guard(statementArrayLock_);
    statementArray_.erase(std::remove(statementArray_.begin(), statementArray_.end(), statement),
                          statementArray_.end());
}

void BaseProvider::markAllStatementsFinished() {
    std::vector<StatementPtr> statements;
    {
        std::lock_guard<std::mutex> guard(statementArrayLock_);
        statements.swap(statementArray_);
    }
    for (const StatementPtr& statement : statements) {
        statement->setFinished(true);
    }
}

std::vector<StatementPtr> BaseProvider::statementArray() const {
    std::lock_guard<std::mutex> guard(statementArrayLock_);
    return statementArray_;
}

// MARK: - Statements

void BaseProvider::reportException() noexcept {
    try {
        auto connection = this->connection();
        if (connection && connection->isOpen()) {
            presentDatabaseErrorAlert();
        }
    } catch (...) {
    }
}

bool BaseProvider::presentDatabaseErrorAlert() {
    if (showErrorDatabaseMessage_.exchange(true)) {
        return false;
    }
    if (auto userInterface = DatabaseUserInterface::shared()) {
        userInterface->presentInfoAlert(localized("ErrorWorkDatabaseMessage"), std::nullopt);
    }
    return true;
}

StatementPtr BaseProvider::prepareStatement(std::string_view sql) {
    SQLiteConnectionPtr connection = this->connection();
    if (!connection) {
        // Answered, but finished at once: every later operation on it is a no-op.
        auto statement = Statement::statemetWithSqliteStatement(nullptr, nullptr);
        registerStatement(statement);
        return statement;
    }
    bool corrupt = false;
    StatementPtr result;
    {
        auto guard = connection->lockInTurn();
        sqlite3_stmt* handle = nullptr;
        try {
            if (!fnd::ProtectedData::isAvailable()) {
                fixDatabaseFile(databasePath());
            }
            if (sqlite3* db = connection->pDb()) {
                if (sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
                    return nullptr;
                }
                const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()),
                                                  &handle, nullptr);
                if (rc != SQLITE_OK && connection->isOpen()) {
                    if (rc == SQLITE_CORRUPT) {
                        statementFinalize(Statement::statemetWithSqliteStatement(
                            std::exchange(handle, nullptr), connection));
                        corrupt = true;
                    } else if (handle) {
                        sqlite3_finalize(std::exchange(handle, nullptr));
                    }
                }
            }
            if (!corrupt && (handle || !connection->isOpen())) {
                result = Statement::statemetWithSqliteStatement(std::exchange(handle, nullptr),
                                                                connection);
                registerStatement(result);
            }
        } catch (...) {
            reportException();
            if (handle && !result) {
                try {
                    result = Statement::statemetWithSqliteStatement(handle, connection);
                    registerStatement(result);
                } catch (...) {
                    sqlite3_finalize(handle);
                    result = nullptr;
                }
            }
        }
    }
    if (corrupt) {
        // Asked for outside the connection lock: the repair closes this database.
        OpenProfileServices::requestRepairOfOpenProfile();
    }
    return result;
}

int BaseProvider::sqlite3_step(StatementPtr& statement) {
    if (!statement) {
        auto connection = this->connection();
        return connection && connection->isOpen() ? SQLITE_MISUSE : SQLITE_ERROR;
    }
    SQLiteConnectionPtr statementConnection = statement->connection();
    if (!statementConnection) {
        statement.reset();
        return SQLITE_DONE;
    }
    bool corrupt = false;
    int rc = SQLITE_ERROR;
    {
        auto guard = statementConnection->lockInTurn();
        if (statement->finished()) {
            statement.reset();
            return SQLITE_DONE;
        }
        auto connection = this->connection();
        if (!connection || !connection->isOpen()) {
            return SQLITE_ERROR;
        }
        try {
            rc = ::sqlite3_step(statement->statement());
            if (rc == SQLITE_CORRUPT) {
                statementFinalize(statement);
                statement.reset();
                corrupt = true;
                rc = SQLITE_DONE;
            }
        } catch (...) {
            reportException();
        }
    }
    if (corrupt) {
        OpenProfileServices::requestRepairOfOpenProfile();
    }
    return rc;
}

void BaseProvider::sqlite_finalize(const StatementPtr& statement) {
    retireStatement(statement, true);
}

void BaseProvider::sqlite_reset(const StatementPtr& statement) {
    retireStatement(statement, false);
}

void BaseProvider::retireStatement(const StatementPtr& statement, bool finalize) {
    if (!statement) {
        return;
    }
    try {
        SQLiteConnectionPtr connection = statement->connection();
        if (!connection) {
            statement->setFinished(true);
            unregisterStatement(statement);
            return;
        }
        auto guard = connection->lockInTurn();
        const bool wasFinished = statement->finished();
        statement->setFinished(true);
        // Also for a statement finished otherwise: it must not linger in the registry.
        unregisterStatement(statement);
        if (!connection->isOpen()) {
            return;
        }
        if (finalize) {
            if (!wasFinished) {
                statement->finalizeHandle();
            }
        } else if (statement->statement()) {
            sqlite3_reset(statement->statement());
        }
    } catch (...) {
    }
}

StatementPtr BaseProvider::prepareCachedStatement(std::string_view sql) {
    // Finished statements (their database closed or reopened) are never handed out again;
    // dropping them keeps the lists short. They are let go once the cache lock is released:
    // the last hold of a statement takes the connection lock, and the cache lock is a leaf.
    std::vector<StatementPtr> dropped;
    {
        std::lock_guard<std::mutex> guard(statementCacheMutex_);
        auto found = statementCache_.find(sql);
        if (found != statementCache_.end()) {
            auto& statements = found->second;
            const auto finished =
                std::stable_partition(statements.begin(), statements.end(),
                                      [](const StatementPtr& statement) {
                                          return !statement->finished();
                                      });
            dropped.assign(std::make_move_iterator(finished),
                           std::make_move_iterator(statements.end()));
            statements.erase(finished, statements.end());
            for (const StatementPtr& statement : statements) {
                if (!statement->isBusy()) {
                    statement->setIsBusy(true);
                    return statement;
                }
            }
        }
    }
    dropped.clear();
    // Prepared outside the cache lock, which is a leaf: the connection lock may be held by a
    // caller already.
    StatementPtr statement = prepareStatement(sql);
    if (!statement) {
        return nullptr;
    }
    statement->setIsBusy(true);
    std::lock_guard<std::mutex> guard(statementCacheMutex_);
    statementCache_[std::string(sql)].push_back(statement);
    return statement;
}

int CachedStatement::step() {
    return statement_ ? provider_.sqlite3_step(statement_) : SQLITE_DONE;
}

void BaseProvider::finalizeCachedStatement(const StatementPtr& statement) {
    if (!statement || !statement->connection()) {
        return;
    }
    try {
        auto guard = statement->connection()->lockInTurn();
        if (statement->finished()) {
            return;
        }
        if (sqlite3_stmt* handle = statement->statement()) {
            sqlite3_clear_bindings(handle);
            sqlite3_reset(handle);
        }
        statement->setIsBusy(false);
    } catch (...) {
    }
}

int BaseProvider::executeSQL(std::string_view sql, const std::vector<fnd::Value>& values) {
    StatementPtr statement = prepareStatement(sql);
    if (!statement) {
        return SQLITE_ERROR;
    }
    const StatementPtr keep = statement;
    int rc = statement->bindValues(values);
    if (rc == SQLITE_OK) {
        do {
            rc = sqlite3_step(statement);
        } while (rc == SQLITE_ROW);
    }
    sqlite_finalize(keep);
    return rc;
}

// MARK: - Transactions

int BaseProvider::executeTransactionSQL(const std::string& sql) {
    // Savepoints are opened and released once per journaled change: their few texts stay
    // prepared in the statement cache.
    StatementPtr statement = prepareCachedStatement(sql);
    if (!statement) {
        return SQLITE_ERROR;
    }
    const StatementPtr keep = statement;
    int rc = SQLITE_ROW;
    while (rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
    }
    finalizeCachedStatement(keep);
    return rc;
}

bool BaseProvider::beginTransaction() {
    return beginLevel(false);
}

bool BaseProvider::beginWholeTransaction() {
    return beginLevel(true);
}

bool BaseProvider::beginLevel(bool whole) {
    SQLiteConnectionPtr connection = this->connection();
    if (!connection) {
        return false;
    }
    // Held until the level ends (endLevel unlocks it).
    connection->lockInTurn().release();
    size_t depth = 0;
    size_t shared = 0;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(transactionsMutex_);
        depth = transactions_.size() + 1;
        // The connection lock is held: any open level is this thread's.
        if (!transactions_.empty()) {
            const OpenSavepoint& inner = transactions_.back();
            if (inner.connection == connection && (inner.whole || inner.savepoint != depth - 1)) {
                // Inside a whole level that already failed, nothing can commit any more.
                shared = inner.savepoint;
                failed = inner.failed;
            }
        }
    }
    if (!connection->isOpen()) {
        connection->mutex().unlock();
        return false;
    }
    const bool outermost = shared == 0 && sqlite3_get_autocommit(connection->pDb()) != 0;
    if (shared == 0 && executeTransactionSQL("SAVEPOINT " + savepointName(depth)) != SQLITE_DONE) {
        connection->mutex().unlock();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(transactionsMutex_);
        transactions_.push_back({connection, outermost, std::this_thread::get_id(), {},
                                 shared != 0 ? shared : depth, shared == 0 && whole, failed});
    }
    transactionDepth_.fetch_add(1);
    // The connection lock stays held until the matching commit or rollback.
    return true;
}

bool BaseProvider::commitTransaction() {
    return endTransaction(true);
}

bool BaseProvider::rollbackTransaction() {
    return endTransaction(false);
}

bool BaseProvider::endTransaction(bool commit) {
    SQLiteConnectionPtr connection;
    {
        std::lock_guard<std::mutex> guard(transactionsMutex_);
        if (transactions_.empty()) {
            return false;
        }
        connection = transactions_.back().connection;
    }
    std::vector<std::shared_ptr<TransactionWork>> work;
    bool ended = false;
    {
        // Re-entered by the owning thread; any other thread waits here until the owner is done and
        // then finds nothing of its own to end.
        auto guard = connection->lockInTurn();
        size_t depth = 0;
        bool outermost = false;
        size_t savepoint = 0;
        bool failed = false;
        {
            std::lock_guard<std::mutex> listGuard(transactionsMutex_);
            if (transactions_.empty() || transactions_.back().connection != connection) {
                return false;
            }
            depth = transactions_.size();
            outermost = transactions_.back().outermost;
            // Taken, not copied: the level leaves the list below whatever the outcome.
            work = std::move(transactions_.back().work);
            savepoint = transactions_.back().savepoint;
            failed = transactions_.back().failed;
        }
        // A level that shares a failed savepoint can only roll back.
        const bool release = commit && !failed;
        const bool lastLevel = depth == 1;
        if (release && lastLevel) {
            // Still inside the transaction: what must be stored before the commit is stored now.
            for (const auto& item : work) {
                item->willCommit();
            }
        }
        if (savepoint != depth) {
            // A level inside a whole one: a commit leaves everything to the whole level; a
            // rollback takes the whole level back to where it began, now, and fails it with
            // every level still open inside it.
            ended = release;
            if (!commit && failed) {
                ended = true;  // taken back already, with the level that failed first
            } else if (!commit) {
                ended = executeTransactionSQL("ROLLBACK TO SAVEPOINT " +
                                              savepointName(savepoint)) == SQLITE_DONE;
                std::lock_guard<std::mutex> listGuard(transactionsMutex_);
                for (size_t level = savepoint - 1; level + 1 < transactions_.size(); ++level) {
                    transactions_[level].failed = true;
                }
            }
        } else {
            const std::string name = savepointName(depth);
            ended = release && executeTransactionSQL("RELEASE SAVEPOINT " + name) == SQLITE_DONE;
            if (!ended) {
                // A rollback, or a commit SQLite refused (or one of a failed whole level): never
                // leave the level half-applied or open.
                const bool rolledBack =
                    executeTransactionSQL("ROLLBACK TO SAVEPOINT " + name) == SQLITE_DONE;
                executeTransactionSQL("RELEASE SAVEPOINT " + name);
                // Releasing the outermost savepoint is a commit, which a busy database refuses
                // again; the transaction it opened must still end, with nothing of it written.
                if (outermost && connection->isOpen() &&
                    sqlite3_get_autocommit(connection->pDb()) == 0) {
                    executeTransactionSQL("ROLLBACK");
                }
                ended = !commit && rolledBack;
            }
        }
        const bool committed = commit && ended;
        {
            std::lock_guard<std::mutex> listGuard(transactionsMutex_);
            transactions_.pop_back();
            if (committed && !transactions_.empty()) {
                // A nested level's work now waits for the enclosing level.
                auto& outer = transactions_.back().work;
                outer.insert(outer.end(), work.begin(), work.end());
                work.clear();
            }
        }
        transactionDepth_.fetch_sub(1);
        if (!committed) {
            for (const auto& item : work) {
                item->didRollBack();
            }
            work.clear();
        }
        connection->mutex().unlock();  // the hold taken by beginTransaction
    }
    // Only now is the connection free for other threads: the committed work may take locks
    // that rank before it.
    for (const auto& item : work) {
        item->didCommit();
    }
    return ended;
}

bool BaseProvider::addTransactionWork(std::shared_ptr<TransactionWork> work, bool outermost) {
    if (!work) {
        return false;
    }
    std::lock_guard<std::mutex> guard(transactionsMutex_);
    if (transactions_.empty() || transactions_.back().owner != std::this_thread::get_id()) {
        return false;
    }
    auto& level = outermost ? transactions_.front() : transactions_.back();
    level.work.push_back(std::move(work));
    return true;
}

bool BaseProvider::inTransactionOnThisThread() const {
    std::lock_guard<std::mutex> guard(transactionsMutex_);
    return !transactions_.empty() && transactions_.back().owner == std::this_thread::get_id();
}

int64_t BaseProvider::transactionDepth() const {
    return transactionDepth_.load();
}

// MARK: - Logic registry

std::shared_ptr<BaseLogic> BaseProvider::getLogicForType(const std::string& modelClassName) {
    std::lock_guard<std::recursive_mutex> guard(logicMutex_);
    if (auto found = logicDictionary_.find(modelClassName); found != logicDictionary_.end()) {
        return found->second;
    }
    LogicFactory::Maker maker = LogicFactory::shared().makerForModelClass(modelClassName);
    if (!maker) {
        return nullptr;
    }
    // Made under the registry lock, which the constructor may take again for other logics.
    std::shared_ptr<BaseLogic> logic = maker(sharedProvider(), modelClassName);
    if (logic) {
        logicDictionary_[modelClassName] = logic;
    }
    return logic;
}

std::map<std::string, std::shared_ptr<BaseLogic>> BaseProvider::logicDictionary() const {
    std::lock_guard<std::recursive_mutex> guard(logicMutex_);
    return {logicDictionary_.begin(), logicDictionary_.end()};
}

// MARK: - Object cache

fnd::ObjectPtr BaseProvider::getObject(const std::string& key,
                                       const std::string& expectedClassName) {
    if (key.empty()) {
        return nullptr;
    }
    fnd::ObjectPtr object;
    {
        std::lock_guard<std::mutex> guard(objectMutex_);
        auto found = objectDictionary_.find(key);
        if (found == objectDictionary_.end()) {
            return nullptr;
        }
        object = found->second;
    }
    if (object && !object->isKindOf(expectedClassName)) {
        OV_LOG_DEBUG("Get object other class (good_class = " + expectedClassName +
                     ", object_class = " + object->className() + ")");
        return nullptr;
    }
    return object;
}

void BaseProvider::setObject(const fnd::ObjectPtr& object, const std::string& key) {
    if (!object || key.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(objectMutex_);
    objectDictionary_[key] = object;
}

void BaseProvider::removeObjectForKey(const std::string& key) {
    if (key.empty()) {
        return;
    }
    std::lock_guard<std::mutex> guard(objectMutex_);
    objectDictionary_.erase(key);
}

void BaseProvider::clearAllObjects() {
    std::unordered_map<std::string, fnd::ObjectPtr> released;
    {
        std::lock_guard<std::mutex> guard(objectMutex_);
        released.swap(objectDictionary_);
    }
    // The objects are released outside the lock, which stays a leaf even if a destructor
    // reaches back into the provider.
}

// MARK: - Paths

std::filesystem::path BaseProvider::documentsPath() {
    return fnd::Sandbox::documents();
}

std::filesystem::path BaseProvider::tmpPath() {
    std::filesystem::path path = fnd::Sandbox::temporary();
    OVFilesUtils::fixProtectionAndPermissionAtPath(path);
    return path;
}

std::filesystem::path BaseProvider::tmpiCloudPath() {
    return documentsPath() / ".tmpiCloudPath";
}

std::filesystem::path BaseProvider::tmpEncryptionPath() {
    return documentsPath() / ".tmpEncryptionPath";
}

std::filesystem::path BaseProvider::firstiCloudPath() {
    return documentsPath() / ".firstRunPath";
}

std::filesystem::path BaseProvider::getOfxLogFilePath(bool removeExisting) {
    std::filesystem::path path = documentsPath() / ".OfxLog.txt";
    if (removeExisting) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return path;
}

std::optional<std::filesystem::path> BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(
    const std::string& cashFlowPrimaryKey) {
    if (!isPlainComponent(cashFlowPrimaryKey)) {
        return std::nullopt;
    }
    std::filesystem::path path = documentsPath() / (".OfxLog" + cashFlowPrimaryKey + ".txt");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return path;
}

std::filesystem::path BaseProvider::getOfxReportDataFilePath() {
    return documentsPath() / ".reportData.txt";
}

}  // namespace orv
