#include "app/core/storage/DatabaseBackupServices.h"

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/storage/DatabaseTemplate.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

void executeSQL(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
}

// The first row of `sql` on a plain connection with SQLite's defaults, or "" without one.
std::string firstRow(const fs::path& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string row;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
        row = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return row;
}

// `text` as an SQL string literal.
std::string sqlString(const std::string& text) {
    std::string literal = "'";
    for (const char c : text) {
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return literal + "'";
}

std::vector<std::string> tableNames(const fs::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> names;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                       nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return names;
}

// Adds a page of zeros at the end of the file and counts it in the header's page count: a page
// no b-tree and no free list holds.
void appendUnusedPage(const fs::path& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[32];
    file.read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t pageSize =
        (header[16] << 8 | header[17]) == 1 ? 65536u : (header[16] << 8 | header[17]);
    uint32_t pages =
        static_cast<uint32_t>(header[28]) << 24 | header[29] << 16 | header[30] << 8 | header[31];
    ++pages;
    const unsigned char count[4] = {
        static_cast<unsigned char>(pages >> 24), static_cast<unsigned char>(pages >> 16),
        static_cast<unsigned char>(pages >> 8), static_cast<unsigned char>(pages)};
    file.seekp(28);
    file.write(reinterpret_cast<const char*>(count), 4);
    file.seekp(0, std::ios::end);
    const std::string zeros(pageSize, '\0');
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    ASSERT_TRUE(file.good());
}

// Overwrites the first bytes of the b-tree page `name` starts at.
void damageRootPage(const fs::path& path, const std::string& name) {
    const int64_t root = std::stoll(
        firstRow(path, "SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'"));
    const int64_t pageSize = std::stoll(firstRow(path, "PRAGMA page_size"));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp((root - 1) * pageSize);
    const std::string noise(64, '\xA5');
    file.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    ASSERT_TRUE(file.good());
}

// A table's index made to describe another column than the one it was built from: sound pages,
// rows missing from the index.
std::string indexOutOfStep(const std::string& table, const std::string& index,
                           const std::string& builtOn, const std::string& claimed) {
    return "CREATE INDEX " + index + " ON " + table + " (" + builtOn +
           ");"
           "PRAGMA writable_schema = ON;"
           "UPDATE sqlite_master SET sql = " +
           sqlString("CREATE INDEX " + index + " ON " + table + " (" + claimed + ")") +
           " WHERE name = " + sqlString(index) +
           ";"
           "PRAGMA writable_schema = OFF;";
}

class IntegrityTestInParts : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        fnd::testing::SandboxTest::SetUp();
        database_ = root() / "database.sql";
        ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", database_).ok());
        // Rows in two tables of the profile and in a table whose name needs quoting.
        executeSQL(database_,
                   "BEGIN;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                   "INSERT INTO `csv` SELECT 'C' || i, 'description ' || i, 'payee ' || (i % 7) "
                   "FROM n;"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                   "INSERT INTO `transactions` (primaryKey, sum, date, cashFlowPrimaryKey) "
                   "SELECT 'T' || i, i * 1.5, 1700000000 + i * 3600, 'A' || (i % 3) FROM n;"
                   "CREATE TABLE \"it's \"\"odd\"\"\" (a TEXT, b TEXT);"
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                   "INSERT INTO \"it's \"\"odd\"\"\" SELECT 'a' || i, 'b' || (100 - i) FROM n;"
                   "CREATE INDEX odd_a ON \"it's \"\"odd\"\"\" (a);"
                   "COMMIT;");
    }

    fs::path database_;
};

// Whatever the damage, the test in parts answers as SQLite's full check of the whole file does,
// read through a map or not, on any number of threads. Each case names whether the quick test
// alone finds it: those it does not are found only by the parts for each table, and the page
// nothing uses only by the quick test (no table's part looks at it).
TEST_F(IntegrityTestInParts, AnswersAsTheFullCheckDoes) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        bool sound;
        bool quickTestFindsIt;
    };
    const Case cases[] = {
        {"sound", [](const fs::path&) {}, true, true},
        {"an index of the profile out of step with its table",
         [](const fs::path& p) {
             executeSQL(p, indexOutOfStep("`csv`", "check_csv", "`description`", "`payee`"));
         },
         false, false},
        {"an index of the odd name's table out of step with it",
         [](const fs::path& p) {
             executeSQL(p, indexOutOfStep("\"it's \"\"odd\"\"\"", "odd_b", "a", "b"));
         },
         false, false},
        {"a unique index with a repeated key",
         [](const fs::path& p) {
             executeSQL(p,
                        "CREATE INDEX csv_payee ON `csv` (`payee`);"
                        "PRAGMA writable_schema = ON;"
                        "UPDATE sqlite_master SET sql = "
                        "'CREATE UNIQUE INDEX csv_payee ON `csv` (`payee`)' "
                        "WHERE name = 'csv_payee';"
                        "PRAGMA writable_schema = OFF;");
         },
         false, false},
        {"a NOT NULL column holding a null",
         [](const fs::path& p) {
             executeSQL(p,
                        "INSERT INTO `csv` VALUES ('C0', NULL, '');"
                        "PRAGMA writable_schema = ON;"
                        "UPDATE sqlite_master SET sql = replace(sql, '`description` TEXT', "
                        "'`description` TEXT NOT NULL') WHERE name = 'csv';"
                        "PRAGMA writable_schema = OFF;");
         },
         false, true},
        {"a page nothing uses", [](const fs::path& p) { appendUnusedPage(p); }, false, true},
        {"a damaged index page",
         [](const fs::path& p) { damageRootPage(p, "orvaneIndex_transactions_date_asc"); }, false,
         true},
        {"a sound virtual table",
         [](const fs::path& p) {
             executeSQL(p,
                        "CREATE VIRTUAL TABLE notes USING fts5(body);"
                        "INSERT INTO notes VALUES ('groceries'), ('rent');");
         },
         true, true},
        {"a virtual table beside an index out of step",
         [](const fs::path& p) {
             executeSQL(p, "CREATE VIRTUAL TABLE notes USING fts5(body);" +
                               indexOutOfStep("`csv`", "check_csv", "`description`", "`payee`"));
         },
         false, false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = root() / ("case" + std::to_string(++number) + ".sql");
        fs::copy_file(database_, path);
        c.damage(path);
        // The damage is what the case says, by SQLite's own checks on a plain connection.
        ASSERT_EQ(firstRow(path, "PRAGMA integrity_check") == "ok", c.sound);
        ASSERT_EQ(firstRow(path, "PRAGMA quick_check") != "ok", !c.sound && c.quickTestFindsIt);
        if (std::string(c.name) == "a page nothing uses") {
            for (const std::string& table : tableNames(path)) {
                EXPECT_EQ(firstRow(path, "PRAGMA integrity_check(" + sqlString(table) + ")"), "ok")
                    << table;
            }
        }
        for (const bool mapped : {false, true}) {
            for (const unsigned threads : {1u, 2u, 4u, 64u}) {
                SCOPED_TRACE(std::to_string(threads) + (mapped ? " mapped" : " read"));
                EXPECT_EQ(DatabaseBackupServices::testIntegrityAtPath(path, mapped, threads),
                          c.sound);
            }
        }
    }
}

// A missing file fails without being made; a file that is no database fails.
TEST_F(IntegrityTestInParts, MissingFilesAndNoiseFail) {
    const fs::path missing = root() / "missing.sql";
    const fs::path noise = root() / "noise.sql";
    std::ofstream(noise, std::ios::binary) << std::string(9000, '\x37');
    for (const unsigned threads : {1u, 4u}) {
        EXPECT_FALSE(DatabaseBackupServices::testIntegrityAtPath(missing, true, threads));
        EXPECT_FALSE(fs::exists(missing));
        EXPECT_FALSE(DatabaseBackupServices::testIntegrityAtPath(noise, true, threads));
    }
}

}  // namespace
}  // namespace orv
