#pragma once

// Holds a writer of a provider's connection at a fixed point: the Nth row it inserts into or
// updates in a table, through a temporary trigger that calls a function of the test. The writer
// waits there, inside its savepoint and holding the connection lock, until the test lets it go,
// so a test can meet it at that point from another thread or another connection. With no row to
// hold at (0) it only watches: how many rows were written, and how many off the main thread.

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv::testing {

class HeldWrite {
public:
    // Holds the `heldAt`th row (from 1) that an `event` ("INSERT", "UPDATE", "DELETE") writes to
    // `table`; every row written before it takes `eachRow` first (a writer made slow).
    HeldWrite(BaseProvider& provider, const std::string& table, const std::string& event,
              int heldAt = 1, std::chrono::milliseconds eachRow = std::chrono::milliseconds(0))
        : provider_(provider), heldAt_(heldAt), eachRow_(eachRow) {
        auto connection = provider.connection();
        EXPECT_TRUE(connection);
        {
            std::lock_guard<std::recursive_mutex> guard(connection->mutex());
            EXPECT_EQ(sqlite3_create_function(connection->pDb(), "orv_held_write", 0, SQLITE_UTF8,
                                              this, &reached, nullptr, nullptr),
                      SQLITE_OK);
        }
        EXPECT_EQ(provider.executeSQL("CREATE TEMP TRIGGER `orv_held_write_trigger` AFTER " +
                                      event + " ON main.`" + table +
                                      "` BEGIN SELECT orv_held_write(); END"),
                  SQLITE_DONE);
    }
    ~HeldWrite() {
        release();
        provider_.executeSQL("DROP TRIGGER IF EXISTS temp.`orv_held_write_trigger`");
    }
    HeldWrite(const HeldWrite&) = delete;
    HeldWrite& operator=(const HeldWrite&) = delete;

    // False when the writer did not reach the row within the time limit (it wrote elsewhere,
    // or failed first): the test then fails instead of waiting for good.
    [[nodiscard]] bool waitUntilHeld(
        std::chrono::seconds limit = std::chrono::seconds(20)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!heldNow_.load(std::memory_order_relaxed)) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    void release() { released_.store(true, std::memory_order_relaxed); }
    // With the writer held: `read` starts on a thread of its own (it waits for the connection),
    // the writer is let go `heldFor` after the reader asked, and the writer's thread is joined,
    // then the reader's. Answers what the reader read.
    int64_t releaseAfterAReaderAsks(const std::function<int64_t()>& read, std::thread& writer,
                                    std::chrono::milliseconds heldFor) {
        std::atomic<bool> asking{false};
        int64_t seen = -1;
        std::thread reading([&] {
            asking = true;
            seen = read();
        });
        while (!asking) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(heldFor);
        release();
        writer.join();
        reading.join();
        return seen;
    }
    int rowsWritten() const { return rows_.load(); }
    int rowsWrittenOffTheMainThread() const { return rowsOffMain_.load(); }

private:
    // The two sides hand over through relaxed atomics, which order nothing for
    // ThreadSanitizer: what the held writer wrote before and what the test reads meanwhile stay
    // unordered, as on two threads that meet by chance.
    static void reached(sqlite3_context* context, int, sqlite3_value**) {
        auto* self = static_cast<HeldWrite*>(sqlite3_user_data(context));
        const int row = self->rows_.fetch_add(1, std::memory_order_relaxed) + 1;
        if (!fnd::isMainThread()) {
            self->rowsOffMain_.fetch_add(1, std::memory_order_relaxed);
        }
        if (self->heldAt_ == 0) {
            // Only watching.
        } else if (row < self->heldAt_) {
            std::this_thread::sleep_for(self->eachRow_);
        } else if (row == self->heldAt_) {
            self->heldNow_.store(true, std::memory_order_relaxed);
            while (!self->released_.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        }
        sqlite3_result_null(context);
    }

    BaseProvider& provider_;
    const int heldAt_;
    const std::chrono::milliseconds eachRow_;
    std::atomic<int> rows_{0};
    std::atomic<int> rowsOffMain_{0};
    std::atomic<bool> heldNow_{false};
    std::atomic<bool> released_{false};
};

// The first column of the first row `sql` answers, read on a connection of its own to the
// database file: what has been committed, whatever a held writer's connection holds; -1 without
// a row.
inline int64_t committedCount(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* other = nullptr;
    int64_t value = -1;
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(other, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    if (statement && sqlite3_step(statement) == SQLITE_ROW) {
        value = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close(other);
    return value;
}

}  // namespace orv::testing
