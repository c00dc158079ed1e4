#pragma once

// SqlStore on one SQLite file: write-ahead log, synchronous=FULL, a busy time-out of 5 s. A
// writing transaction begins IMMEDIATE (it holds the write lock from its start), so writers run
// one after another and SQLITE_BUSY is met only past the time-out.

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "server/store/SqlStore.h"

struct sqlite3;

namespace orvc {

class SqliteConnection;

class SqliteStore final : public SqlStore {
public:
    explicit SqliteStore(const std::filesystem::path& path);
    ~SqliteStore() override;

    std::string backend() const override { return "sqlite"; }
    std::string blobType() const override { return "BLOB"; }
    const std::filesystem::path& path() const { return path_; }

protected:
    void runOnce(const std::function<void(SqlTransaction&)>& fn, Isolation isolation) override;

private:
    std::unique_ptr<SqliteConnection> acquire();
    void release(std::unique_ptr<SqliteConnection> connection);

    std::filesystem::path path_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
};

}  // namespace orvc
