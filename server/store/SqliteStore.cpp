#include "server/store/SqliteStore.h"

#include <sqlite3.h>

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace orvc {

namespace sqlite_store_detail {

bool isConflictCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void fail(sqlite3* db, int code, const char* what) {
    std::string text = std::string(what) + ": " + sqlite3_errstr(code);
    if (db != nullptr) {
        text += " (" + std::string(sqlite3_errmsg(db)) + ")";
    }
    if (isConflictCode(code)) {
        throw SqlConflict(text);
    }
    throw SqlError(text);
}

// Before the first connection of the process: SQLite's allocation statistics off. Kept, every
// allocation of every connection takes one mutex of the process, and the server's workers,
// each on its own connection, queue there (a read of a few rows allocates dozens of times).
// Nothing of the store reads those statistics. When SQLite already runs (another part of the
// process opened a database first), the setting is refused and allocations stay counted.
void configureOnce() {
    static std::once_flag once;
    std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace sqlite_store_detail

using sqlite_store_detail::fail;

// One connection with its prepared statements, used by one transaction at a time.
class SqliteConnection final : public SqlTransaction {
public:
    explicit SqliteConnection(const std::filesystem::path& path) {
        const int code = sqlite3_open_v2(path.c_str(), &db_,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                             SQLITE_OPEN_NOMUTEX,
                                         nullptr);
        if (code != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
            fail(nullptr, code, "cannot open the store");
        }
        sqlite3_busy_timeout(db_, 5000);
        // Statements' temporary tables and sorts stay in memory: the service's statements are
        // small (a page of records, one request's rows), and files in the system's temporary
        // folder cost a create, writes and an unlink each.
        execScript(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON; "
            "PRAGMA temp_store=MEMORY;");
    }
    // Commits call `store` back with the log's size in place of SQLite's own checkpoints.
    void reportCommitsTo(SqliteStore& store) {
        sqlite3_wal_hook(
            db_,
            [](void* target, sqlite3* db, const char* name, int pages) {
                static_cast<SqliteStore*>(target)->afterCommit(db, name, pages);
                return SQLITE_OK;
            },
            &store);
    }
    // Copies what it can of the log into the store file, waiting for no one.
    void checkpoint() {
        (void)sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    ~SqliteConnection() override {
        for (auto& [text, statement] : statements_) {
            sqlite3_finalize(statement);
        }
        sqlite3_close(db_);
    }

    std::int64_t exec(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* statement = prepare(sql, params);
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        sqlite3_reset(statement);
        if (code != SQLITE_DONE) {
            fail(db_, code, "statement failed");
        }
        return sqlite3_changes64(db_);
    }

    SqlRows query(std::string_view sql, const SqlParams& params) override {
        sqlite3_stmt* statement = prepare(sql, params);
        SqlRows rows;
        const int columns = sqlite3_column_count(statement);
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            SqlRow row;
            row.reserve(columns);
            for (int i = 0; i < columns; ++i) {
                row.push_back(column(statement, i));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        if (code != SQLITE_DONE) {
            fail(db_, code, "query failed");
        }
        return rows;
    }

    void execScript(std::string_view sql) override {
        const std::string text(sql);
        const int code = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, nullptr);
        if (code != SQLITE_OK) {
            fail(db_, code, "statements failed");
        }
    }

    // Prepared once, as the statements are: a transaction's begin and commit are not parsed
    // again each time.
    void begin(SqlStore::Isolation isolation) {
        exec(isolation == SqlStore::Isolation::ReadOnly ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE", {});
    }
    void commit() { exec("COMMIT", {}); }
    void rollback() {
        if (!sqlite3_get_autocommit(db_)) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

private:
    sqlite3_stmt* prepare(std::string_view sql, const SqlParams& params) {
        auto found = statements_.find(sql);
        sqlite3_stmt* statement = nullptr;
        if (found != statements_.end()) {
            statement = found->second;
            sqlite3_clear_bindings(statement);
        } else {
            const std::string text = sqliteParameterText(sql);
            const int code = sqlite3_prepare_v3(db_, text.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                                &statement, nullptr);
            if (code != SQLITE_OK) {
                fail(db_, code, "cannot prepare statement");
            }
            statements_.emplace(std::string(sql), statement);
        }
        if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(statement)) {
            throw SqlError("statement takes " +
                           std::to_string(sqlite3_bind_parameter_count(statement)) +
                           " parameters, given " + std::to_string(params.size()));
        }
        for (size_t i = 0; i < params.size(); ++i) {
            bind(statement, static_cast<int>(i + 1), params[i]);
        }
        return statement;
    }

    void bind(sqlite3_stmt* statement, int index, const SqlValue& value) {
        int code = SQLITE_OK;
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            code = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            code = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            code = sqlite3_bind_text64(statement, index, text->data(), text->size(),
                                       SQLITE_STATIC, SQLITE_UTF8);
        } else if (const auto* blob = std::get_if<SqlBlob>(&value)) {
            code = sqlite3_bind_blob64(statement, index, blob->bytes.data(), blob->bytes.size(),
                                       SQLITE_STATIC);
        } else {
            code = sqlite3_bind_null(statement, index);
        }
        if (code != SQLITE_OK) {
            fail(db_, code, "cannot bind value");
        }
    }

    static SqlValue column(sqlite3_stmt* statement, int i) {
        switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, i);
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            return std::string(text, sqlite3_column_bytes(statement, i));
        }
        case SQLITE_BLOB: {
            const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, i));
            return SqlBlob{std::string(bytes == nullptr ? "" : bytes,
                                       bytes == nullptr ? 0 : sqlite3_column_bytes(statement, i))};
        }
        default:
            return nullptr;
        }
    }

    // Statements are found by their text as given, without making a string of it per call.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
};

SqliteStore::SqliteStore(const std::filesystem::path& path, int checkpointPages)
    : path_(path), checkpointPages_(checkpointPages) {
    sqlite_store_detail::configureOnce();
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    release(acquire());  // fails here, not at the first request, when the file cannot open
}

SqliteStore::~SqliteStore() {
    {
        std::lock_guard lock(checkpointMutex_);
        stopping_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) {
        checkpointer_.join();
    }
}

std::unique_ptr<SqliteConnection> SqliteStore::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    auto connection = std::make_unique<SqliteConnection>(path_);
    connection->reportCommitsTo(*this);
    return connection;
}

// Runs inside SQLite's commit (its log hook): nothing may throw out of it.
void SqliteStore::afterCommit(sqlite3* db, const char* name, int pages) noexcept {
    if (pages < checkpointPages_) {
        return;
    }
    bool copyHere = pages >= 4 * checkpointPages_;
    {
        std::lock_guard lock(checkpointMutex_);
        if (!stopping_) {
            checkpointAsked_ = true;
            if (checkpointer_.joinable()) {
                checkpointWake_.notify_one();
            } else {
                try {
                    checkpointer_ = std::thread([this] { runCheckpoints(); });
                } catch (const std::system_error&) {
                    // No thread to be had: the commit copies, as SQLite's own checkpoints do.
                    copyHere = true;
                }
            }
        }
    }
    if (copyHere) {
        // The thread has not kept up (or a reader holds the log's start): this commit copies.
        (void)sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
}

void SqliteStore::runCheckpoints() {
    std::unique_ptr<SqliteConnection> connection;
    std::unique_lock lock(checkpointMutex_);
    while (true) {
        checkpointWake_.wait(lock, [&] { return checkpointAsked_ || stopping_; });
        if (stopping_) {
            break;
        }
        checkpointAsked_ = false;
        lock.unlock();
        try {
            if (!connection) {
                // synchronous=FULL, as every connection of the store: the store file is flushed
                // before the log may start over.
                connection = std::make_unique<SqliteConnection>(path_);
            }
            connection->checkpoint();
        } catch (const std::exception&) {
            // Left for the next commit to ask again (or to copy itself).
            connection.reset();
        }
        lock.lock();
    }
    lock.unlock();
    connection.reset();
}

void SqliteStore::release(std::unique_ptr<SqliteConnection> connection) {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
}

void SqliteStore::runOnce(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) {
    auto connection = acquire();
    try {
        connection->begin(isolation);
        fn(*connection);
        connection->commit();
    } catch (...) {
        connection->rollback();
        release(std::move(connection));
        throw;
    }
    release(std::move(connection));
}

}  // namespace orvc
