#pragma once

// SqlStore on one SQLite file: write-ahead log, synchronous=FULL, a busy time-out of 5 s. A
// writing transaction begins IMMEDIATE (it holds the write lock from its start), so writers run
// one after another and SQLITE_BUSY is met only past the time-out.
//
// The write-ahead log is copied back into the store file by a thread of the store's own, on a
// connection of its own, once a commit leaves `checkpointPages` pages in the log: a request's
// commit writes and flushes its log frames and returns, and the copy (with its flush of the
// store file) runs beside the next requests. The copy is passive, so it never waits for or
// holds up a reader or a writer; the log starts over at the first write after a copy that
// reached its end. Should the thread fall behind, the commit that leaves four times as many
// pages copies the log itself, as SQLite's own checkpoints do.

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "server/store/SqlStore.h"

struct sqlite3;

namespace orvc {

class SqliteConnection;

class SqliteStore final : public SqlStore {
public:
    // 8,192 pages (32 MiB): rows of records land all over the name indexes, so each commit
    // rewrites pages an earlier one wrote, and a longer log copies each of them (and flushes the
    // store file) once for many commits.
    static constexpr int kCheckpointPages = 8192;

    explicit SqliteStore(const std::filesystem::path& path, int checkpointPages = kCheckpointPages);
    ~SqliteStore() override;

    std::string backend() const override { return "sqlite"; }
    std::string blobType() const override { return "BLOB"; }
    const std::filesystem::path& path() const { return path_; }

protected:
    void runOnce(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) override;

private:
    friend class SqliteConnection;

    std::unique_ptr<SqliteConnection> acquire();
    void release(std::unique_ptr<SqliteConnection> connection);
    // After a commit that left `pages` pages in the log (on the committing connection).
    void afterCommit(sqlite3* db, const char* name, int pages) noexcept;
    void runCheckpoints();

    std::filesystem::path path_;
    const int checkpointPages_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;

    // The checkpoint thread, started by the first commit that asks for a copy.
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointAsked_ = false;
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace orvc
