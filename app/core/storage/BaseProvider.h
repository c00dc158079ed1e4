#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/core/foundation/objects/OVLoadQueues.h"
#include "app/core/storage/SQLiteConnection.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Object.h"

namespace orv {

class BaseLogic;

// Work that waits for the outcome of the transaction it joined (BaseProvider::addTransactionWork).
// When the outermost savepoint is about to commit, willCommit runs still inside the transaction
// and under the connection lock; after a successful commit didCommit runs with the lock given
// up. When the savepoint the work belongs to rolls back (or the commit fails), didRollBack runs
// instead, under the connection lock, and the work is dropped.
class TransactionWork {
public:
    virtual ~TransactionWork() = default;
    virtual void willCommit() {}
    virtual void didCommit() {}
    virtual void didRollBack() {}
};

// The common base of the database providers: the one door through which table logics run SQL
// on one SQLiteConnection.
//
// A provider prepares statements and keeps a registry of those not yet finalised, steps and
// finalises them under the connection lock, hands out reusable statements from a cache, notices
// a corrupt database and asks for its repair, and shows the database error alert at most once.
// It also keeps one logic object per model class (getLogicForType), a cache of model objects by
// primary key, and a serial queue for background loads (q_loadData, from OVLoadQueues).
//
// Lock order: databaseLock -> logic registry -> connection lock -> statement registry. The
// statement cache and the object cache are leaves: nothing else is locked while they are held.
// A transaction (beginTransaction .. commitTransaction) holds the connection lock throughout,
// so other threads' statements on this provider wait for it; ask for the logics a transaction
// needs before beginning it.
class BaseProvider : public fnd::Object, public OVLoadQueues {
public:
    BaseProvider();
    ~BaseProvider() override;
    BaseProvider(const BaseProvider&) = delete;
    BaseProvider& operator=(const BaseProvider&) = delete;

    // Opens databasePath(): tests its integrity first and has it repaired when it fails. False
    // when the file could not be repaired (the last profile is then forgotten and the user told)
    // or opening threw. A failed open is not reported here: the connection stays unset and every
    // statement then behaves as on a closed database.
    virtual bool initializeDatabase();
    // Marks every registered statement finished and closes the connection.
    virtual void closeDatabase();

    // How long a provider's connection waits for another connection of the file (a backup's or
    // an upload's reader, another process) to let go before a statement or a commit gives up
    // as busy. Without it, a commit met by any reader was refused at once and its writes lost.
    static constexpr int kBusyTimeoutMilliseconds = 5000;
    // Gives `connection` the busy wait above; opening providers call it on their connection.
    static void waitForOtherConnections(const SQLiteConnectionPtr& connection);
    // The database file; none in the base.
    virtual std::optional<std::filesystem::path> databasePath() const;

    // Statements. The SQL is UTF-8; values go in by binding, never by splicing.
    // Answers none when SQLite cannot prepare the text. With no open connection the answer is a
    // statement that is finished at once.
    StatementPtr prepareStatement(std::string_view sql);
    // Steps the statement. Answers SQLITE_DONE (101) and clears `statement` when it is finished;
    // SQLITE_ERROR (1) when this provider's connection is closed; SQLITE_MISUSE (21) for a null
    // statement on an open connection; otherwise SQLite's result. A corrupt database finalises
    // the statement, clears `statement`, asks for the repair and answers SQLITE_DONE.
    int sqlite3_step(StatementPtr& statement);
    // Marks the statement finished, leaves the registry and finalises it; harmless twice.
    void sqlite_finalize(const StatementPtr& statement);
    // Marks the statement finished and leaves the registry, resetting without finalising.
    void sqlite_reset(const StatementPtr& statement);
    // A statement of the cache for exactly this SQL text that is neither busy nor finished,
    // marked busy; a newly prepared one when none is free. None when the prepare fails.
    StatementPtr prepareCachedStatement(std::string_view sql);
    // Gives a cached statement back: its bindings cleared, reset, no longer busy.
    void finalizeCachedStatement(const StatementPtr& statement);
    // Prepares, binds the values, steps until the rows run out and finalises; answers SQLite's
    // final result (SQLITE_DONE on success). For statements whose rows nobody reads.
    int executeSQL(std::string_view sql, const std::vector<fnd::Value>& values = {});

    // Transactions of this provider's connection, nesting as savepoints. begin answers false
    // when the database is closed or SQLite refuses. commit answers false when nothing is open
    // or SQLite could not commit; the changes of that level are then rolled back. Begin and its
    // commit or rollback come from the same thread.
    bool beginTransaction();
    // A savepoint taken whole: the levels begun inside it open no savepoints of their own, so a
    // change of many nested writes costs one savepoint. A nested level that rolls back rolls the
    // whole level back to where it began (at once, so later reads inside see none of it); every
    // level then still open inside it, and the whole level itself, can only roll back: their
    // commits answer false.
    bool beginWholeTransaction();
    bool commitTransaction();
    bool rollbackTransaction();
    int64_t transactionDepth() const;
    // Joins the work to the transaction the calling thread has open: to its innermost savepoint
    // (handed to the enclosing one when that commits), or to the outermost one when `outermost`.
    // Works run in the order they joined. False, and nothing joined, when the calling thread
    // has no transaction open on this provider.
    bool addTransactionWork(std::shared_ptr<TransactionWork> work, bool outermost = false);
    // Whether the calling thread has a transaction open on this provider.
    bool inTransactionOnThisThread() const;

    // The logic object that serves the model class (by its registered class name), made on
    // first request through LogicFactory and kept for the provider's life; none when the model
    // class has no logic class.
    std::shared_ptr<BaseLogic> getLogicForType(const std::string& modelClassName);
    // The logic of the model class a logic type serves (its `kModelClass`), as that type; none
    // when no logic of that type is registered for the model class.
    template <typename L>
    std::shared_ptr<L> getLogic() {
        return std::dynamic_pointer_cast<L>(getLogicForType(L::kModelClass));
    }

    // The object cache, by primary key. getObject answers none for an empty key, a missing one,
    // or an object that is not of the expected class (or a subclass) by its registered class.
    fnd::ObjectPtr getObject(const std::string& key, const std::string& expectedClassName);
    void setObject(const fnd::ObjectPtr& object, const std::string& key);
    void removeObjectForKey(const std::string& key);
    virtual void clearAllObjects();

    // The database error alert ("ErrorWorkDatabaseMessage"), presented when this provider has
    // not shown it yet; answers whether it was presented now.
    bool presentDatabaseErrorAlert();
    bool showErrorDatabaseMessage() const { return showErrorDatabaseMessage_.load(); }
    void setShowErrorDatabaseMessage(bool shown) { showErrorDatabaseMessage_.store(shown); }

    SQLiteConnectionPtr connection() const;
    void setConnection(SQLiteConnectionPtr connection);
    // A copy of the registry of statements not yet finalised.
    std::vector<StatementPtr> statementArray() const;
    // The logic objects made so far, by model class name.
    std::map<std::string, std::shared_ptr<BaseLogic>> logicDictionary() const;
    std::mutex& databaseLock() { return databaseLock_; }

    // Working paths of the application.
    static std::filesystem::path documentsPath();
    // The temporary folder, its protection and permissions fixed first.
    static std::filesystem::path tmpPath();
    static std::filesystem::path tmpiCloudPath();
    static std::filesystem::path tmpEncryptionPath();
    static std::filesystem::path firstiCloudPath();
    // ".OfxLog.txt", deleted first when `removeExisting` is set.
    static std::filesystem::path getOfxLogFilePath(bool removeExisting);
    // ".OfxLog<key>.txt", always deleted first. None for a key that could name another
    // folder (empty, ".", "..", a separator or a zero byte).
    static std::optional<std::filesystem::path> getOfxLogFilePathForCashFlowPrimaryKey(
        const std::string& cashFlowPrimaryKey);
    static std::filesystem::path getOfxReportDataFilePath();

    std::string className() const override { return "BaseProvider"; }

protected:
    std::shared_ptr<BaseProvider> sharedProvider();

    // The text of `key` in the interface language; the key itself while no text service is set.
    static std::string localized(const std::string& key);
    // A name that may become one path component: not empty, not "." or "..", no separator and
    // no zero byte. Names of files, icons and version texts arrive from sync and backups.
    static bool isPlainComponent(const std::string& name);

private:
    void registerStatement(const StatementPtr& statement);
    void unregisterStatement(const StatementPtr& statement);
    void markAllStatementsFinished();
    // Marks the statement finished and drops it from the registry; while its database is open
    // the handle is then finalised (`finalize`, once) or reset.
    void retireStatement(const StatementPtr& statement, bool finalize);
    // The alert for an exception in this provider's statement work.
    void reportException() noexcept;
    int executeTransactionSQL(const std::string& sql);
    // Ends the innermost savepoint of this thread: released when `commit`, else (or when the
    // release fails) rolled back and released. Gives up the lock beginTransaction kept.
    bool endTransaction(bool commit);

    std::atomic<bool> showErrorDatabaseMessage_{false};

    mutable std::mutex connectionMutex_;  // guards the pointer only
    SQLiteConnectionPtr connection_;

    mutable std::mutex statementArrayLock_;
    std::vector<StatementPtr> statementArray_;

    mutable std::mutex objectMutex_;
    // Hashed: every write of a record looks its key up, among tens of thousands of keys.
    std::unordered_map<std::string, fnd::ObjectPtr> objectDictionary_;

    mutable std::recursive_mutex logicMutex_;
    std::map<std::string, std::shared_ptr<BaseLogic>, std::less<>> logicDictionary_;

    std::mutex databaseLock_;

    mutable std::mutex statementCacheMutex_;
    std::map<std::string, std::vector<StatementPtr>, std::less<>> statementCache_;

    // Open savepoints, innermost last, each with the connection whose lock it holds and whether
    // it opened the connection's transaction (SQLite was in autocommit when it began).
    // A level inside a whole one (beginWholeTransaction) opens no savepoint: `savepoint` is the
    // depth of the whole level whose savepoint it shares (its own depth for any other level).
    // `whole` marks a level whose nested levels share its savepoint; `failed`, a level that
    // shares a savepoint a nested level rolled back.
    struct OpenSavepoint {
        SQLiteConnectionPtr connection;
        bool outermost = false;
        std::thread::id owner;
        std::vector<std::shared_ptr<TransactionWork>> work;
        size_t savepoint = 0;
        bool whole = false;
        bool failed = false;
    };
    bool beginLevel(bool whole);
    mutable std::mutex transactionsMutex_;
    std::vector<OpenSavepoint> transactions_;
    std::atomic<int64_t> transactionDepth_{0};
};

// A statement of the provider's statement cache for one SQL text, given back to the cache
// (bindings cleared, reset) when this ends, however the caller leaves.
class CachedStatement {
public:
    CachedStatement(BaseProvider& provider, std::string_view sql)
        : provider_(provider),
          statement_(provider.prepareCachedStatement(sql)),
          keep_(statement_) {}
    ~CachedStatement() {
        if (keep_) {
            provider_.finalizeCachedStatement(keep_);
        }
    }
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;

    explicit operator bool() const { return keep_ != nullptr; }
    const StatementPtr& get() const { return keep_; }
    // One step; SQLITE_DONE once the provider has finished the statement.
    int step();

private:
    BaseProvider& provider_;
    StatementPtr statement_;  // cleared by the provider when it finishes
    StatementPtr keep_;
};

}  // namespace orv
