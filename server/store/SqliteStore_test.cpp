#include "server/store/SqliteStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using testing::TemporaryFolder;

// A row of about one page: a few of them fill the log past a small copy threshold.
const std::string kPageOfText(3000, 'x');

std::uintmax_t sizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

std::int64_t rowCount(SqlStore& store) {
    return sqlInt(store.read("SELECT COUNT(*) FROM item").at(0)[0]);
}

// The store's file receives the log's pages after the commits that filled the log, with no
// request running: the copy is made by the store itself, not by the commit (which has returned)
// and not by closing the store.
TEST(SqliteStoreCheckpoints, TheLogIsCopiedBackAfterTheCommitsThatFilledIt) {
    TemporaryFolder folder;
    const auto file = folder.path() / "store.db";
    SqliteStore store(file, 32);
    store.transaction([](SqlTransaction& tx) {
        tx.execScript("CREATE TABLE item (id BIGINT PRIMARY KEY, body TEXT NOT NULL)");
    });
    const auto before = sizeOf(file);
    // A commit of a row of a page writes about four pages to the log (the row's own and those of
    // the table and of its key's index above it): twenty commits go past the threshold (32
    // frames) and stay short of the four times at which a commit copies itself.
    for (std::int64_t id = 0; id < 20; ++id) {
        store.transaction([&](SqlTransaction& tx) {
            tx.exec("INSERT INTO item (id, body) VALUES ($1, $2)", {id, kPageOfText});
        });
    }
    // The copy asked for at 32 frames puts at least the first eight rows' pages into the file
    // (a copy that reached the log's end lets the next commit start the log over, and the last
    // rows may then stay in the log, short of the threshold).
    EXPECT_TRUE(waitUntil([&] { return sizeOf(file) >= before + 8 * 4096; },
                          std::chrono::seconds(60)))
        << "store file " << sizeOf(file) << " bytes, log " << sizeOf(file.string() + "-wal");
    EXPECT_EQ(rowCount(store), 20);
}

// Writers, a reader and the copying thread side by side, the log past the threshold at almost
// every commit and past four times it now and then (the commit copies too): what was committed
// is all there, whole, in a store opened afterwards on the same file, and no reader saw rows
// go away.
TEST(SqliteStoreCheckpoints, CommitsBesideTheCopyingAreAllKept) {
    TemporaryFolder folder;
    const auto file = folder.path() / "store.db";
    constexpr int kWriters = 4;
    constexpr int kEach = 150;
    constexpr int kThreshold = 16;
    {
        SqliteStore store(file, kThreshold);
        store.transaction([](SqlTransaction& tx) {
            tx.execScript("CREATE TABLE item (id BIGINT PRIMARY KEY, body TEXT NOT NULL)");
        });
        std::atomic<bool> writing{true};
        std::atomic<int> failures{0};
        std::atomic<std::int64_t> lastSeen{0};
        std::thread reader([&] {
            while (writing.load()) {
                const std::int64_t seen = rowCount(store);
                if (seen < lastSeen.load()) {
                    ++failures;
                }
                lastSeen = seen;
            }
        });
        std::vector<std::thread> writers;
        for (int w = 0; w < kWriters; ++w) {
            writers.emplace_back([&, w] {
                for (int i = 0; i < kEach; ++i) {
                    try {
                        store.transaction([&](SqlTransaction& tx) {
                            tx.exec("INSERT INTO item (id, body) VALUES ($1, $2)",
                                    {std::int64_t{w * kEach + i}, kPageOfText});
                        });
                    } catch (const SqlError&) {
                        ++failures;
                    }
                }
            });
        }
        for (auto& writer : writers) writer.join();
        writing = false;
        reader.join();
        EXPECT_EQ(failures.load(), 0);
        EXPECT_EQ(rowCount(store), kWriters * kEach);
    }
    SqliteStore reopened(file);
    EXPECT_EQ(rowCount(reopened), kWriters * kEach);
    EXPECT_EQ(sqlInt(reopened.read("SELECT COUNT(*) FROM item WHERE body = $1", {kPageOfText})
                         .at(0)[0]),
              kWriters * kEach);
    EXPECT_EQ(reopened.read("PRAGMA integrity_check").at(0)[0], SqlValue(std::string("ok")));
}

}  // namespace
}  // namespace orvc
