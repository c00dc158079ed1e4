#pragma once

// The server's SQL store: one interface over SQLite (the embedded default) and PostgreSQL.
// Every statement binds its values ("$1", "$2"... in the text, on both back ends); a transaction
// commits whole or leaves nothing.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/store/SqlValue.h"

namespace orvc {

// The statements of one running transaction.
class SqlTransaction {
public:
    virtual ~SqlTransaction() = default;
    // Runs one statement; answers the rows it changed.
    virtual std::int64_t exec(std::string_view sql, const SqlParams& params = {}) = 0;
    // Runs one statement and answers its rows.
    virtual SqlRows query(std::string_view sql, const SqlParams& params = {}) = 0;
    // Runs several statements without parameters (a migration).
    virtual void execScript(std::string_view sql) = 0;
};

class SqlStore {
public:
    // How a transaction isolates itself from others. SQLite runs every writing transaction
    // alone; on PostgreSQL a transaction that reads and then writes what it read asks for
    // Serializable, and meets a conflict (run again) instead of a lost update. A transaction that
    // only reads says ReadOnly: SQLite begins it deferred, so readers of the write-ahead log run
    // beside each other and beside a writer; PostgreSQL runs it READ ONLY.
    enum class Isolation { ReadCommitted, Serializable, ReadOnly };

    // Enough for a burst of Serializable writers on PostgreSQL (200 first sign-ins at once met
    // five conflicts in a row now and then); the waits between tries stop growing at 64 ms.
    static constexpr int kMaxTries = 10;

    virtual ~SqlStore() = default;

    // Opens "sqlite:PATH" or "postgresql://..."; an empty uri is SQLite in `dataDir`/store.db.
    // Throws SqlError when the store cannot be opened.
    static std::unique_ptr<SqlStore> open(const std::string& uri,
                                          const std::filesystem::path& dataDir);

    // Runs `fn` in one transaction and commits when it returns; when it throws, rolls back and
    // throws it on. A conflict runs the whole of `fn` again, at most kMaxTries times in all, then
    // throws SqlConflict; `fn` must therefore change nothing outside the store.
    void transaction(const std::function<void(SqlTransaction&)>& fn,
                     Isolation isolation = Isolation::ReadCommitted);

    // Runs one statement that only reads, on its own: a statement sees one state of the store
    // on both back ends (never part of another's transaction), so a read that fits in one
    // statement needs no transaction around it. PostgreSQL then sends it without BEGIN and
    // COMMIT; SQLite runs it as a ReadOnly transaction. Throws SqlError as a transaction does.
    virtual SqlRows read(std::string_view sql, const SqlParams& params = {});

    // "sqlite" or "postgresql".
    virtual std::string backend() const = 0;
    // Text of the SQL both back ends share for a blob column type.
    virtual std::string blobType() const = 0;

protected:
    // One try: begin, run `fn`, commit; rolls back and throws on any failure.
    virtual void runOnce(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) = 0;
};

// Rewrites "$1".. to SQLite's "?1".. outside quoted texts, names and comments.
std::string sqliteParameterText(std::string_view sql);

}  // namespace orvc
