#include "app/core/storage/BaseProvider.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::FileProvider;
using testing::ScopedStorageHooks;

class ProviderTestModel : public fnd::Object {};
class ProviderTestSubModel : public ProviderTestModel {};
class ProviderOtherModel : public fnd::Object {};
ORV_REGISTER_CLASS_NAMED(ProviderTestModel, fnd::Object, "ProviderTestModel");
ORV_REGISTER_CLASS_NAMED(ProviderTestSubModel, ProviderTestModel, "ProviderTestSubModel");
ORV_REGISTER_CLASS_NAMED(ProviderOtherModel, fnd::Object, "ProviderOtherModel");

class TestLogic : public BaseLogic {
public:
    using BaseLogic::BaseLogic;
};

// A logic whose constructor asks the provider for another logic.
class NestingLogic : public BaseLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<NestingLogic>()).
    static constexpr const char* kModelClass = "ProviderOtherModel";
    NestingLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass)
        : BaseLogic(provider, objectClass), inner(provider->getLogicForType("ProviderTestModel")) {}
    std::shared_ptr<BaseLogic> inner;
};

// Logics that name the model class they serve, for the typed look-up.
class TypedTestLogic : public BaseLogic {
public:
    static constexpr const char* kModelClass = "ProviderTestModel";
    using BaseLogic::BaseLogic;
};
class OtherTypedTestLogic : public BaseLogic {
public:
    static constexpr const char* kModelClass = "ProviderTestModel";
    using BaseLogic::BaseLogic;
};
class UnregisteredTestLogic : public BaseLogic {
public:
    static constexpr const char* kModelClass = "ProviderUnknownModel";
    using BaseLogic::BaseLogic;
};

// Answers its path until told to throw.
class ThrowingPathProvider : public FileProvider {
public:
    using FileProvider::FileProvider;
    std::optional<std::filesystem::path> databasePath() const override {
        if (throwOnPath) {
            throw std::runtime_error("path unavailable");
        }
        return FileProvider::databasePath();
    }
    std::atomic<bool> throwOnPath{false};
};

void createDatabase(const std::filesystem::path& path, const std::string& sql) {
    auto connection = SQLiteConnection::openConnectionForWriteAtPath(path);
    ASSERT_TRUE(connection);
    ASSERT_EQ(sqlite3_exec(connection->pDb(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sql;
}

// The names of table t as the connection `reader` reads them, joined by commas ("" and a
// failure when it cannot read them).
std::string namesSeenBy(sqlite3* reader) {
    sqlite3_stmt* names = nullptr;
    std::string seen;
    if (sqlite3_prepare_v2(reader, "SELECT group_concat(name) FROM t", -1, &names, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(names) == SQLITE_ROW && sqlite3_column_text(names, 0) != nullptr) {
        seen = reinterpret_cast<const char*>(sqlite3_column_text(names, 0));
    } else {
        ADD_FAILURE() << "the names of t could not be read: " << sqlite3_errmsg(reader);
    }
    sqlite3_finalize(names);
    return seen;
}

class BaseProviderTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        path = root() / "profile.sql";
        createDatabase(path, "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)");
        hooks = std::make_unique<ScopedStorageHooks>();
        provider = std::make_shared<FileProvider>(path);
        ASSERT_TRUE(provider->initializeDatabase());
        hooks->openProfile->provider = provider;
    }
    void TearDown() override {
        provider.reset();
        fnd::testing::drainMainQueue();
        hooks.reset();
        fnd::ProtectedData::setAvailable(true);
        SandboxTest::TearDown();
    }

    int64_t scalar(const std::string& sql) {
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        int64_t value = -1;
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnInt64(statement, 0);
        }
        provider->sqlite_finalize(keep);
        return value;
    }

    std::filesystem::path path;
    std::unique_ptr<ScopedStorageHooks> hooks;
    std::shared_ptr<FileProvider> provider;
};

TEST_F(BaseProviderTest, PrepareBindStepAndFinaliseKeepTheRegistry) {
    StatementPtr insert = provider->prepareStatement("INSERT INTO t(name) VALUES (?)");
    ASSERT_TRUE(insert);
    EXPECT_EQ(provider->statementArray().size(), 1u);
    statementBindString(insert, 1, std::string("Äpfel"));
    EXPECT_EQ(provider->sqlite3_step(insert), SQLITE_DONE);
    provider->sqlite_finalize(insert);
    provider->sqlite_finalize(insert);  // harmless twice
    EXPECT_TRUE(insert->finished());
    EXPECT_TRUE(provider->statementArray().empty());

    EXPECT_EQ(provider->executeSQL("INSERT INTO t(name) VALUES (?), (?)", {"b", "c"}), SQLITE_DONE);
    StatementPtr select = provider->prepareStatement("SELECT name FROM t WHERE name LIKE ?");
    statementBindString(select, 1, std::string("äp%"));
    ASSERT_EQ(provider->sqlite3_step(select), SQLITE_ROW);
    EXPECT_EQ(statementColumnString(select, 0), "Äpfel");
    EXPECT_EQ(provider->sqlite3_step(select), SQLITE_DONE);
    provider->sqlite_finalize(select);
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 3);
    EXPECT_TRUE(provider->statementArray().empty());
    EXPECT_TRUE(hooks->userInterface->alertTitles().empty());
}

// A provider's connection has a page cache large enough for a batch of ledger writes (SQLite's
// default of 2 MiB makes such a batch write pages out and read them back before its commit);
// a connection opened outside a provider keeps the default.
TEST_F(BaseProviderTest, TheProvidersConnectionHasTheLargerPageCache) {
    EXPECT_EQ(scalar("PRAGMA cache_size"), -32768);
    auto plain = SQLiteConnection::openConnectionForReadAtPath(path);
    ASSERT_TRUE(plain);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain->pDb(), "PRAGMA cache_size", -1, &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(statement, 0), -2000);
    sqlite3_finalize(statement);
}

// A cached statement left in the middle of its rows is reset when its scope ends, so the read
// it began does not keep another writer of the file out.
TEST_F(BaseProviderTest, ACachedStatementLeftMidReadLetsAnotherWriterIn) {
    ASSERT_EQ(provider->executeSQL("INSERT INTO t(name) VALUES ('a'), ('b'), ('c')"), SQLITE_DONE);
    {
        CachedStatement reading(*provider, "SELECT name FROM t ORDER BY id");
        ASSERT_TRUE(reading);
        ASSERT_EQ(reading.step(), SQLITE_ROW);  // and no further
    }
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO t(name) VALUES ('d')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 4);
}

TEST_F(BaseProviderTest, StatementsOfClosedOrMissingDatabasesEndQuietly) {
    StatementPtr kept = provider->prepareStatement("SELECT 1");
    ASSERT_TRUE(kept);
    EXPECT_EQ(provider->prepareStatement("SELEKT nothing"), nullptr);  // SQLite refuses: none

    provider->closeDatabase();
    EXPECT_TRUE(provider->statementArray().empty());
    EXPECT_EQ(provider->connection(), nullptr);
    EXPECT_TRUE(kept->finished());
    StatementPtr variable = kept;
    EXPECT_EQ(provider->sqlite3_step(variable), SQLITE_DONE);
    EXPECT_EQ(variable, nullptr);
    EXPECT_EQ(statementColumnInt(kept, 0), 0);

    // Without a connection a prepare answers a statement that is finished at once.
    StatementPtr detached = provider->prepareStatement("SELECT 1");
    ASSERT_TRUE(detached);
    EXPECT_TRUE(detached->finished());
    EXPECT_EQ(provider->sqlite3_step(detached), SQLITE_DONE);
    StatementPtr none;
    EXPECT_EQ(provider->sqlite3_step(none), SQLITE_ERROR);

    ASSERT_TRUE(provider->initializeDatabase());
    EXPECT_EQ(provider->sqlite3_step(none), SQLITE_MISUSE);
    EXPECT_TRUE(hooks->userInterface->alertTitles().empty());
}

// A statement left registered is finalised when its provider goes, under its connection lock.
// The provider's registry lock is taken after the connection lock everywhere else (a prepare
// registers its statement while it holds the connection), so the destructor must not hold the
// registry lock while the statements go: the thread sanitizer reports the reversed order.
TEST_F(BaseProviderTest, ProviderGoingWithOpenStatementsKeepsTheLockOrder) {
    SQLiteConnectionPtr connection = provider->connection();
    ASSERT_TRUE(connection);
    StatementPtr open = provider->prepareStatement("SELECT name FROM t");
    ASSERT_TRUE(open);
    StatementPtr stepping = open;
    ASSERT_EQ(provider->sqlite3_step(stepping), SQLITE_DONE);
    open.reset();  // only the registry holds it now
    stepping.reset();

    std::weak_ptr<BaseProvider> gone = provider;
    provider.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(connection->isOpen());
}

TEST_F(BaseProviderTest, LockedTableIsReportedNotTakenForTheEndOfRows) {
    ASSERT_EQ(provider->executeSQL("INSERT INTO t(name) VALUES ('a'), ('b')"), SQLITE_DONE);
    StatementPtr reading = provider->prepareStatement("SELECT name FROM t");
    StatementPtr stepping = reading;
    ASSERT_EQ(provider->sqlite3_step(stepping), SQLITE_ROW);
    // Dropping a table that a pending statement still reads is refused as locked.
    StatementPtr drop = provider->prepareStatement("DROP TABLE t");
    EXPECT_EQ(provider->sqlite3_step(drop), SQLITE_LOCKED);
    EXPECT_TRUE(drop);
    provider->sqlite_finalize(drop);
    provider->sqlite_finalize(reading);
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 2);
}

TEST_F(BaseProviderTest, StatementCacheHandsOutFreeStatementsOnly) {
    const std::string sql = "SELECT ?1";
    StatementPtr first = provider->prepareCachedStatement(sql);
    StatementPtr second = provider->prepareCachedStatement(sql);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isBusy());

    statementBindInt(first, 1, 5);
    StatementPtr stepping = first;
    ASSERT_EQ(provider->sqlite3_step(stepping), SQLITE_ROW);
    EXPECT_EQ(statementColumnInt(first, 0), 5);
    provider->finalizeCachedStatement(first);
    EXPECT_FALSE(first->isBusy());

    StatementPtr again = provider->prepareCachedStatement(sql);
    EXPECT_EQ(again, first);
    stepping = again;
    ASSERT_EQ(provider->sqlite3_step(stepping), SQLITE_ROW);
    EXPECT_EQ(statementColumnText(again, 0), nullptr);  // bindings were cleared
    provider->finalizeCachedStatement(again);
    provider->finalizeCachedStatement(second);

    provider->closeDatabase();
    ASSERT_TRUE(provider->initializeDatabase());
    StatementPtr fresh = provider->prepareCachedStatement(sql);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, first);
    EXPECT_NE(fresh, second);
    EXPECT_FALSE(fresh->finished());
    EXPECT_EQ(provider->prepareCachedStatement("SELEKT"), nullptr);
}

TEST_F(BaseProviderTest, LogicRegistryMakesOneLogicPerModelClass) {
    LogicFactory::shared().registerLogicClass<TestLogic>("ProviderTestModel");
    LogicFactory::shared().registerLogicClass<NestingLogic>("ProviderOtherModel");

    auto logic = provider->getLogicForType("ProviderTestModel");
    ASSERT_TRUE(logic);
    EXPECT_EQ(provider->getLogicForType("ProviderTestModel"), logic);
    EXPECT_EQ(logic->provider(), provider);
    EXPECT_EQ(logic->objectClass(), "ProviderTestModel");

    // A subclass without an entry of its own takes its superclass's logic class.
    auto subLogic = provider->getLogicForType("ProviderTestSubModel");
    ASSERT_TRUE(std::dynamic_pointer_cast<TestLogic>(subLogic));
    EXPECT_NE(subLogic, logic);
    EXPECT_EQ(subLogic->objectClass(), "ProviderTestSubModel");

    // A constructor may ask for another logic on the same thread.
    auto nesting = provider->getLogic<NestingLogic>();
    ASSERT_TRUE(nesting);
    EXPECT_EQ(nesting->inner, logic);

    EXPECT_EQ(provider->getLogicForType("ProviderUnknownModel"), nullptr);
    EXPECT_EQ(provider->logicDictionary().count("ProviderUnknownModel"), 0u);
    EXPECT_EQ(provider->logicDictionary().size(), 3u);

    LogicFactory::shared().unregisterLogicClass("ProviderTestModel");
    LogicFactory::shared().unregisterLogicClass("ProviderOtherModel");
}

TEST_F(BaseProviderTest, TypedLookUpFindsTheLogicRegisteredForItsModelClass) {
    LogicFactory::shared().registerLogicClass<TypedTestLogic>("ProviderTestModel");

    auto typed = provider->getLogic<TypedTestLogic>();
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed, provider->getLogicForType("ProviderTestModel"));
    EXPECT_EQ(typed->objectClass(), "ProviderTestModel");
    EXPECT_EQ(provider->getLogic<TypedTestLogic>(), typed);

    // Nothing registered for the model class, or a logic of another type registered for it.
    EXPECT_EQ(provider->getLogic<UnregisteredTestLogic>(), nullptr);
    EXPECT_EQ(provider->getLogic<OtherTypedTestLogic>(), nullptr);
    EXPECT_EQ(provider->logicDictionary().count("ProviderUnknownModel"), 0u);

    LogicFactory::shared().unregisterLogicClass("ProviderTestModel");
}

TEST_F(BaseProviderTest, ObjectCacheAnswersObjectsOfTheExpectedClass) {
    auto model = std::make_shared<ProviderTestModel>();
    auto subModel = std::make_shared<ProviderTestSubModel>();
    provider->setObject(model, "A");
    provider->setObject(subModel, "B");
    provider->setObject(model, "");
    provider->setObject(nullptr, "C");

    struct Case {
        std::string key;
        std::string expectedClass;
        fnd::ObjectPtr answer;
    };
    const Case cases[] = {
        {"A", "ProviderTestModel", model},      {"B", "ProviderTestModel", subModel},
        {"A", "ProviderTestSubModel", nullptr}, {"A", "ProviderOtherModel", nullptr},
        {"", "ProviderTestModel", nullptr},     {"C", "ProviderTestModel", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(provider->getObject(c.key, c.expectedClass), c.answer)
            << c.key << " as " << c.expectedClass;
    }
    provider->removeObjectForKey("A");
    EXPECT_EQ(provider->getObject("A", "ProviderTestModel"), nullptr);
    provider->clearAllObjects();
    EXPECT_EQ(provider->getObject("B", "ProviderTestModel"), nullptr);
}

TEST_F(BaseProviderTest, CorruptPagesMetWhileSteppingAskForOneRepair) {
    const auto corruptPath = root() / "corrupt.sql";
    createDatabase(corruptPath,
                   "PRAGMA page_size=1024; CREATE TABLE big(v TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 300) "
                   "INSERT INTO big SELECT printf('%.200c', 'x') FROM n");
    testing::scribble(corruptPath, 2 * 1024, 30 * 1024);
    provider->closeDatabase();
    provider->setConnection(SQLiteConnection::openConnectionForWriteAtPath(corruptPath));

    for (int attempt = 0; attempt < 2; ++attempt) {
        StatementPtr statement = provider->prepareStatement("SELECT v FROM big");
        ASSERT_TRUE(statement);
        int rc = SQLITE_ROW;
        while (rc == SQLITE_ROW) {
            rc = provider->sqlite3_step(statement);
        }
        EXPECT_EQ(rc, SQLITE_DONE);
        EXPECT_EQ(statement, nullptr);
    }
    // Asked for on the main queue, once for both hits.
    EXPECT_EQ(hooks->openProfile->repairs.load(), 0);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(hooks->openProfile->repairs.load(), 1);
    EXPECT_TRUE(hooks->userInterface->alertTitles().empty());
}

TEST_F(BaseProviderTest, CorruptSchemaMetWhilePreparingAsksForRepair) {
    const auto corruptPath = root() / "corrupt.sql";
    createDatabase(corruptPath, "PRAGMA page_size=1024; CREATE TABLE a(x); CREATE TABLE b(y)");
    testing::scribble(corruptPath, 100, 900);
    provider->closeDatabase();
    provider->setConnection(SQLiteConnection::openConnectionForWriteAtPath(corruptPath));

    EXPECT_EQ(provider->prepareStatement("SELECT x FROM a"), nullptr);
    EXPECT_TRUE(provider->statementArray().empty());
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return hooks->openProfile->repairs > 0; }, 2));
}

TEST_F(BaseProviderTest, DatabaseErrorAlertIsShownOncePerProvider) {
    auto throwing = std::make_shared<ThrowingPathProvider>(path);
    ASSERT_TRUE(throwing->initializeDatabase());
    throwing->throwOnPath = true;
    fnd::ProtectedData::setAvailable(false);  // the prepare then asks for the path, which throws

    EXPECT_EQ(throwing->prepareStatement("SELECT 1"), nullptr);
    EXPECT_EQ(throwing->prepareStatement("SELECT 1"), nullptr);
    EXPECT_TRUE(throwing->showErrorDatabaseMessage());
    EXPECT_EQ(hooks->userInterface->alertTitles(),
              std::vector<std::string>{
                  "The database could not be read or written. Please restart the app."});

    // Another provider has a flag of its own.
    EXPECT_TRUE(provider->presentDatabaseErrorAlert());
    EXPECT_FALSE(provider->presentDatabaseErrorAlert());
    EXPECT_EQ(hooks->userInterface->alertTitles().size(), 2u);
}

TEST_F(BaseProviderTest, TransactionsNestAsSavepoints) {
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('kept 1')");
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('rolled back')");
    EXPECT_EQ(provider->transactionDepth(), 2);
    EXPECT_TRUE(provider->rollbackTransaction());
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('kept 2')");
    EXPECT_TRUE(provider->commitTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 2);
    EXPECT_TRUE(provider->commitTransaction());
    EXPECT_EQ(provider->transactionDepth(), 0);
    EXPECT_FALSE(provider->commitTransaction());
    EXPECT_FALSE(provider->rollbackTransaction());

    // Committed for good: another connection sees the rows.
    auto other = SQLiteConnection::openConnectionForReadAtPath(path);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(other->pDb(), "SELECT group_concat(name) FROM t", -1, &statement,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "kept 1,kept 2");
    sqlite3_finalize(statement);

    provider->closeDatabase();
    EXPECT_FALSE(provider->beginTransaction());
}

TEST_F(BaseProviderTest, FailedCommitIsReportedAndRolledBack) {
    ASSERT_EQ(provider->executeSQL("PRAGMA foreign_keys = ON"), SQLITE_DONE);
    ASSERT_EQ(provider->executeSQL("CREATE TABLE child(pid INTEGER REFERENCES t(id) "
                                   "DEFERRABLE INITIALLY DEFERRED)"),
              SQLITE_DONE);
    ASSERT_TRUE(provider->beginTransaction());
    EXPECT_EQ(provider->executeSQL("INSERT INTO child VALUES (99)"), SQLITE_DONE);
    EXPECT_FALSE(provider->commitTransaction());
    EXPECT_EQ(provider->transactionDepth(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM child"), 0);

    // The connection lock was given back: another thread can write at once.
    std::thread writer([&] { provider->executeSQL("INSERT INTO t(name) VALUES ('after')"); });
    writer.join();
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 1);
}

// A commit refused because another connection still reads the file: the savepoint cannot even
// be released after its rollback, yet the transaction must end, or everything written later on
// this connection would stay uncommitted and vanish when it closes.
TEST_F(BaseProviderTest, CommitRefusedAsBusyEndsTheTransaction) {
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr),
              SQLITE_OK);

    // This reader never lets go while the commit runs: the refusal comes at once, not after
    // the provider's busy wait.
    sqlite3_busy_timeout(provider->connection()->pDb(), 0);
    ASSERT_TRUE(provider->beginTransaction());
    EXPECT_EQ(provider->executeSQL("INSERT INTO t(name) VALUES ('refused')"), SQLITE_DONE);
    EXPECT_FALSE(provider->commitTransaction());
    EXPECT_EQ(provider->transactionDepth(), 0);
    EXPECT_NE(sqlite3_get_autocommit(provider->connection()->pDb()), 0);
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    // The next write is committed at once: another connection sees it, and not the refused one.
    EXPECT_EQ(provider->executeSQL("INSERT INTO t(name) VALUES ('later')"), SQLITE_DONE);
    EXPECT_EQ(namesSeenBy(reader), "later");
    sqlite3_close(reader);
}

// Another connection reading the file (a backup's copy, an upload, another process) when a
// commit comes: the commit waits for the read to end and is written, where it was refused and
// its rows lost. The reader lets go only once the writer has begun its commit; should the
// writer be slower than that, its commit finds the file free and the case still holds.
TEST_F(BaseProviderTest, ACommitWaitsForAnotherConnectionsReadToEnd) {
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::atomic<bool> committing{false};
    std::atomic<int> committed{-1};
    std::thread writer([&] {
        const bool begun = provider->beginTransaction();
        const bool inserted =
            begun && provider->executeSQL("INSERT INTO t(name) VALUES ('kept')") == SQLITE_DONE;
        committing = true;
        committed = begun && provider->commitTransaction() && inserted ? 1 : 0;
    });
    for (int turn = 0; turn < 2000 && !committing; ++turn) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A moment for the commit to meet the read; a refused one has answered by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int whileRead = committed.load();
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    writer.join();
    EXPECT_NE(whileRead, 0) << "the commit was refused while the other connection read";
    EXPECT_EQ(committed.load(), 1);
    EXPECT_EQ(namesSeenBy(reader), "kept");
    sqlite3_close(reader);
}

TEST_F(BaseProviderTest, OtherThreadsWaitForATransaction) {
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('inside')");
    std::atomic<bool> written{false};
    std::thread writer([&] {
        provider->executeSQL("INSERT INTO t(name) VALUES ('outside')");
        written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(written.load());
    EXPECT_TRUE(provider->rollbackTransaction());
    writer.join();
    // Only the transaction's own row was rolled back.
    EXPECT_EQ(scalar("SELECT count(*) FROM t WHERE name = 'outside'"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM t WHERE name = 'inside'"), 0);
}

TEST_F(BaseProviderTest, TwoThreadsHammeringOneConnection) {
    constexpr int kRows = 300;
    // Durability is not under test here; without syncs the run stays short.
    ASSERT_EQ(provider->executeSQL("PRAGMA synchronous = OFF"), SQLITE_DONE);
    auto work = [&](int thread) {
        for (int i = 0; i < kRows; ++i) {
            StatementPtr insert = provider->prepareStatement("INSERT INTO t(name) VALUES (?)");
            statementBindString(insert, 1, "thread " + std::to_string(thread));
            const StatementPtr keep = insert;
            EXPECT_EQ(provider->sqlite3_step(insert), SQLITE_DONE);
            provider->sqlite_finalize(keep);

            StatementPtr count =
                provider->prepareCachedStatement("SELECT count(*) FROM t WHERE name = ?");
            statementBindString(count, 1, "thread " + std::to_string(thread));
            StatementPtr stepping = count;
            EXPECT_EQ(provider->sqlite3_step(stepping), SQLITE_ROW);
            EXPECT_EQ(statementColumnInt(count, 0), i + 1);
            provider->finalizeCachedStatement(count);
        }
    };
    std::thread first(work, 1);
    std::thread second(work, 2);
    first.join();
    second.join();
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 2 * kRows);
    EXPECT_TRUE(provider->statementArray().size() <= 2u);  // only the cached statements
}

TEST_F(BaseProviderTest, UnreadableDatabaseThatCannotBeRepairedIsForgotten) {
    testing::scribble(path, 0, 200);
    auto damaged = std::make_shared<FileProvider>(path);
    EXPECT_FALSE(damaged->initializeDatabase());
    EXPECT_EQ(damaged->connection(), nullptr);
    EXPECT_EQ(hooks->backup->repairs.load(), 1);
    EXPECT_EQ(hooks->openProfile->forgotten.load(), 1);
    EXPECT_EQ(hooks->userInterface->waitViewCalls(),
              (std::vector<std::string>{"disable", "show 17", "enable", "hide"}));
    EXPECT_EQ(hooks->userInterface->alertTitles(),
              std::vector<std::string>{"The database is damaged and could not be repaired."});
}

TEST_F(BaseProviderTest, RepairedDatabaseOpens) {
    testing::scribble(path, 0, 200);
    hooks->backup->repair = [](const std::filesystem::path& damaged) {
        std::filesystem::remove(damaged);
        createDatabase(damaged, "CREATE TABLE rebuilt(x)");
        return true;
    };
    auto repaired = std::make_shared<FileProvider>(path);
    EXPECT_TRUE(repaired->initializeDatabase());
    ASSERT_TRUE(repaired->connection());
    EXPECT_TRUE(databaseHasTable(repaired->connection()->pDb(), "rebuilt"));
    EXPECT_EQ(hooks->userInterface->waitViewCalls(),
              (std::vector<std::string>{"disable", "show 17", "hide"}));
    EXPECT_EQ(hooks->openProfile->forgotten.load(), 0);

    // Without backup services a missing file cannot be opened either.
    DatabaseBackupServices::setShared(nullptr);
    EXPECT_FALSE(std::make_shared<FileProvider>(root() / "none.sql")->initializeDatabase());
    EXPECT_FALSE(std::make_shared<BaseProvider>()->initializeDatabase());
}

TEST_F(BaseProviderTest, WorkingPathsStayInTheDocumentsFolder) {
    const auto documents = fnd::Sandbox::documents();
    std::filesystem::create_directories(documents);
    EXPECT_EQ(BaseProvider::documentsPath(), documents);
    EXPECT_EQ(BaseProvider::tmpiCloudPath(), documents / ".tmpiCloudPath");
    EXPECT_EQ(BaseProvider::tmpEncryptionPath(), documents / ".tmpEncryptionPath");
    EXPECT_EQ(BaseProvider::firstiCloudPath(), documents / ".firstRunPath");
    EXPECT_EQ(BaseProvider::getOfxReportDataFilePath(), documents / ".reportData.txt");
    EXPECT_EQ(BaseProvider::tmpPath(), fnd::Sandbox::temporary());

    const auto log = documents / ".OfxLog.txt";
    std::ofstream(log) << "log";
    EXPECT_EQ(BaseProvider::getOfxLogFilePath(false), log);
    EXPECT_TRUE(std::filesystem::exists(log));
    EXPECT_EQ(BaseProvider::getOfxLogFilePath(true), log);
    EXPECT_FALSE(std::filesystem::exists(log));

    const auto accountLog = documents / ".OfxLogK1.txt";
    std::ofstream(accountLog) << "log";
    EXPECT_EQ(BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey("K1"), accountLog);
    EXPECT_FALSE(std::filesystem::exists(accountLog));

    const auto outside = root() / "keep.txt";
    std::ofstream(outside) << "keep";
    const std::vector<std::string> unsafeKeys = {
        "", ".", "..", "/../../keep", "a/b", std::string("a\0b", 3)};
    for (const std::string& key : unsafeKeys) {
        EXPECT_EQ(BaseProvider::getOfxLogFilePathForCashFlowPrimaryKey(key), std::nullopt) << key;
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(BaseProviderTest, LoadQueueIsMadeOnceAndRunsInOrder) {
    std::shared_ptr<fnd::DispatchQueue> queues[2];
    std::thread a([&] { queues[0] = provider->q_loadData(); });
    std::thread b([&] { queues[1] = provider->q_loadData(); });
    a.join();
    b.join();
    ASSERT_TRUE(queues[0]);
    EXPECT_EQ(queues[0], queues[1]);
    EXPECT_EQ(queues[0]->label(), "com.kestrix.orvane");
    std::vector<int> order;
    for (int i = 0; i < 5; ++i) {
        queues[0]->async([&order, i] { order.push_back(i); });
    }
    queues[0]->sync([] {});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// Records the calls a transaction's work receives, in order, under one name.
class RecordingTransactionWork : public TransactionWork {
public:
    RecordingTransactionWork(std::string name, std::vector<std::string>& calls)
        : name_(std::move(name)), calls_(calls) {}
    void willCommit() override { calls_.push_back(name_ + " will"); }
    void didCommit() override { calls_.push_back(name_ + " did"); }
    void didRollBack() override { calls_.push_back(name_ + " back"); }

private:
    std::string name_;
    std::vector<std::string>& calls_;
};

TEST_F(BaseProviderTest, TransactionWorkFollowsItsSavepoint) {
    std::vector<std::string> calls;
    auto work = [&](const std::string& name) {
        return std::make_shared<RecordingTransactionWork>(name, calls);
    };
    EXPECT_FALSE(provider->addTransactionWork(work("none")));  // no transaction open

    ASSERT_TRUE(provider->beginTransaction());
    ASSERT_TRUE(provider->addTransactionWork(work("outer")));
    ASSERT_TRUE(provider->beginTransaction());
    ASSERT_TRUE(provider->addTransactionWork(work("kept")));
    ASSERT_TRUE(provider->addTransactionWork(work("first"), true));  // joins the outermost level
    ASSERT_TRUE(provider->commitTransaction());  // "kept" now waits for the outer level
    ASSERT_TRUE(provider->beginTransaction());
    ASSERT_TRUE(provider->addTransactionWork(work("dropped")));
    // Another thread has no transaction of its own here.
    bool joined = true;
    std::thread([&] { joined = provider->addTransactionWork(work("other")); }).join();
    EXPECT_FALSE(joined);
    ASSERT_TRUE(provider->rollbackTransaction());
    EXPECT_EQ(calls, std::vector<std::string>{"dropped back"});
    calls.clear();
    ASSERT_TRUE(provider->commitTransaction());
    EXPECT_EQ(calls, (std::vector<std::string>{"outer will", "first will", "kept will", "outer did",
                                               "first did", "kept did"}));

    calls.clear();
    ASSERT_TRUE(provider->beginTransaction());
    ASSERT_TRUE(provider->addTransactionWork(work("undone")));
    ASSERT_TRUE(provider->rollbackTransaction());
    EXPECT_EQ(calls, std::vector<std::string>{"undone back"});
}

// Levels inside a whole level open no savepoints: their commits leave everything to it, and a
// rollback at any depth takes the whole level back at once (later reads inside it see none of
// it) and leaves it and every level still open inside it able only to roll back. What the
// enclosing level wrote before stays.
TEST_F(BaseProviderTest, AWholeLevelIsTakenBackByAFailureAtAnyDepth) {
    std::vector<std::string> calls;
    auto work = [&](const std::string& name) {
        return std::make_shared<RecordingTransactionWork>(name, calls);
    };
    auto names = [&] {
        StatementPtr statement =
            provider->prepareStatement("SELECT ifnull(group_concat(name), '') FROM t");
        const StatementPtr keep = statement;
        std::string text;
        if (provider->sqlite3_step(statement) == SQLITE_ROW) {
            text = statementColumnString(keep, 0);
        }
        provider->sqlite_finalize(keep);
        return text;
    };
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('before')");

    ASSERT_TRUE(provider->beginWholeTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('line')");
    ASSERT_TRUE(provider->beginTransaction());  // a change inside the line
    provider->executeSQL("INSERT INTO t(name) VALUES ('change')");
    ASSERT_TRUE(provider->addTransactionWork(work("change")));
    ASSERT_TRUE(provider->commitTransaction());
    ASSERT_TRUE(provider->beginTransaction());  // a second change ...
    ASSERT_TRUE(provider->beginTransaction());  // ... whose nested write fails
    provider->executeSQL("INSERT INTO t(name) VALUES ('failed')");
    ASSERT_TRUE(provider->addTransactionWork(work("failed")));
    EXPECT_EQ(provider->transactionDepth(), 4);
    EXPECT_TRUE(provider->rollbackTransaction());
    EXPECT_EQ(calls, std::vector<std::string>{"failed back"});
    EXPECT_EQ(names(), "before");
    // The change that held the failed write cannot commit; nothing written after it stays.
    provider->executeSQL("INSERT INTO t(name) VALUES ('after')");
    EXPECT_FALSE(provider->commitTransaction());
    ASSERT_TRUE(provider->beginTransaction());
    EXPECT_FALSE(provider->commitTransaction());
    calls.clear();
    EXPECT_FALSE(provider->commitTransaction());  // the line
    EXPECT_EQ(calls, std::vector<std::string>{"change back"});
    EXPECT_EQ(provider->transactionDepth(), 1);
    EXPECT_EQ(names(), "before");

    // A whole level whose nested levels all commit keeps everything; a rolled-back one next to
    // it changes nothing of it.
    ASSERT_TRUE(provider->beginWholeTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('kept line')");
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('kept change')");
    ASSERT_TRUE(provider->commitTransaction());
    EXPECT_TRUE(provider->commitTransaction());
    ASSERT_TRUE(provider->beginWholeTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('dropped line')");
    EXPECT_TRUE(provider->rollbackTransaction());
    calls.clear();
    ASSERT_TRUE(provider->commitTransaction());
    EXPECT_EQ(provider->transactionDepth(), 0);
    EXPECT_EQ(names(), "before,kept line,kept change");

    // Outside a whole level a nested rollback still takes back only its own level.
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('plain')");
    ASSERT_TRUE(provider->beginTransaction());
    provider->executeSQL("INSERT INTO t(name) VALUES ('plain nested')");
    EXPECT_TRUE(provider->rollbackTransaction());
    EXPECT_TRUE(provider->commitTransaction());
    EXPECT_EQ(names(), "before,kept line,kept change,plain");
}

// Asks, in didCommit, whether another thread could take the connection lock now.
class ConnectionProbeWork : public TransactionWork {
public:
    explicit ConnectionProbeWork(SQLiteConnectionPtr connection)
        : connection_(std::move(connection)) {}
    void didCommit() override {
        std::thread([this] {
            free = connection_->mutex().try_lock();
            if (free) {
                connection_->mutex().unlock();
            }
        }).join();
    }
    bool free = false;

private:
    SQLiteConnectionPtr connection_;
};

TEST_F(BaseProviderTest, CommittedWorkRunsWithTheConnectionGivenUp) {
    // Work after a commit may take locks that rank before the connection's (an account's
    // figures): it must not run while this thread still holds the connection.
    for (int depth : {1, 2}) {
        SCOPED_TRACE(depth);
        auto probe = std::make_shared<ConnectionProbeWork>(provider->connection());
        for (int level = 0; level < depth; ++level) {
            ASSERT_TRUE(provider->beginTransaction());
        }
        ASSERT_TRUE(provider->addTransactionWork(probe));
        for (int level = 0; level < depth; ++level) {
            ASSERT_TRUE(provider->commitTransaction());
        }
        EXPECT_TRUE(probe->free);
    }
}

}  // namespace
}  // namespace orv
