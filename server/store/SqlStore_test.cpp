#include "server/store/SqlStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "server/store/testing/StoreFixture.h"

namespace orvc {
namespace {

using testing::StoreBackendTest;

class SqlStoreTest : public StoreBackendTest {
protected:
    void SetUp() override {
        StoreBackendTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        store().transaction([&](SqlTransaction& tx) {
            tx.execScript("CREATE TABLE item (id BIGINT PRIMARY KEY, name TEXT, amount DOUBLE "
                          "PRECISION, data " + store().blobType() + ");"
                          "CREATE TABLE counter (id BIGINT PRIMARY KEY, n BIGINT NOT NULL);"
                          "INSERT INTO counter (id, n) VALUES (1, 0);");
        });
    }
    std::int64_t count(const std::string& table) {
        std::int64_t n = -1;
        store().transaction([&](SqlTransaction& tx) {
            n = sqlInt(tx.query("SELECT COUNT(*) FROM " + table)[0][0]);
        });
        return n;
    }
    std::int64_t counter() {
        std::int64_t n = -1;
        store().transaction([&](SqlTransaction& tx) {
            n = sqlInt(tx.query("SELECT n FROM counter WHERE id = 1")[0][0]);
        });
        return n;
    }
};

TEST_P(SqlStoreTest, ValuesComeBackAsBound) {
    const std::string withNul("a\0b\0\0c", 6);
    const std::string allBytes = [] {
        std::string bytes;
        for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
        return bytes;
    }();
    struct Case {
        std::int64_t id;
        SqlValue name;
        SqlValue amount;
        SqlValue data;
    };
    const std::vector<Case> cases = {
        {1, std::string("plain"), 1.5, SqlBlob{withNul}},
        {2, nullptr, nullptr, nullptr},
        {3, std::string("Ünïcødé ✓ 'quoted' $1"), -0.25, SqlBlob{allBytes}},
        {std::numeric_limits<std::int64_t>::max(), std::string(), 1e300, SqlBlob{}},
        {std::numeric_limits<std::int64_t>::min(), std::string("min"), 0.0, SqlBlob{"\0"}},
    };
    store().transaction([&](SqlTransaction& tx) {
        for (const auto& c : cases) {
            EXPECT_EQ(tx.exec("INSERT INTO item (id, name, amount, data) VALUES ($1, $2, $3, $4)",
                              {c.id, c.name, c.amount, c.data}),
                      1);
        }
    });
    store().transaction([&](SqlTransaction& tx) {
        for (const auto& c : cases) {
            const auto rows =
                tx.query("SELECT id, name, amount, data FROM item WHERE id = $1", {c.id});
            ASSERT_EQ(rows.size(), 1u) << c.id;
            EXPECT_EQ(sqlInt(rows[0][0]), c.id);
            EXPECT_EQ(rows[0][1], c.name) << c.id;
            EXPECT_EQ(rows[0][2], c.amount) << c.id;
            EXPECT_EQ(rows[0][3], c.data) << c.id;
        }
    });
    // Parameters are bound, never spliced: a text that looks like SQL stays a text.
    store().transaction([&](SqlTransaction& tx) {
        const auto rows = tx.query("SELECT COUNT(*) FROM item WHERE name = $1",
                                   {std::string("x' OR '1'='1")});
        EXPECT_EQ(sqlInt(rows[0][0]), 0);
    });
}

// Every kind of column a statement answers reads as its value, whichever form the server
// sends it in (PostgreSQL answers binary where every column's type reads from it, text where
// one does not: numeric sums, character types, literals), inside a transaction that reads,
// one that writes, and on its own.
TEST_P(SqlStoreTest, EveryKindOfColumnReadsAsItsValue) {
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
    store().transaction([&](SqlTransaction& tx) {
        tx.exec("INSERT INTO item (id, name, amount, data) VALUES (1, 'one', 1.5, $1)", {SqlBlob{"a"}});
        tx.exec("INSERT INTO item (id, name, amount, data) VALUES (2, NULL, NULL, NULL)");
        tx.exec("INSERT INTO item (id, name, amount, data) VALUES (3, 'three', -0.25, $1)", {SqlBlob{allBytes}});
    });
    const struct {
        const char* sql;
        SqlRow row;
    } cases[] = {
        {"SELECT CAST(-2 AS SMALLINT), CAST(-70000 AS INTEGER), CAST(-5000000000 AS BIGINT), "
         "CAST(32767 AS SMALLINT)",
         {std::int64_t{-2}, std::int64_t{-70000}, std::int64_t{-5000000000}, std::int64_t{32767}}},
        {"SELECT CAST(0.5 AS REAL), CAST(-0.125 AS DOUBLE PRECISION), amount FROM item WHERE id = 3",
         {0.5, -0.125, -0.25}},
        {"SELECT 1 = 1, 1 = 2", {std::int64_t{1}, std::int64_t{0}}},
        {"SELECT SUM(id), COUNT(*) FROM item", {std::int64_t{6}, std::int64_t{3}}},
        {"SELECT data, name, id FROM item WHERE id = 3", {SqlBlob{allBytes}, std::string("three"), std::int64_t{3}}},
        {"SELECT data, name, SUM(id) FROM item WHERE id = 3 GROUP BY data, name",
         {SqlBlob{allBytes}, std::string("three"), std::int64_t{3}}},
        {"SELECT CAST(name AS VARCHAR(8)), 'literal' FROM item WHERE id = 1",
         {std::string("one"), std::string("literal")}},
        {"SELECT data, name, amount FROM item WHERE id = 2", {nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        for (const auto isolation : {SqlStore::Isolation::ReadOnly, SqlStore::Isolation::ReadCommitted}) {
            SqlRows rows;
            store().transaction([&](SqlTransaction& tx) { rows = tx.query(c.sql); }, isolation);
            ASSERT_EQ(rows.size(), 1u) << c.sql;
            EXPECT_EQ(rows[0], c.row) << c.sql;
        }
        const SqlRows alone = store().read(c.sql);
        ASSERT_EQ(alone.size(), 1u) << c.sql;
        EXPECT_EQ(alone[0], c.row) << c.sql;
    }
}

TEST_P(SqlStoreTest, ThrowingTransactionLeavesNothing) {
    EXPECT_THROW(store().transaction([&](SqlTransaction& tx) {
        tx.exec("INSERT INTO item (id, name) VALUES ($1, $2)", {std::int64_t{1}, std::string("a")});
        tx.exec("UPDATE counter SET n = n + 5 WHERE id = 1");
        throw std::runtime_error("handler failed");
    }),
                 std::runtime_error);
    // A failing statement rolls back what came before it in the same transaction.
    EXPECT_THROW(store().transaction([&](SqlTransaction& tx) {
        tx.exec("INSERT INTO item (id, name) VALUES ($1, $2)", {std::int64_t{2}, std::string("b")});
        tx.exec("INSERT INTO item (id, name) VALUES ($1, $2)", {std::int64_t{2}, std::string("b")});
    }),
                 SqlError);
    EXPECT_EQ(count("item"), 0);
    EXPECT_EQ(counter(), 0);
}

TEST_P(SqlStoreTest, ErrorTextsNeverQuoteBoundValues) {
    const std::string secret = "s3cr3t-value-never-shown";
    store().transaction([&](SqlTransaction& tx) {
        tx.exec("INSERT INTO item (id, name) VALUES ($1, $2)", {std::int64_t{7}, secret});
    });
    try {
        store().transaction([&](SqlTransaction& tx) {
            tx.exec("INSERT INTO item (id, name) VALUES ($1, $2)", {std::int64_t{7}, secret});
        });
        FAIL() << "a duplicate key must fail";
    } catch (const SqlError& error) {
        EXPECT_EQ(std::string(error.what()).find(secret), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("7"), std::string::npos) << error.what();
    }
}

TEST_P(SqlStoreTest, EightWritersCountExactly) {
    constexpr int kThreads = 8;
    constexpr int kEach = 1000;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    store().transaction([](SqlTransaction& tx) {
                        tx.exec("UPDATE counter SET n = n + $1 WHERE id = 1", {std::int64_t{1}});
                    });
                } catch (const SqlError&) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(counter(), kThreads * kEach);
}

// Reading a value and writing what was read plus one: under Serializable no increment is lost;
// one that meets another is run again whole, and one that gives up after its tries left nothing.
TEST_P(SqlStoreTest, ReadThenWriteLosesNoUpdate) {
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::atomic<int> committed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                try {
                    store().transaction(
                        [](SqlTransaction& tx) {
                            const auto n = sqlInt(tx.query("SELECT n FROM counter WHERE id = 1")[0][0]);
                            tx.exec("UPDATE counter SET n = $1 WHERE id = 1", {n + 1});
                        },
                        SqlStore::Isolation::Serializable);
                    ++committed;
                } catch (const SqlConflict&) {
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter(), committed.load());
    EXPECT_GT(committed.load(), 0);
}

// A reading transaction runs beside a writer that holds its transaction open, and sees what
// was committed before it; a writer's row becomes visible to readers once it commits.
TEST_P(SqlStoreTest, ReadOnlyTransactionsRunBesideAnOpenWriter) {
    std::promise<void> writing;
    std::promise<void> readDone;
    auto readFinished = readDone.get_future().share();
    std::thread writer([&] {
        store().transaction([&](SqlTransaction& tx) {
            tx.exec("UPDATE counter SET n = 7 WHERE id = 1");
            writing.set_value();
            // Holds the write open until the reader is done (or a while, should it hang).
            readFinished.wait_for(std::chrono::seconds(10));
        });
    });
    writing.get_future().wait();
    std::int64_t seen = -1;
    const auto started = std::chrono::steady_clock::now();
    store().transaction(
        [&](SqlTransaction& tx) { seen = sqlInt(tx.query("SELECT n FROM counter WHERE id = 1")[0][0]); },
        SqlStore::Isolation::ReadOnly);
    // A statement read on its own as well.
    const std::int64_t seenAlone = sqlInt(store().read("SELECT n FROM counter WHERE id = 1").at(0)[0]);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    readDone.set_value();
    writer.join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(seenAlone, 0);
    EXPECT_LT(waited, 2.0) << "the reader waited for the writer";
    EXPECT_EQ(counter(), 7);
}

// One thread's transactions take turns on the same connection: whatever way a reading one
// ended (no statement, a failing first or later statement, a throwing handler, a statement
// read on its own that failed), the next
// transactions on that connection read and write as if it had been the first.
TEST_P(SqlStoreTest, ReadingTransactionsLeaveTheirConnectionReady) {
    const auto read = [&](const std::function<void(SqlTransaction&)>& fn) {
        store().transaction(fn, SqlStore::Isolation::ReadOnly);
    };
    const auto readCounter = [&] {
        std::int64_t n = -1;
        read([&](SqlTransaction& tx) { n = sqlInt(tx.query("SELECT n FROM counter WHERE id = 1")[0][0]); });
        return n;
    };
    std::vector<std::function<void()>> endings = {
        [&] { read([](SqlTransaction&) {}); },
        [&] { EXPECT_THROW(read([](SqlTransaction& tx) { tx.query("SELECT n FROM missing_table"); }), SqlError); },
        [&] {
            EXPECT_THROW(read([](SqlTransaction& tx) {
                tx.query("SELECT n FROM counter WHERE id = $1", {std::int64_t{1}});
                tx.query("SELECT n FROM missing_table");
            }),
                         SqlError);
        },
        [&] {
            EXPECT_THROW(read([](SqlTransaction& tx) {
                tx.query("SELECT n FROM counter");
                throw std::runtime_error("handler failed");
            }),
                         std::runtime_error);
        },
        [&] { EXPECT_EQ(readCounter(), readCounter()); },
        // A statement read on its own, after a reading transaction and failing.
        [&] {
            EXPECT_EQ(sqlInt(store().read("SELECT n FROM counter WHERE id = $1", {std::int64_t{1}}).at(0)[0]),
                      readCounter());
        },
        [&] { EXPECT_THROW(store().read("SELECT n FROM missing_table"), SqlError); },
    };
    if (GetParam() == "postgresql") {
        // PostgreSQL's reading transaction refuses a write, even as its first statement.
        endings.push_back([&] {
            EXPECT_THROW(read([](SqlTransaction& tx) { tx.exec("UPDATE counter SET n = n + 100 WHERE id = 1"); }),
                         SqlError);
        });
    }
    std::int64_t expected = 0;
    for (int round = 0; round < 3; ++round) {
        for (size_t ending = 0; ending < endings.size(); ++ending) {
            SCOPED_TRACE("round " + std::to_string(round) + ", ending " + std::to_string(ending));
            endings[ending]();
            EXPECT_EQ(readCounter(), expected);
            store().transaction([](SqlTransaction& tx) { tx.exec("UPDATE counter SET n = n + 1 WHERE id = 1"); });
            ++expected;
            EXPECT_EQ(readCounter(), expected);
            EXPECT_EQ(counter(), expected);
        }
    }
}

TEST_P(SqlStoreTest, ConflictRunsTheWholeTransactionAgain) {
    int tries = 0;
    store().transaction([&](SqlTransaction& tx) {
        ++tries;
        tx.exec("INSERT INTO item (id, name) VALUES ($1, $2)",
                {std::int64_t{100 + tries}, std::string("try")});
        if (tries < 3) {
            throw SqlConflict("met another");
        }
    });
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(count("item"), 1);  // the first two tries' rows were rolled back

    tries = 0;
    EXPECT_THROW(store().transaction([&](SqlTransaction& tx) {
        ++tries;
        tx.exec("UPDATE counter SET n = n + 1 WHERE id = 1");
        throw SqlConflict("always");
    }),
                 SqlConflict);
    EXPECT_EQ(tries, SqlStore::kMaxTries);
    EXPECT_EQ(counter(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SqlStoreTest, ::testing::Values("sqlite", "postgresql"));

// PostgreSQL's pool of kept connections, with a tag of its own on each connection so that an
// administrator's connection can close them (as a restart of the server does) without touching
// any other test's.
class PostgresPoolTest : public StoreBackendTest {
protected:
    void SetUp() override {
        if (GetParam() != "postgresql") GTEST_SKIP() << "a pool of connections is PostgreSQL's";
        StoreBackendTest::SetUp();
        if (IsSkipped()) return;
        tag_ = "orvc_pool_" + hexLower(randomBytes(6));
        pool_ = std::make_unique<PostgresStore>(backend().uri() + "&application_name=" + tag_);
        admin_ = std::make_unique<PostgresStore>(testing::testPostgresUri());
        pool_->transaction([](SqlTransaction& tx) {
            tx.execScript("CREATE TABLE owned (id BIGINT PRIMARY KEY, owner TEXT NOT NULL);"
                          "CREATE TABLE counter (id BIGINT PRIMARY KEY, n BIGINT NOT NULL);"
                          "INSERT INTO counter (id, n) VALUES (1, 0);");
            for (std::int64_t id = 1; id <= 40; ++id) {
                tx.exec("INSERT INTO owned (id, owner) VALUES ($1, $2)",
                        {id, std::string(id % 2 == 0 ? "alice" : "bob")});
            }
        });
    }
    void TearDown() override {
        pool_.reset();
        admin_.reset();
        StoreBackendTest::TearDown();
    }
    // Closes every connection of the pool from the server's side and waits until they are gone.
    void closeThePoolsConnections() {
        const auto open = [&] {
            return sqlInt(admin_->read("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = $1",
                                       {tag_})
                              .at(0)[0]);
        };
        admin_->read("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
                     {tag_});
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (open() > 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(open(), 0);
    }
    // Makes the pool keep `count` connections: as many transactions at once, each holding its
    // connection until all are inside.
    void keepConnections(int count) {
        std::atomic<int> inside{0};
        const auto hold = [&] {
            pool_->transaction(
                [&](SqlTransaction& tx) {
                    tx.query("SELECT n FROM counter");
                    ++inside;
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    while (inside.load() < count && std::chrono::steady_clock::now() < limit) {
                        std::this_thread::yield();
                    }
                },
                SqlStore::Isolation::ReadOnly);
        };
        std::vector<std::thread> holders;
        for (int i = 0; i < count; ++i) holders.emplace_back(hold);
        for (std::thread& holder : holders) holder.join();
        ASSERT_EQ(inside.load(), count);
    }
    std::int64_t counter() {
        return sqlInt(pool_->read("SELECT n FROM counter WHERE id = $1", {std::int64_t{1}}).at(0)[0]);
    }

    std::string tag_;
    std::unique_ptr<PostgresStore> pool_;
    std::unique_ptr<PostgresStore> admin_;
};

// Each kind of call meets a kept connection the server closed since its last use: it answers
// on a new one, and a write lands exactly once.
TEST_P(PostgresPoolTest, ACallAfterTheServerClosedTheKeptConnectionStillAnswers) {
    struct Case {
        const char* name;
        std::function<std::int64_t(SqlStore&)> call;  // answers the counter it saw or made
        std::int64_t added;
    };
    const auto write = [](SqlStore::Isolation isolation) {
        return [isolation](SqlStore& store) {
            std::int64_t n = -1;
            store.transaction(
                [&](SqlTransaction& tx) {
                    tx.exec("UPDATE counter SET n = n + 1 WHERE id = 1");
                    n = sqlInt(tx.query("SELECT n FROM counter WHERE id = 1").at(0)[0]);
                },
                isolation);
            return n;
        };
    };
    const std::vector<Case> cases = {
        {"a statement read alone",
         [](SqlStore& store) { return sqlInt(store.read("SELECT n FROM counter WHERE id = $1", {std::int64_t{1}}).at(0)[0]); },
         0},
        {"a reading transaction",
         [](SqlStore& store) {
             std::int64_t n = -1;
             store.transaction([&](SqlTransaction& tx) { n = sqlInt(tx.query("SELECT n FROM counter").at(0)[0]); },
                               SqlStore::Isolation::ReadOnly);
             return n;
         },
         0},
        {"a writing transaction", write(SqlStore::Isolation::ReadCommitted), 1},
        {"a serializable transaction", write(SqlStore::Isolation::Serializable), 1},
    };
    std::int64_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With one kept connection, then with three: the call after the loss must not meet
        // the next closed one either.
        for (const int kept : {1, 3}) {
            SCOPED_TRACE(std::to_string(kept) + " kept");
            keepConnections(kept);
            EXPECT_EQ(counter(), expected);
            closeThePoolsConnections();
            expected += c.added;
            EXPECT_EQ(c.call(*pool_), expected);
            EXPECT_EQ(counter(), expected);
        }
    }
}

// Two owners' reads take turns on the pool's connections while the server closes them again
// and again: every answer is the asking owner's rows, all of them, or a clean failure.
TEST_P(PostgresPoolTest, TwoOwnersReadsInterleavedOnThePoolNeverCross) {
    constexpr int kReads = 150;
    std::atomic<int> readersDone{0};
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    const auto reader = [&](const std::string& owner) {
        for (int i = 0; i < kReads; ++i) {
            try {
                SqlRows rows;
                if (i % 2 == 0) {
                    rows = pool_->read("SELECT id, owner FROM owned WHERE owner = $1 ORDER BY id", {owner});
                } else {
                    pool_->transaction(
                        [&](SqlTransaction& tx) {
                            rows = tx.query("SELECT id, owner FROM owned WHERE owner = $1 ORDER BY id", {owner});
                        },
                        SqlStore::Isolation::ReadOnly);
                }
                bool whole = rows.size() == 20;
                for (const SqlRow& row : rows) {
                    whole = whole && sqlText(row[1]) == owner && (sqlInt(row[0]) % 2 == 0) == (owner == "alice");
                }
                if (!whole) ++wrong;
            } catch (const SqlError&) {
                ++failed;  // a second loss in a row: refused whole, never answered wrongly
            }
        }
        ++readersDone;
    };
    std::thread alice(reader, std::string("alice"));
    std::thread bob(reader, std::string("bob"));
    int closings = 0;
    while (readersDone.load() < 2) {
        admin_->read("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = $1",
                     {tag_});
        ++closings;
        std::this_thread::yield();
    }
    alice.join();
    bob.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LT(failed.load(), 2 * kReads);
    EXPECT_GT(closings, 0);
    // The pool is usable afterwards: both owners read their own rows.
    EXPECT_EQ(pool_->read("SELECT id FROM owned WHERE owner = $1", {std::string("alice")}).size(), 20u);
    EXPECT_EQ(pool_->read("SELECT id FROM owned WHERE owner = $1", {std::string("bob")}).size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Backends, PostgresPoolTest, ::testing::Values("postgresql"));


TEST(SqliteParameterText, RewritesOnlyParameters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELECT $1, $2", "SELECT ?1, ?2"},
        {"SELECT '$1', \"$2\", $3", "SELECT '$1', \"$2\", ?3"},
        {"SELECT 'it''s $1' || $12", "SELECT 'it''s $1' || ?12"},
        {"SELECT $1 -- $2\n, $3", "SELECT ?1 -- $2\n, ?3"},
        {"SELECT price$ FROM t", "SELECT price$ FROM t"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(sqliteParameterText(in), out) << in;
    }
}

TEST(SqlStoreOpen, RefusesUnknownForms) {
    testing::TemporaryFolder folder;
    EXPECT_THROW(SqlStore::open("mysql://x", folder.path()), SqlError);
    auto store = SqlStore::open("", folder.path());
    EXPECT_EQ(store->backend(), "sqlite");
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "store.db"));
}

}  // namespace
}  // namespace orvc
