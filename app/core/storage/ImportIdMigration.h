#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv {

class DatabaseUpdater;
class OnlineImportIdConverter;

// The conversion of old online-banking import ids in a profile database (migration step 74):
// the import ids of online-banking transactions, the keys of their online category records and
// the change-journal entries of those records. It is all or nothing: one failed statement rolls
// every change of the conversion back and the migration stops, to try again next time.
class ImportIdMigration {
public:
    // `converter` may be null (no online-banking subsystem registered): the conversion then
    // succeeds only when there is nothing to look at.
    ImportIdMigration(DatabaseUpdater& updater, std::shared_ptr<OnlineImportIdConverter> converter);

    // Runs the three conversions in order inside one guarded transaction; true on success.
    // On failure logs "DatabaseUpdater: Failed to update from version 74".
    bool run();

    // Runs the block inside its own transaction (a savepoint, so that it also nests in the
    // migration driver's): commits when the block answers true, rolls back when it answers
    // false or throws a std::exception. True only when the block ran, answered true and the
    // commit succeeded. Other exceptions pass on.
    bool performBlockInTransaction(const std::function<bool()>& block);

    bool convertImportIdInTransactionsTable();
    bool convertPrimaryKeyInOnlineCategoriesTable();
    bool convertItemIdInSyncTableForOnlineCategories();

private:
    // Converts the ids a query finds: each row of `selectSQL` gives an id and the key of its
    // row; where the converter wants it, `updateSQL` binds the converted id, then that key.
    // Logs the failure text of the statement that fails.
    bool convertIds(const char* selectSQL, const char* updateSQL, const char* selectFailure,
                    const char* updateFailure);
    // True when no row could hold an id to convert (used without a converter).
    bool nothingToConvert();
    // The connection's current SQLite error text.
    std::string errorMessage() const;
    // Logs "<what> with message '<SQLite error text>'." as an error.
    void logFailure(const std::string& what) const;

    DatabaseUpdater& updater_;
    std::shared_ptr<OnlineImportIdConverter> converter_;
};

}  // namespace orv
