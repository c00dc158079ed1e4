/*
 * Runs SQL through a provider and turns the outcome into a status or an optional value, so callers
 * need not handle statements themselves. The cached variants use CachedStatement, while the others
 * prepare and finalize, or leave that to executeSQL. Savepoint helpers wrap a piece of work and
 * commit or roll back according to its status. Work given to afterCommit or onRollback joins the
 * savepoint open on the calling thread and is settled by how that ends.
 */
#include "app/domain/ledger/accounts/LedgerStatements.h"

#include <sqlite3.h>

#include <utility>

#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/Statement.h"

namespace orv::ledger_statements {

namespace {

// SQLite's result codes are not negative, so -1 cannot be mistaken for one. It also reports a
// savepoint that could not be opened or released.
constexpr int64_t kNoProvider = -1;

// Work that waits for the commit of the savepoint it joined.
class AfterCommitWork : public TransactionWork {
public:
    explicit AfterCommitWork(std::function<void()> work) : work_(std::move(work)) {}
    void didCommit() override {
        // The member is emptied before the call, so the work runs at most once even if it leads
        // back here, and its captures are freed when the call ends.
        if (auto work = std::exchange(work_, nullptr)) {
            work();
        }
    }
    // Dropping the function also releases whatever it captured.
    void didRollBack() override { work_ = nullptr; }

private:
    std::function<void()> work_;
};

// The mirror of AfterCommitWork: a rollback runs the function and a commit drops it.
class RollbackWork : public TransactionWork {
public:
    explicit RollbackWork(std::function<void()> undo) : undo_(std::move(undo)) {}
    void didRollBack() override {
        if (auto undo = std::exchange(undo_, nullptr)) {
            undo();
        }
    }
    void didCommit() override { undo_ = nullptr; }

private:
    std::function<void()> undo_;
};

// Steps the statement once and hands its first row to `read`; false without a row.
template <typename Read>
bool readFirstRow(const std::shared_ptr<BaseProvider>& provider, std::string_view sql,
                  const std::vector<fnd::Value>& values, Read read) {
    if (!provider) {
        return false;
    }
    StatementPtr statement = provider->prepareStatement(sql);
    const StatementPtr keep = statement;
    bool found = false;
    if (statement && statement->bindValues(values) == SQLITE_OK &&
        provider->sqlite3_step(statement) == SQLITE_ROW) {
        // The row must be read before the finalize below, which ends the statement its columns
        // belong to.
        read(keep);
        found = true;
    }
    provider->sqlite_finalize(keep);
    return found;
}

}  // namespace

fnd::Status run(const std::shared_ptr<BaseProvider>& provider, const std::string& domain,
                std::string_view sql, const std::vector<fnd::Value>& values) {
    if (!provider) {
        return fnd::Error(domain, kNoProvider);
    }
    const int rc = provider->executeSQL(sql, values);
    // Success means SQLITE_DONE alone. Any other code goes to the caller unchanged as the error's
    // number.
    if (rc != SQLITE_DONE) {
        return fnd::Error(domain, rc);
    }
    return {};
}

fnd::Status runCached(const std::shared_ptr<BaseProvider>& provider, const std::string& domain,
                      std::string_view sql, const std::vector<fnd::Value>& values) {
    if (!provider) {
        return fnd::Error(domain, kNoProvider);
    }
    CachedStatement statement(*provider, sql);
    // A statement that could not be prepared is reported as SQLITE_ERROR, and a failed bind keeps
    // its own code. Both skip the stepping.
    int rc = statement ? statement.get()->bindValues(values) : SQLITE_ERROR;
    if (rc == SQLITE_OK) {
        // Rows are stepped over unread, so a statement that returns some still reaches
        // SQLITE_DONE.
        do {
            rc = statement.step();
        } while (rc == SQLITE_ROW);
    }
    if (rc != SQLITE_DONE) {
        return fnd::Error(domain, rc);
    }
    return {};
}

// A missing provider, a failed prepare or bind and a query without rows all give an empty result,
// so the caller cannot tell them apart. GuideItemLogic::reportsCount turns each into 0.
std::optional<int64_t> firstInteger(const std::shared_ptr<BaseProvider>& provider,
                                    std::string_view sql, const std::vector<fnd::Value>& values) {
    std::optional<int64_t> value;
    readFirstRow(provider, sql, values,
                 [&](const StatementPtr& row) { value = statementColumnInt64(row, 0); });
    return value;
}

std::optional<std::string> firstText(const std::shared_ptr<BaseProvider>& provider,
                                     std::string_view sql, const std::vector<fnd::Value>& values) {
    std::optional<std::string> value;
    readFirstRow(provider, sql, values,
                 [&](const StatementPtr& row) { value = statementColumnString(row, 0); });
    return value;
}

std::optional<double> firstDouble(const std::shared_ptr<BaseProvider>& provider,
                                  std::string_view sql, const std::vector<fnd::Value>& values) {
    std::optional<double> value;
    readFirstRow(provider, sql, values,
                 [&](const StatementPtr& row) { value = statementColumnDouble(row, 0); });
    return value;
}

// The counterpart of firstDouble for queries repeated often, with the same empty result on
// failure.
std::optional<double> firstCachedDouble(const std::shared_ptr<BaseProvider>& provider,
                                        std::string_view sql,
                                        const std::vector<fnd::Value>& values) {
    if (!provider) {
        return std::nullopt;
    }
    std::optional<double> value;
    CachedStatement statement(*provider, sql);
    if (statement && statement.get()->bindValues(values) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        value = statementColumnDouble(statement.get(), 0);
    }
    return value;
}

namespace {

fnd::Status inLevel(const std::shared_ptr<BaseProvider>& provider, bool whole,
                    const std::string& domain, const std::function<fnd::Status()>& work) {
    // When no level could be opened, the work is not run and there is nothing to roll back.
    if (!provider || !(whole ? provider->beginWholeTransaction() : provider->beginTransaction())) {
        return fnd::Error(domain, kNoProvider);
    }
    fnd::Status status = work();
    // The returned status alone decides: a failure undoes this level's writes and reaches the
    // caller as the work gave it.
    if (!status.ok()) {
        provider->rollbackTransaction();
        return status;
    }
    // A failed release rolls the savepoint back itself.
    return provider->commitTransaction() ? status : fnd::Error(domain, kNoProvider);
}

}  // namespace

fnd::Status inSavepoint(const std::shared_ptr<BaseProvider>& provider, const std::string& domain,
                        const std::function<fnd::Status()>& work) {
    return inLevel(provider, false, domain, work);
}

// Differs from inSavepoint just in opening the level with beginWholeTransaction.
fnd::Status inWholeSavepoint(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& domain, const std::function<fnd::Status()>& work) {
    return inLevel(provider, true, domain, work);
}

void afterCommit(const std::shared_ptr<BaseProvider>& provider, std::function<void()> work) {
    if (!work) {
        return;
    }
    // Joined to the innermost savepoint, the work moves outwards with each release and runs
    // after the outermost commit.
    if (provider && provider->inTransactionOnThisThread() &&
        provider->addTransactionWork(std::make_shared<AfterCommitWork>(work))) {
        return;
    }
    work();
}

// False means the undo was not registered and will not run, for instance because this thread has
// no savepoint open. Unlike afterCommit, it does not fall back to calling the function at once.
bool onRollback(const std::shared_ptr<BaseProvider>& provider, std::function<void()> undo) {
    return undo && provider && provider->inTransactionOnThisThread() &&
           provider->addTransactionWork(std::make_shared<RollbackWork>(std::move(undo)));
}

// The whole list travels as one bound value, so the statement's text is the same for two keys or
// two hundred and a prepared one can be reused.
fnd::Value keyList(const std::vector<std::string>& keys) {
    return fnd::Value(jsonTextArray(keys));
}

}  // namespace orv::ledger_statements
