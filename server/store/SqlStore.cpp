/*
 * Picks a back end by the uri's prefix and runs work on it in transactions that are tried again
 * after a conflict. Each try passes the caller's function to the back end's runOnce; the default
 * read takes the same path. The parameter rewriting stands apart and touches no store.
 */
#include "server/store/SqlStore.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "server/store/PostgresStore.h"
#include "server/store/SqliteStore.h"

namespace orvc {

std::unique_ptr<SqlStore> SqlStore::open(const std::string& uri,
                                         const std::filesystem::path& dataDir) {
    if (uri.empty()) {
        return std::make_unique<SqliteStore>(dataDir / "store.db");
    }
    if (uri.rfind("sqlite:", 0) == 0) {
        return std::make_unique<SqliteStore>(std::filesystem::path(uri.substr(7)));
    }
    if (uri.rfind("postgresql://", 0) == 0 || uri.rfind("postgres://", 0) == 0) {
        return std::make_unique<PostgresStore>(uri);
    }
    throw SqlError("store must be sqlite:PATH or postgresql://...");
}

void SqlStore::transaction(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) {
    thread_local std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        try {
            runOnce(fn, isolation);
            return;
        } catch (const SqlConflict&) {
            // Only a conflict comes here; any other exception leaves the loop at once. The tenth
            // conflict is thrown on without a wait.
            if (attempt >= kMaxTries) {
                throw;
            }
        }
        // Spread the next tries of transactions that met, so they do not meet again.
        const int limitMicros = 500 << std::min(attempt, 7);
        // The limit doubles from 1000 microseconds after the first try to 64000 after the seventh,
        // then stays there; the wait is a random time below it.
        std::this_thread::sleep_for(std::chrono::microseconds(jitter() % limitMicros));
    }
}

SqlRows SqlStore::read(std::string_view sql, const SqlParams& params) {
    SqlRows rows;
    // Assigns rather than appends, so a try that runs again replaces the rows of the one before.
    transaction([&](SqlTransaction& tx) { rows = tx.query(sql, params); }, Isolation::ReadOnly);
    return rows;
}

std::string sqliteParameterText(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted text or name; a doubled quote stays inside it.
            size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == c) {
                    if (end + 1 < sql.size() && sql[end + 1] == c) {
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // A quote that is never closed runs to the end of the text.
            const size_t stop = end < sql.size() ? end + 1 : end;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            const size_t stop = end == std::string_view::npos ? sql.size() : end;
            out.append(sql.substr(i, stop - i));
            i = stop;
        } else if (c == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9') {
            // Only the dollar sign changes; the digits follow as plain characters, so $12 becomes
            // ?12.
            out.push_back('?');
            ++i;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

}  // namespace orvc
