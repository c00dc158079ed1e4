#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/storage/SQLiteConnection.h"
#include "app/core/storage/Statement.h"
#include "app/core/storage/SystemInfo.h"
#include "platform/foundation/Value.h"

namespace orv {

class DatabaseLayout;
class ProfileSettingsStore;

// Brings one profile database from the schema version its `service` row carries up to the
// newest, one numbered step at a time, and reads and writes that row for its callers.
//
// Step N migrates a database FROM version N; after it the driver writes N + 1. Versions 40 and
// 65 advance without a step. Each step and the version it writes run in one savepoint, so a
// step that is interrupted (the process ends, the step throws) leaves nothing half-applied and
// runs again whole next time.
//
// Inside a step a statement that fails for a reason of its own (a column that exists already,
// a table that is not there) is passed over and the step goes on. A step fails, is rolled back
// and stops the migration with the version where it was when it answers false or throws, when
// it calls failStep() (a table rebuild that had to be undone), or when SQLite failed under it
// in a way that says nothing more can be written safely: the disk is full, an I/O error, a
// read-only or corrupt file, no memory, or the file busy in another connection.
//
// The last step also makes the indexes and checks the schema against the layout its step
// table names (the template's, see DatabaseLayout): the last version is written only over a
// database that has every listed table, column and index.
//
// The steps live in a StepTable that other files fill at start-up (registerStep); the driver
// refuses, before changing anything, a database that needs a step the table lacks.
//
// An updater works on a connection that is already open, on the caller's thread; it never opens
// or closes the connection. The caller keeps other users of the database away meanwhile.
class DatabaseUpdater {
public:
    // A migration step. It answers false only when the migration must stop (the database
    // could not be converted safely); the version then stays where it was.
    using Step = std::function<bool(DatabaseUpdater&)>;

    // The steps by the version they migrate from. Filled at start-up, read by every migration.
    class StepTable {
    public:
        // Adds or replaces the step that migrates from `fromVersion`.
        void addStep(int32_t fromVersion, Step step);
        // The step, or an empty function.
        Step stepForVersion(int32_t fromVersion) const;
        bool hasStep(int32_t fromVersion) const;
        // The layout the last step must leave; none: the schema is not checked.
        void setFinalLayout(std::shared_ptr<const DatabaseLayout> layout);
        std::shared_ptr<const DatabaseLayout> finalLayout() const;

    private:
        mutable std::mutex mutex_;
        std::map<int32_t, Step> steps_;
        std::shared_ptr<const DatabaseLayout> finalLayout_;
    };

    // Why the last checkDatabaseVersion answered nothing.
    enum class Failure {
        None,
        // A step the database needs is not in the table: it is too old for this build.
        MissingStep,
        // A step answered false, threw, failed (see above), or its savepoint could not be
        // written; or the last step left a schema that differs from its layout.
        StepFailed,
        // The `service` row could not be read, before or after the steps.
        NoServiceRow,
        // The file is no profile database of any edition: its stored version is not a whole
        // number from 1 up, or a database at the latest version lacks a table or a column of
        // the step table's layout. Found before anything is written; the file stays as it is.
        Damaged,
    };

    // The number of the last step, and the version of a database every step has run on: the
    // schema's version. A database above kCurrentVersion comes from a newer edition and is
    // refused by its provider.
    static constexpr int32_t kLastStep = 80;
    static constexpr int32_t kCurrentVersion = kLastStep + 1;
    // The last version of the first migration run; the fix-up counter is set between the runs.
    static constexpr int32_t kLastEarlyVersion = 47;

    // True for the versions the driver raises without a step (40 and 65).
    static bool isVersionWithoutStep(int32_t version) { return version == 40 || version == 65; }

    // The application's step table.
    static std::shared_ptr<StepTable> sharedSteps();
    // Adds a step to the application's table.
    static void registerStep(int32_t fromVersion, Step step);

    // An index of the profile database, made by step 58, step 80 or the index step.
    struct IndexDefinition {
        const char* name;
        const char* table;
        const char* column;
        bool descending;
        // Made by step 58 (databases from version 59 carry it); the others only by the index
        // step.
        bool madeByStep58;
        // A second column, ascending, after the first (none: an index of one column).
        const char* secondColumn = nullptr;
        // The rows the index holds, as the condition of its WHERE clause (none: every row).
        const char* where = nullptr;
    };
    // Every index of a current profile database, in the order the index step makes them.
    static const std::vector<IndexDefinition>& indexes();
    // The one of them named `name`; none for another name.
    static const IndexDefinition* indexNamed(std::string_view name);
    // "CREATE INDEX IF NOT EXISTS" of one of them.
    static std::string createIndexStatement(const IndexDefinition& index);
    // The indexes the index step makes sure of, as (name, CREATE statement) pairs in the order
    // they are created: all of indexes().
    static const std::vector<std::pair<std::string, std::string>>& indexStatements();

    DatabaseUpdater(SQLiteConnectionPtr connection, std::filesystem::path accountPath);

    // Checks that the file is a profile database (the stored version and, at the latest
    // version, the tables and columns of the step table's layout; missing indexes are made
    // again), runs every due step and answers the `service` row afterwards; nothing when the
    // file is damaged, the migration stopped or the row is missing (see failure()).
    SystemInfoPtr checkDatabaseVersion();
    Failure failure() const { return failure_; }

    // The number of the last step (kLastStep), as the provider's newer-edition test reads it.
    int32_t currentVersion() const { return kLastStep; }
    // `versionNumber` of the first `service` row; 0 without a row or when the read fails.
    int32_t version();
    // Writes the version and sets update(); false when the row could not be written.
    bool setVersion(int32_t version);
    // The data fix-up counter; 0 when the column or the row is missing.
    int32_t versionNumberNotRelativeiCloud();
    bool setVersionNumberNotRelativeiCloud(int32_t value);
    // The `service` row, or nothing without one.
    SystemInfoPtr getSystemInfo();
    // Writes the seven fields of the row (the date as whole seconds, 0 for none); does not
    // touch update(). False when the statement did not finish.
    bool updateSystemInfo(const SystemInfo& systemInfo);

    // Adds the fix-up counter column (default 1) when the `service` table lacks it.
    void updateDatabaseWithouChangeStructure_0();
    // Creates the indexes of indexStatements() that are missing, in a savepoint of its own.
    void updateIndexes();
    // True when the `transactions` table exists and one of those indexes is missing on a
    // table that exists.
    bool indexesMissing();

    // Called by a step that could not do its work whole: the driver rolls the step back and
    // the migration stops with the version where it was.
    void failStep() { stepFailed_ = true; }
    // True once the running step failed: failStep() was called or SQLite failed hard.
    bool stepFailed() const { return stepFailed_; }

    bool existTable(const std::string& tableName);
    bool existColumn(const std::string& columnName, const std::string& tableName);

    // Statements for the steps, under the connection lock. prepareStatement answers none when
    // SQLite cannot prepare the text, and also for every text once the running step failed;
    // sqlite_step answers SQLite's result, 1 for a finished or missing statement. A hard
    // failure of either fails the running step.
    StatementPtr prepareStatement(std::string_view sql);
    int sqlite_step(const StatementPtr& statement);
    void sqlite_finalize(const StatementPtr& statement);
    // Prepares, binds the values in order, steps until the rows run out and finalises. True
    // only when the statement finished with SQLITE_DONE.
    bool executeSQL(std::string_view sql, const std::vector<fnd::Value>& values = {});

    // The keys of the rows the steps insert. The maker gets the running step's number and how
    // many keys that run of the step asked for before, so that a maker built from the two
    // writes the same keys whenever the step runs again; the default makes a new UUID text.
    using KeyMaker = std::function<std::string(int32_t step, int32_t counter)>;
    void setKeyMaker(KeyMaker maker) { keyMaker_ = std::move(maker); }
    std::string newPrimaryKey();

    // Work outside the database (the settings store) that belongs to the running step: done
    // once the step's savepoint is released, dropped when the step is rolled back. Outside a
    // step (a step called on its own) it is done at once.
    void afterStepReleased(std::function<void()> work);

    // The profile's default income and expense categories follow a category the running step
    // re-keyed: when the settings name `oldKey` on the given sides, they come to name `newKey`.
    // The move is kept in the database with the step's rows and made in the settings store
    // once the step is stored, so that a process ended between the two still makes it: a kept
    // move is made when the database is next migrated. Without a settings store nothing is
    // kept; outside a step the move is made at once.
    static constexpr int kIncomeSide = 1;
    static constexpr int kOutcomeSide = 2;
    static constexpr int kBothSides = kIncomeSide | kOutcomeSide;
    void moveDefaultCategory(int sides, const std::string& oldKey, const std::string& newKey);
    // Makes the kept moves in the settings store, in the order they were kept, then forgets
    // them.
    void makeKeptDefaultCategoryMoves();

    // Named savepoints for a step that needs all-or-nothing inside itself (they nest in the
    // step's own savepoint; BEGIN/COMMIT cannot be used inside a step).
    bool beginSavepoint(const std::string& name);
    bool releaseSavepoint(const std::string& name);
    void rollbackSavepoint(const std::string& name);

    // True once a version was written.
    bool update() const { return update_; }
    const std::filesystem::path& accountPath() const { return accountPath_; }
    const std::filesystem::path& databasePath() const { return databasePath_; }
    void setDatabasePath(std::filesystem::path path) { databasePath_ = std::move(path); }
    const std::shared_ptr<ProfileSettingsStore>& settingsHandler() const {
        return settingsHandler_;
    }
    void setSettingsHandler(std::shared_ptr<ProfileSettingsStore> settings) {
        settingsHandler_ = std::move(settings);
    }
    const SQLiteConnectionPtr& connection() const { return connection_; }
    // The table this updater takes its steps from; the application's by default.
    void setSteps(std::shared_ptr<const StepTable> steps) { steps_ = std::move(steps); }

private:
    // Runs step `fromVersion` (or none for the versions without one) and writes the next
    // version, all in one savepoint. False when the migration must stop.
    bool runStep(int32_t fromVersion);
    // The last step's own end: the indexes, then the schema against the step table's layout.
    bool finishLastStep();
    void createIndexes();
    // Fails the running step when `rc` is a hard failure of SQLite.
    void noteResult(int rc);
    // Reads the stored version as it is kept, before anything is written: Failure::None with
    // the version when the migration may go on.
    Failure inspectStoredSchema(int64_t& storedVersion);
    // The first version in [from, kLastStep] that needs a step the table lacks, or 0.
    int32_t firstMissingStep(int32_t from) const;
    int32_t readInt(const char* sql);

    const SQLiteConnectionPtr connection_;
    const std::filesystem::path accountPath_;
    std::filesystem::path databasePath_;
    std::shared_ptr<ProfileSettingsStore> settingsHandler_;
    std::shared_ptr<const StepTable> steps_;
    KeyMaker keyMaker_;
    int32_t runningStep_ = 0;
    int32_t keyCounter_ = 0;
    std::vector<std::function<void()>> afterRelease_;
    // The running step kept a default-category move, and asked to make it after its release.
    bool categoryMovesKept_ = false;
    bool update_ = false;
    bool stepFailed_ = false;
    // A step runs: once it failed, it may prepare nothing more.
    bool inStep_ = false;
    Failure failure_ = Failure::None;
};

}  // namespace orv
