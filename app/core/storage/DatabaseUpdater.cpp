#include "app/core/storage/DatabaseUpdater.h"

#include <cmath>
#include <exception>
#include <limits>
#include <utility>

#include <sqlite3.h>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/storage/DatabaseLayout.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

// The savepoint that holds one step and its version.
constexpr const char* kStepSavepoint = "orv_migration_step";

// Savepoint names go into the SQL text, so only plain identifiers are accepted.
bool isSavepointName(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    for (char c : name) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// Failures after which nothing more can be written safely; any other failure of a statement
// (a constraint, a column that exists already, a missing table) is the statement's own.
bool isHardFailure(int rc) {
    switch (rc & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_READONLY:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_NOMEM:
        case SQLITE_BUSY:
            return true;
        default:
            return false;
    }
}

}  // namespace

// MARK: - Step table

void DatabaseUpdater::StepTable::addStep(int32_t fromVersion, Step step) {
    std::lock_guard<std::mutex> guard(mutex_);
    steps_[fromVersion] = std::move(step);
}

DatabaseUpdater::Step DatabaseUpdater::StepTable::stepForVersion(int32_t fromVersion) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = steps_.find(fromVersion);
    return found != steps_.end() ? found->second : Step();
}

bool DatabaseUpdater::StepTable::hasStep(int32_t fromVersion) const {
    std::lock_guard<std::mutex> guard(mutex_);
    auto found = steps_.find(fromVersion);
    return found != steps_.end() && static_cast<bool>(found->second);
}

void DatabaseUpdater::StepTable::setFinalLayout(std::shared_ptr<const DatabaseLayout> layout) {
    std::lock_guard<std::mutex> guard(mutex_);
    finalLayout_ = std::move(layout);
}

std::shared_ptr<const DatabaseLayout> DatabaseUpdater::StepTable::finalLayout() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return finalLayout_;
}

std::shared_ptr<DatabaseUpdater::StepTable> DatabaseUpdater::sharedSteps() {
    static const std::shared_ptr<StepTable> table = std::make_shared<StepTable>();
    return table;
}

void DatabaseUpdater::registerStep(int32_t fromVersion, Step step) {
    sharedSteps()->addStep(fromVersion, std::move(step));
}

const std::vector<DatabaseUpdater::IndexDefinition>& DatabaseUpdater::indexes() {
    // Dates order the ledger's lists; the key columns serve the lookups of an account's, an
    // import's and a plan's transactions and a category's split lines, which scan the whole table
    // without them. The account columns carry the date as well, so that an account's first
    // transaction of a kind is found without reading all of its rows.
    static const std::vector<IndexDefinition> list = {
        {"orvaneIndex_transactions_date_asc", "transactions", "date", false, true},
        {"orvaneIndex_transactions_date_desc", "transactions", "date", true, true},
        {"orvaneIndex_planItem_beginDate_asc", "planItem", "beginDate", false, true},
        {"orvaneIndex_planItem_beginDate_desc", "planItem", "beginDate", true, true},
        {"orvaneIndex_currency_key_asc", "currency", "key", false, true},
        {"orvaneIndex_sync_systemDate_asc", "sync", "systemDate", false, true},
        {"orvaneIndex_sync_systemDate_desc", "sync", "systemDate", true, true},
        {"orvaneIndex_importedTransactionLog_systemDate_desc", "importedTransactionLog",
         "importedDate", true, true},
        {"orvaneIndex_splitTransaction_transactionsPrimaryKey_asc", "splitTransaction",
         "transactionsPrimaryKey", false, true},
        {"orvaneIndex_transactions_planDate_asc", "transactions", "planDate", false, false},
        {"orvaneIndex_transactions_cashFlowPrimaryKey_date_asc", "transactions",
         "cashFlowPrimaryKey", false, false, "date"},
        {"orvaneIndex_transactions_secondCashFlowPrimaryKey_date_asc", "transactions",
         "secondCashFlowPrimaryKey", false, false, "date"},
        {"orvaneIndex_transactions_assetsPrimaryKey_date_asc", "transactions", "assetsPrimaryKey",
         false, false, "date"},
        {"orvaneIndex_transactions_liabilitiesPrimaryKey_date_asc", "transactions",
         "liabilitiesPrimaryKey", false, false, "date"},
        {"orvaneIndex_transactions_importId_asc", "transactions", "importId", false, false},
        {"orvaneIndex_transactions_planPrimaryKey_asc", "transactions", "planPrimaryKey", false,
         false},
        // A statement import looks up the log record of every line's transaction.
        {"orvaneIndex_importedTransactionLog_transactionPrimaryKey_asc", "importedTransactionLog",
         "transactionPrimaryKey", false, false},
        // The actual amounts of a budget's categories since their first plans.
        {"orvaneIndex_splitTransaction_categoryPrimaryKey_asc", "splitTransaction",
         "categoryPrimaryKey", false, false},
        // Planned and automatic masters, a few rows among the registered ones, are read by
        // class up to a date; by a date index alone each such read walks nearly every row. The
        // index holds those rows only: an index on the class would be taken for the reads of the
        // registered rows as well, where it is slower than the plans they have. The statements
        // bind the classes, which SQLite matches against this condition.
        {"orvaneIndex_transactions_planned_date_asc", "transactions", "date", false, false, nullptr,
         "(transactionClassType = 1 OR transactionClassType = 2)"},
        // A bank import finds each loaded transaction's earlier record by the provider's account
        // and transaction ids; without the index every loaded transaction read the whole table.
        {"orvaneIndex_onlineCategories_accountId_transactionId_asc", "onlineCategories",
         "accountId", false, false, "transactionId"},
    };
    return list;
}

const DatabaseUpdater::IndexDefinition* DatabaseUpdater::indexNamed(std::string_view name) {
    for (const IndexDefinition& index : indexes()) {
        if (name == index.name) {
            return &index;
        }
    }
    return nullptr;
}

std::string DatabaseUpdater::createIndexStatement(const IndexDefinition& index) {
    return std::string("CREATE INDEX IF NOT EXISTS `") + index.name + "` ON `" + index.table +
           "` (`" + index.column + "` " + (index.descending ? "DESC" : "ASC") +
           (index.secondColumn ? std::string(", `") + index.secondColumn + "` ASC"
                               : std::string()) +
           ")" + (index.where ? std::string(" WHERE ") + index.where : std::string());
}

const std::vector<std::pair<std::string, std::string>>& DatabaseUpdater::indexStatements() {
    static const std::vector<std::pair<std::string, std::string>> statements = [] {
        std::vector<std::pair<std::string, std::string>> list;
        for (const IndexDefinition& index : indexes()) {
            list.emplace_back(index.name, createIndexStatement(index));
        }
        return list;
    }();
    return statements;
}

// MARK: - Creation

DatabaseUpdater::DatabaseUpdater(SQLiteConnectionPtr connection, std::filesystem::path accountPath)
    : connection_(std::move(connection)),
      accountPath_(std::move(accountPath)),
      steps_(sharedSteps()) {}

// MARK: - Migration

int32_t DatabaseUpdater::firstMissingStep(int32_t from) const {
    for (int32_t version = from; version <= kLastStep; ++version) {
        if (!isVersionWithoutStep(version) && !(steps_ && steps_->hasStep(version))) {
            return version;
        }
    }
    return 0;
}

DatabaseUpdater::Failure DatabaseUpdater::inspectStoredSchema(int64_t& storedVersion) {
    auto damaged = [](const std::string& why) {
        OV_LOG_ERROR("DatabaseUpdater: The profile database is damaged (" + why +
                     "); it is not opened and stays unchanged");
        return Failure::Damaged;
    };
    if (!connection_ || !connection_->isOpen()) {
        return Failure::NoServiceRow;
    }
    std::string type;
    int rc = SQLITE_ERROR;
    if (StatementPtr statement =
            prepareStatement("SELECT typeof(versionNumber), versionNumber FROM `service`")) {
        rc = sqlite_step(statement);
        if (rc == SQLITE_ROW) {
            type = statementColumnString(statement, 0);
            storedVersion = statementColumnInt64(statement, 1);
        }
        sqlite_finalize(statement);
    } else {
        std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
        rc = connection_->pDb() ? sqlite3_errcode(connection_->pDb()) : SQLITE_MISUSE;
    }
    if (rc == SQLITE_ERROR) {
        // No `service` table, or no version column in it.
        return damaged("its schema version cannot be read");
    }
    if (rc != SQLITE_ROW) {
        // No row, or the file could not be read just now (busy, an I/O error).
        return Failure::NoServiceRow;
    }
    // Every edition writes a whole number from 1 up, within the row's 32 bits.
    if (type != "integer" || storedVersion < 1 ||
        storedVersion > std::numeric_limits<int32_t>::max()) {
        return damaged("its schema version is not a version of any edition");
    }
    // A current database is taken as it is, so it must be whole now; an older one is held
    // against the layout by its last step, a newer one is refused by the provider.
    std::shared_ptr<const DatabaseLayout> layout = steps_ ? steps_->finalLayout() : nullptr;
    if (storedVersion != kCurrentVersion || !layout) {
        return Failure::None;
    }
    std::optional<std::string> difference;
    {
        std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
        difference = layout->tableDifferenceIn(connection_->pDb());
    }
    return difference ? damaged(*difference) : Failure::None;
}

SystemInfoPtr DatabaseUpdater::checkDatabaseVersion() {
    int64_t storedVersion = 0;
    failure_ = inspectStoredSchema(storedVersion);
    if (failure_ != Failure::None) {
        return nullptr;
    }
    // Moves of the default categories a step kept but the settings store never got.
    makeKeptDefaultCategoryMoves();
    const auto startVersion = static_cast<int32_t>(storedVersion);
    if (startVersion > kCurrentVersion) {
        // Written by a newer edition: left exactly as it is for the provider to refuse.
        return getSystemInfo();
    }
    if (startVersion >= 1 && startVersion <= kLastStep) {
        if (const int32_t missing = firstMissingStep(startVersion)) {
            OV_LOG_ERROR("DatabaseUpdater: The profile database at version " +
                         std::to_string(startVersion) + " needs the migration step from version " +
                         std::to_string(missing) + ", which this build does not have; it is " +
                         "not opened and stays unchanged");
            failure_ = Failure::MissingStep;
            return nullptr;
        }
    }

    int32_t running = startVersion;
    auto runSteps = [&](int32_t last) {
        for (; running <= last; ++running) {
            if (!runStep(running)) {
                failure_ = Failure::StepFailed;
                return false;
            }
        }
        return true;
    };

    if (running >= 1 && running <= kLastEarlyVersion && !runSteps(kLastEarlyVersion)) {
        return nullptr;
    }
    if (versionNumberNotRelativeiCloud() == 0 && beginSavepoint(kStepSavepoint)) {
        updateDatabaseWithouChangeStructure_0();
        setVersionNumberNotRelativeiCloud(1);
        if (!releaseSavepoint(kStepSavepoint)) {
            rollbackSavepoint(kStepSavepoint);
        }
    }
    if (running > kLastEarlyVersion && running <= kLastStep && !runSteps(kLastStep)) {
        return nullptr;
    }
    if (running != startVersion || indexesMissing()) {
        updateIndexes();
    }
    SystemInfoPtr info = getSystemInfo();
    if (!info) {
        failure_ = Failure::NoServiceRow;
    }
    return info;
}

bool DatabaseUpdater::runStep(int32_t fromVersion) {
    Step step;
    if (!isVersionWithoutStep(fromVersion)) {
        step = steps_ ? steps_->stepForVersion(fromVersion) : Step();
        if (!step) {
            return false;
        }
    }
    stepFailed_ = false;
    runningStep_ = fromVersion;
    keyCounter_ = 0;
    afterRelease_.clear();
    categoryMovesKept_ = false;
    // The step's savepoint opens the transaction unless the caller holds one already; only
    // then may a refused release be ended with a full rollback.
    const bool outermost =
        connection_ && connection_->isOpen() && sqlite3_get_autocommit(connection_->pDb()) != 0;
    if (!beginSavepoint(kStepSavepoint)) {
        OV_LOG_ERROR("DatabaseUpdater: Cannot begin the migration step from version " +
                     std::to_string(fromVersion));
        return false;
    }
    bool done = true;
    inStep_ = true;
    if (step) {
        try {
            done = step(*this);
        } catch (const std::exception& exception) {
            OV_LOG_ERROR("DatabaseUpdater: The migration step from version " +
                         std::to_string(fromVersion) + " failed: " + exception.what());
            done = false;
        } catch (...) {
            OV_LOG_ERROR("DatabaseUpdater: The migration step from version " +
                         std::to_string(fromVersion) + " failed");
            done = false;
        }
    }
    if (done && !stepFailed_ && fromVersion == kLastStep) {
        done = finishLastStep();
    }
    if (done && stepFailed_) {
        OV_LOG_ERROR("DatabaseUpdater: The migration step from version " +
                     std::to_string(fromVersion) + " could not finish its work");
        done = false;
    }
    // The version goes in with the step's rows, so the two are never written apart.
    if (done && setVersion(fromVersion + 1) && !stepFailed_ && releaseSavepoint(kStepSavepoint)) {
        inStep_ = false;
        std::vector<std::function<void()>> released;
        released.swap(afterRelease_);
        for (const auto& work : released) {
            work();
        }
        return true;
    }
    // The rollback's own statements must run, whatever failed before them.
    inStep_ = false;
    afterRelease_.clear();
    rollbackSavepoint(kStepSavepoint);
    // A release that SQLite refused (the file busy elsewhere) leaves the transaction open:
    // end it, so that nothing of the step is committed later by someone else's statement.
    if (outermost && connection_->isOpen() && sqlite3_get_autocommit(connection_->pDb()) == 0) {
        executeSQL("ROLLBACK");
    }
    return false;
}

std::string DatabaseUpdater::newPrimaryKey() {
    const int32_t counter = keyCounter_++;
    return keyMaker_ ? keyMaker_(runningStep_, counter) : fnd::makeUUIDString();
}

void DatabaseUpdater::afterStepReleased(std::function<void()> work) {
    if (!work) {
        return;
    }
    if (inStep_) {
        afterRelease_.push_back(std::move(work));
    } else {
        work();
    }
}

namespace database_updater {

// The default-category moves a step kept for the settings store (moveDefaultCategory).
constexpr const char* kKeptCategoryMoves = "orv_pending_default_categories";

}  // namespace database_updater

void DatabaseUpdater::moveDefaultCategory(int sides, const std::string& oldKey,
                                          const std::string& newKey) {
    if (!settingsHandler_ || oldKey == newKey) {
        return;
    }
    if (!inStep_) {
        if ((sides & kIncomeSide) && settingsHandler_->incomeCategoryPrimaryKey() == oldKey) {
            settingsHandler_->setIncomeCategoryPrimaryKey(newKey);
        }
        if ((sides & kOutcomeSide) && settingsHandler_->outcomeCategoryPrimaryKey() == oldKey) {
            settingsHandler_->setOutcomeCategoryPrimaryKey(newKey);
        }
        return;
    }
    const std::string table = database_updater::kKeptCategoryMoves;
    executeSQL("CREATE TABLE IF NOT EXISTS `" + table +
               "` (`sides` INTEGER NOT NULL, `oldKey` TEXT NOT NULL, `newKey` TEXT NOT NULL)");
    executeSQL("INSERT INTO `" + table + "` (`sides`, `oldKey`, `newKey`) VALUES (?, ?, ?)",
               {fnd::Value(int64_t{sides}), fnd::Value(oldKey), fnd::Value(newKey)});
    if (!categoryMovesKept_) {
        categoryMovesKept_ = true;
        afterStepReleased([this] { makeKeptDefaultCategoryMoves(); });
    }
}

void DatabaseUpdater::makeKeptDefaultCategoryMoves() {
    const std::string table = database_updater::kKeptCategoryMoves;
    if (!settingsHandler_ || inStep_ || !existTable(table)) {
        return;
    }
    struct Move {
        int sides;
        std::string oldKey;
        std::string newKey;
    };
    std::vector<Move> moves;
    StatementPtr statement =
        prepareStatement("SELECT `sides`, `oldKey`, `newKey` FROM `" + table + "` ORDER BY rowid");
    if (!statement) {
        return;
    }
    while (sqlite_step(statement) == SQLITE_ROW) {
        moves.push_back({static_cast<int>(statementColumnInt64(statement, 0)),
                         statementColumnString(statement, 1), statementColumnString(statement, 2)});
    }
    sqlite_finalize(statement);
    // Making a move twice changes nothing: a move applies only while the settings still name
    // its old key. So the table goes only once every move is made.
    for (const Move& move : moves) {
        moveDefaultCategory(move.sides, move.oldKey, move.newKey);
    }
    if (!executeSQL("DROP TABLE IF EXISTS `" + table + "`")) {
        OV_LOG_ERROR(
            "DatabaseUpdater: The default-category moves could not be forgotten; they "
            "are made again at the next opening");
    }
}

bool DatabaseUpdater::finishLastStep() {
    createIndexes();
    if (stepFailed_) {
        return false;
    }
    std::shared_ptr<const DatabaseLayout> layout = steps_ ? steps_->finalLayout() : nullptr;
    if (!layout) {
        return true;
    }
    std::optional<std::string> difference;
    {
        std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
        difference = layout->differenceIn(connection_->pDb());
    }
    if (difference) {
        OV_LOG_ERROR("DatabaseUpdater: The migrated profile database is not current (" +
                     *difference + "); its last version is not written");
        return false;
    }
    return true;
}

void DatabaseUpdater::updateDatabaseWithouChangeStructure_0() {
    if (!existColumn("versionNumberNotRelativeiCloud", "service")) {
        executeSQL(
            "ALTER TABLE `service` ADD COLUMN `versionNumberNotRelativeiCloud` INTEGER DEFAULT 1");
    }
}

void DatabaseUpdater::createIndexes() {
    for (const auto& [name, sql] : indexStatements()) {
        executeSQL(sql);
    }
}

void DatabaseUpdater::updateIndexes() {
    const bool savepoint = beginSavepoint(kStepSavepoint);
    createIndexes();
    if (savepoint && !releaseSavepoint(kStepSavepoint)) {
        rollbackSavepoint(kStepSavepoint);
    }
}

bool DatabaseUpdater::indexesMissing() {
    if (!existTable("transactions")) {
        return false;
    }
    for (const IndexDefinition& index : indexes()) {
        // An index of a table the database lacks cannot be made; asking again at every
        // opening would change nothing.
        if (!existTable(index.table)) {
            continue;
        }
        StatementPtr statement =
            prepareStatement("SELECT name FROM sqlite_master WHERE type='index' AND name=?");
        if (!statement) {
            return false;
        }
        statementBindText(statement, 1, index.name, -1);
        const bool present = sqlite_step(statement) == SQLITE_ROW;
        sqlite_finalize(statement);
        if (!present) {
            return true;
        }
    }
    return false;
}

// MARK: - The service row

int32_t DatabaseUpdater::readInt(const char* sql) {
    StatementPtr statement = prepareStatement(sql);
    if (!statement) {
        return 0;
    }
    const int32_t value =
        sqlite_step(statement) == SQLITE_ROW ? statementColumnInt(statement, 0) : 0;
    sqlite_finalize(statement);
    return value;
}

int32_t DatabaseUpdater::version() {
    return readInt("SELECT versionNumber FROM `service`");
}

bool DatabaseUpdater::setVersion(int32_t version) {
    update_ = true;
    return executeSQL("UPDATE `service` SET versionNumber=?", {fnd::Value(int64_t{version})});
}

int32_t DatabaseUpdater::versionNumberNotRelativeiCloud() {
    if (!existColumn("versionNumberNotRelativeiCloud", "service")) {
        return 0;
    }
    return readInt("SELECT versionNumberNotRelativeiCloud FROM `service`");
}

bool DatabaseUpdater::setVersionNumberNotRelativeiCloud(int32_t value) {
    return executeSQL("UPDATE `service` SET versionNumberNotRelativeiCloud = ?",
                      {fnd::Value(int64_t{value})});
}

SystemInfoPtr DatabaseUpdater::getSystemInfo() {
    // A database of a newer edition may lack the counter column; its row is still read, so
    // that its provider can tell the user why it is refused.
    const bool hasCounter = existColumn("versionNumberNotRelativeiCloud", "service");
    StatementPtr statement = prepareStatement(
        hasCounter ? "SELECT versionNumber, currencyUpdate, syncCount, autoUpdateCurrency, "
                     "versionNumberNotRelativeiCloud, showLocalNotifications, notifiedSettings "
                     "FROM `service`"
                   : "SELECT versionNumber, currencyUpdate, syncCount, autoUpdateCurrency, 0, "
                     "showLocalNotifications, notifiedSettings FROM `service`");
    if (!statement) {
        return nullptr;
    }
    SystemInfoPtr info;
    if (sqlite_step(statement) == SQLITE_ROW) {
        info = std::make_shared<SystemInfo>();
        info->setVersionNumber(statementColumnInt(statement, 0));
        const int64_t currencyUpdate = statementColumnInt64(statement, 1);
        info->setCurrencyUpdate(currencyUpdate != 0 ? std::optional<fnd::Date>(fnd::Date(
                                                          static_cast<double>(currencyUpdate)))
                                                    : std::nullopt);
        info->setSyncCount(statementColumnInt(statement, 2));
        info->setAutoUpdateCurrency(statementColumnInt(statement, 3) != 0);
        info->setVersionNumberNotRelativeiCloud(statementColumnInt(statement, 4));
        info->setShowLocalNotifications(statementColumnInt(statement, 5) != 0);
        info->setNotifiedSettings(statementColumnInt(statement, 6));
    }
    sqlite_finalize(statement);
    return info;
}

bool DatabaseUpdater::updateSystemInfo(const SystemInfo& systemInfo) {
    int64_t currencyUpdate = 0;
    if (auto date = systemInfo.currencyUpdate()) {
        // Whole seconds, rounded down; 64 bits so that dates past 2038 survive.
        currencyUpdate = static_cast<int64_t>(std::floor(date->timeIntervalSince1970()));
    }
    return executeSQL(
        "UPDATE `service` SET versionNumber=?, currencyUpdate=?, syncCount = ?, "
        "autoUpdateCurrency=?, versionNumberNotRelativeiCloud = ?, showLocalNotifications=?, "
        "notifiedSettings=?",
        {fnd::Value(int64_t{systemInfo.versionNumber()}), fnd::Value(currencyUpdate),
         fnd::Value(int64_t{systemInfo.syncCount()}),
         fnd::Value(int64_t{systemInfo.autoUpdateCurrency() ? 1 : 0}),
         fnd::Value(int64_t{systemInfo.versionNumberNotRelativeiCloud()}),
         fnd::Value(int64_t{systemInfo.showLocalNotifications() ? 1 : 0}),
         fnd::Value(int64_t{systemInfo.notifiedSettings()})});
}

// MARK: - Probes

bool DatabaseUpdater::existTable(const std::string& tableName) {
    if (!connection_) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
    sqlite3* db = connection_->pDb();
    return db != nullptr && databaseHasTable(db, tableName);
}

bool DatabaseUpdater::existColumn(const std::string& columnName, const std::string& tableName) {
    if (!connection_) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
    sqlite3* db = connection_->pDb();
    return db != nullptr && databaseHasColumn(db, tableName, columnName);
}

// MARK: - Statements

StatementPtr DatabaseUpdater::prepareStatement(std::string_view sql) {
    if (!connection_ || sql.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return nullptr;
    }
    // After a hard failure SQLite may have rolled the whole transaction back already; what a
    // step ran from then on would be committed one statement at a time.
    if (inStep_ && stepFailed_) {
        return nullptr;
    }
    try {
        std::lock_guard<std::recursive_mutex> guard(connection_->mutex());
        sqlite3* db = connection_->pDb();
        if (db == nullptr) {
            return nullptr;
        }
        sqlite3_stmt* handle = nullptr;
        const int rc =
            sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &handle, nullptr);
        noteResult(rc);
        if (rc != SQLITE_OK || handle == nullptr) {
            sqlite3_finalize(handle);
            return nullptr;
        }
        return Statement::statemetWithSqliteStatement(handle, connection_);
    } catch (...) {
        return nullptr;
    }
}

int DatabaseUpdater::sqlite_step(const StatementPtr& statement) {
    if (!statement || !statement->connection()) {
        return SQLITE_ERROR;
    }
    try {
        std::lock_guard<std::recursive_mutex> guard(statement->connection()->mutex());
        if (statement->finished() || statement->statement() == nullptr) {
            return SQLITE_ERROR;
        }
        const int rc = ::sqlite3_step(statement->statement());
        noteResult(rc);
        return rc;
    } catch (...) {
        return SQLITE_ERROR;
    }
}

void DatabaseUpdater::sqlite_finalize(const StatementPtr& statement) {
    if (!statement || !statement->connection()) {
        return;
    }
    try {
        std::lock_guard<std::recursive_mutex> guard(statement->connection()->mutex());
        if (!statement->finished()) {
            statement->finalizeHandle();
        }
        statement->setFinished(true);
    } catch (...) {
    }
}

void DatabaseUpdater::noteResult(int rc) {
    if (isHardFailure(rc) && !stepFailed_) {
        stepFailed_ = true;
        sqlite3* db = connection_ ? connection_->pDb() : nullptr;
        OV_LOG_ERROR(std::string("DatabaseUpdater: SQLite failed during the migration: ") +
                     (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    }
}

bool DatabaseUpdater::executeSQL(std::string_view sql, const std::vector<fnd::Value>& values) {
    StatementPtr statement = prepareStatement(sql);
    if (!statement) {
        return false;
    }
    int rc = statement->bindValues(values);
    if (rc == SQLITE_OK) {
        do {
            rc = sqlite_step(statement);
        } while (rc == SQLITE_ROW);
    }
    sqlite_finalize(statement);
    return rc == SQLITE_DONE;
}

bool DatabaseUpdater::beginSavepoint(const std::string& name) {
    return isSavepointName(name) && executeSQL("SAVEPOINT " + name);
}

bool DatabaseUpdater::releaseSavepoint(const std::string& name) {
    return isSavepointName(name) && executeSQL("RELEASE SAVEPOINT " + name);
}

void DatabaseUpdater::rollbackSavepoint(const std::string& name) {
    if (!isSavepointName(name)) {
        return;
    }
    executeSQL("ROLLBACK TO SAVEPOINT " + name);
    executeSQL("RELEASE SAVEPOINT " + name);
}

}  // namespace orv
