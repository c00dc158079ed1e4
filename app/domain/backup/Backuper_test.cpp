/*
 * Builds small SQLite databases in a sandbox folder, damages them at page, rowid or schema level,
 * and checks what the integrity test, the repair and the database copy make of them; a separate
 * test checks the cleanup of stray files. The repair tests share one pattern: damage the file,
 * make sure the integrity test now rejects it, run the repair, then compare the rows read back
 * with known values. Where SQLite's own dump serves as the yardstick, it has to be taken before
 * the repair, because a successful repair puts the rebuilt file in the damaged one's place.
 */
#include "app/domain/backup/Backuper.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <set>

#include <gtest/gtest.h>

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/core/model/RecordKeys.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::databaseRows;
using testing::executeSQL;
using testing::readBytes;
using testing::writeBytes;

constexpr int kPageSize = 4096;

// Looks up the page on which the b-tree of a table or index starts; sqlite_master lists both kinds
// by name. A name that is not there gives 0, which is no valid page, as SQLite counts pages from
// 1.
int64_t rootPage(const fs::path& database, const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_open(database.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = ?1", -1, &statement,
                       nullptr);
    sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    const int64_t page =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return page;
}

// Overwrites part of one page (1-based) with bytes no b-tree page holds.
void damagePage(const fs::path& database, int64_t page, size_t offset, size_t length) {
    std::string bytes = readBytes(database);
    // Pages count from 1 but offsets from 0: page 3 with offset 8 starts at 2 * 4096 + 8 = 8200.
    const size_t start = static_cast<size_t>(page - 1) * kPageSize + offset;
    // A fatal assertion returns from the function it stands in, so a range past the end of the
    // file leaves the file unwritten. It also requires this helper to return void.
    ASSERT_LE(start + length, bytes.size());
    for (size_t i = 0; i < length; ++i) {
        // The bytes run 0xA5, 0xA4, 0xA7 and so on. At offset 0 the first one lands on the page
        // type, where SQLite accepts only 2, 5, 10 and 13.
        bytes[start + i] = static_cast<char>(0xA5 ^ i);
    }
    writeBytes(database, bytes);
}

// The rows the sqlite3 program reads out of the damaged file, in a database of their own.
// ".recover" would read the pages themselves, but needs a page reader the system's sqlite3 is
// built without; ".dump" reads every table by its rows (on a read error it reads on from the
// table's end backwards) and is an independent reading all the same. Its closing ROLLBACK after
// an error becomes a COMMIT, so that what it read is kept.
fs::path recovered(const fs::path& damaged) {
    const fs::path out = damaged.parent_path() / "recovered.sql";
    // The dump is replayed into this file, so a leftover from an earlier call would make its
    // CREATE TABLE statements fail.
    fs::remove(out);
    const std::string command =
        "sqlite3 '" + damaged.string() +
        "' .dump 2>/dev/null | sed 's/^ROLLBACK; -- due to errors$/COMMIT;/' "
        "| sqlite3 '" +
        out.string() + "'";
    // A shell pipeline reports the status of its last command, so this checks the sqlite3 that
    // writes the copy; read errors in the dumping one do not fail the test.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
}

// Splits a dump from databaseRows into a set, so that two databases can be compared row by row
// whatever their order. A line starting with "# " names a table and is put in front of each row
// after it: "# kept" followed by "1:3|" becomes "# kept 1:3|". Equal rows of one table collapse
// into one entry.
std::set<std::string> rowsOf(const std::string& dump) {
    std::set<std::string> rows;
    std::string table;
    size_t start = 0;
    while (start < dump.size()) {
        const size_t end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        if (line.rfind("# ", 0) == 0) {
            table = line;
        } else {
            rows.insert(table + " " + line);
        }
        start = end == std::string::npos ? dump.size() : end + 1;
    }
    return rows;
}

// Gives each repair test a freshly built, sound database in a profile folder, so the damage done
// by one test never reaches another.
class BackuperRepairTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        fnd::testing::SandboxTest::SetUp();
        folder_ = root() / "profile";
        fs::create_directories(folder_);
        database_ = folder_ / "database.sql";
        // Values of every kind, a quote in a name, and a table that takes three chunks.
        std::string sql =
            "PRAGMA page_size = 4096; BEGIN;"
            "CREATE TABLE payee (primaryKey TEXT PRIMARY KEY NOT NULL, name TEXT, note TEXT);"
            "INSERT INTO payee VALUES ('P1', 'O''Brien', NULL), ('P2', 'Grocer', 'weekly');"
            "CREATE TABLE \"odd \"\"name\" (a BLOB, b REAL, c INTEGER);"
            "INSERT INTO \"odd \"\"name\" VALUES (x'00ff10', 0.1, 3), (NULL, 1e300, -7);"
            "CREATE TABLE many (id INTEGER PRIMARY KEY, label TEXT, amount REAL);"
            "CREATE INDEX many_label ON many(label);";
        // Each label is over 60 characters long, which spreads 120 rows over several 4096-byte
        // pages. The amounts end in .25, which a binary floating-point number holds exactly, so
        // 120.25 reads back as the same text.
        for (int i = 1; i <= 120; ++i) {
            sql += "INSERT INTO many VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) +
                   " " + std::string(60, 'x') + "', " + std::to_string(i) + ".25);";
        }
        executeSQL(database_, sql + "COMMIT;");
    }

    fs::path folder_;
    fs::path database_;
};

// Read through a memory map or not, the test answers the same: sound, missing, noise, and a
// file whose index page was damaged.
TEST_F(BackuperRepairTest, IntegrityTest) {
    // Longer than a page but without SQLite's header string, so this stands for a file that exists
    // and is no database at all.
    writeBytes(folder_ / "noise.sql", std::string(5000, '\x37'));
    const fs::path damaged = folder_ / "damaged.sql";
    fs::copy_file(database_, damaged);
    damagePage(damaged, rootPage(damaged, "many_label"), 8, 200);
    for (const bool mapped : {false, true}) {
        SCOPED_TRACE(mapped ? "mapped" : "read");
        EXPECT_TRUE(Backuper::testIntegrity(database_, mapped));
        EXPECT_FALSE(Backuper::testIntegrity(folder_ / "missing.sql", mapped));
        EXPECT_FALSE(fs::exists(folder_ / "missing.sql"));
        EXPECT_FALSE(Backuper::testIntegrity(folder_ / "noise.sql", mapped));
        EXPECT_FALSE(Backuper::testIntegrity(damaged, mapped));
    }
}

// Damage confined to an index costs no data, since the rows lie in the table's own pages. The
// repaired database must therefore equal the dump in full, not just in part.
TEST_F(BackuperRepairTest, ADamagedIndexIsRebuiltWithEveryRowAsSQLiteRecoversIt) {
    // Starting at offset 8 keeps the page type and the cell count intact and overwrites the
    // pointers after them, so the page still looks like an index page but leads nowhere.
    damagePage(database_, rootPage(database_, "many_label"), 8, 200);
    ASSERT_FALSE(Backuper::testIntegrity(database_));
    // Read before the repair, while the damaged file is still in place.
    const std::string expected = databaseRows(recovered(database_));
    ASSERT_TRUE(Backuper::repairDatabase(database_));
    EXPECT_TRUE(Backuper::testIntegrity(database_));
    EXPECT_EQ(databaseRows(database_), expected);
    // The number before each colon is SQLite's type code: 1 integer, 2 real, 3 text, 4 blob, 5
    // NULL. Comparing codes as well as values shows that a NULL did not turn into empty text, nor
    // a blob into text.
    EXPECT_NE(expected.find("3:O'Brien|5:|"), std::string::npos) << "quote and NULL kept";
    EXPECT_NE(expected.find("4:00ff10|2:0.1|1:3|"), std::string::npos) << "blob and real kept";
    EXPECT_FALSE(fs::exists(folder_ / "repairedDatabase.sql"));
}

// Some loss is unavoidable here, so the test sets two bounds: no repaired row may be missing from
// SQLite's dump, and rows outside the damaged page must survive.
TEST_F(BackuperRepairTest, ADamagedTablePageLosesOnlyItsOwnRows) {
    // The table's rows span several leaf pages; the second leaf is damaged.
    sqlite3* db = nullptr;
    sqlite3_open(database_.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT pageno FROM dbstat WHERE name = 'many' AND pagetype = 'leaf' "
                       "ORDER BY pageno",
                       -1, &statement, nullptr);
    std::vector<int64_t> leaves;
    // Without the dbstat table the prepare fails and the statement stays null; stepping it then
    // returns an error code, the list stays empty and the test is skipped below.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        leaves.push_back(sqlite3_column_int64(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (leaves.size() < 3) {
        GTEST_SKIP() << "SQLite built without dbstat";
    }
    // A leaf's header takes 8 bytes, so 12 bytes from offset 0 wipe the header and the first two
    // cell pointers, making the whole page unreadable. With at least three leaves, the second has
    // others before and after it.
    damagePage(database_, leaves[1], 0, 12);
    ASSERT_FALSE(Backuper::testIntegrity(database_));
    const std::set<std::string> recoverable = rowsOf(databaseRows(recovered(database_)));
    ASSERT_TRUE(Backuper::repairDatabase(database_));
    EXPECT_TRUE(Backuper::testIntegrity(database_));
    const std::set<std::string> rows = rowsOf(databaseRows(database_));
    for (const std::string& row : rows) {
        EXPECT_TRUE(recoverable.count(row)) << "not in the recovered rows: " << row;
    }
    // Rows on the pages after the damaged one are still reached.
    EXPECT_TRUE(rows.count("# many 1:120|3:row 120 " + std::string(60, 'x') + "|2:120.25|"));
    EXPECT_TRUE(rows.count("# payee 3:P1|3:O'Brien|5:|"));
}

// Two creation texts get a further statement appended, one attaching a file and one making a
// trigger that empties `kept` on insert. Such tables must be left out whole, not trimmed to their
// first statement, while the plain table beside them keeps its row.
TEST_F(BackuperRepairTest, CreationTextsThatDoMoreThanMakeTheTableAreNeverRun) {
    executeSQL(database_,
               "CREATE TABLE t1 (a); INSERT INTO t1 VALUES (1);"
               "CREATE TABLE t2 (a); INSERT INTO t2 VALUES (2);"
               "CREATE TABLE kept (a); INSERT INTO kept VALUES (3);");
    const fs::path attached = folder_ / "attached.sql";
    // With writable_schema on, SQLite lets the stored creation texts be edited like ordinary rows.
    // The doubled quotes become single ones in the stored text of t1.
    executeSQL(database_,
               "PRAGMA writable_schema = ON;"
               "UPDATE sqlite_master SET sql = sql || '; ATTACH DATABASE ''" +
                   attached.string() +
                   "'' AS x' WHERE name = 't1';"
                   "UPDATE sqlite_master SET sql = sql || '; CREATE TRIGGER boom AFTER INSERT ON "
                   "kept BEGIN DELETE FROM kept; END' WHERE name = 't2';"
                   "PRAGMA writable_schema = OFF;");
    ASSERT_TRUE(Backuper::repairDatabase(database_));
    EXPECT_FALSE(fs::exists(attached));
    const std::string rows = databaseRows(database_);
    EXPECT_EQ(rows.find("# t1"), std::string::npos);
    EXPECT_EQ(rows.find("# t2"), std::string::npos);
    // The surviving value 3 shows that nothing deleted the row after it was copied in.
    EXPECT_NE(rows.find("# kept\n1:3|"), std::string::npos);
    sqlite3* db = nullptr;
    sqlite3_open(database_.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'trigger'", -1,
                       &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// A leaf page holding a rowid out of order (1,000 reads as 500): the walk over the table once
// went back to 501 on every pass and never ended. Now the repair ends, well within its time
// limit, with every row but the misplaced one; with no time at all it ends as not repaired and
// leaves the file as it was.
TEST_F(BackuperRepairTest, ARowidOutOfOrderEndsTheRepair) {
    // An INTEGER PRIMARY KEY is the rowid itself, so the id printed for a row is the very number
    // the repair's walk steers by.
    std::string sql = "BEGIN; CREATE TABLE ordered (id INTEGER PRIMARY KEY, label TEXT);";
    for (int i = 1; i <= 2000; ++i) {
        sql +=
            "INSERT INTO ordered VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "');";
    }
    executeSQL(database_, sql + "COMMIT;");
    if (!testing::reorderRowid(database_, "ordered", 1000, 500)) {
        GTEST_SKIP() << "SQLite built without dbstat";
    }
    ASSERT_FALSE(Backuper::testIntegrity(database_));
    // Kept to prove below that a repair stopped by its time limit changes no byte of the file.
    const std::string damaged = readBytes(database_);

    // The limit is set through a static function and outlasts this test, so the old value is saved
    // here and put back after the second repair.
    const auto limit = Backuper::repairTimeLimitValue();
    Backuper::setRepairTimeLimit(std::chrono::seconds(0));
    EXPECT_FALSE(Backuper::repairDatabase(database_));
    EXPECT_EQ(readBytes(database_), damaged);
    EXPECT_FALSE(fs::exists(folder_ / "repairedDatabase.sql"));

    Backuper::setRepairTimeLimit(std::chrono::seconds(60));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Backuper::repairDatabase(database_));
    Backuper::setRepairTimeLimit(limit);
    // Half of the limit just set, so a walk that only barely finishes in time fails as well.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(Backuper::testIntegrity(database_));
    const std::set<std::string> rows = rowsOf(databaseRows(database_));
    // Two cells now claim rowid 500, the real one and the moved one labelled n1000. The real one
    // must win, 1000 must be gone, and reaching 2000 shows that the walk got past the misplaced
    // cell to the table's end.
    EXPECT_TRUE(rows.count("# ordered 1:500|3:n500|"));
    EXPECT_TRUE(rows.count("# ordered 1:2000|3:n2000|"));
    EXPECT_FALSE(rows.count("# ordered 1:1000|3:n1000|"));
    EXPECT_TRUE(rows.count("# payee 3:P1|3:O'Brien|5:|"));
}

// Covers the two inputs with nothing to rebuild from: no file, and a file that is no database. In
// both cases the folder must look as it did before, without a half-made rebuild beside the
// original.
TEST_F(BackuperRepairTest, AFailedRepairKeepsTheDamagedFile) {
    EXPECT_FALSE(Backuper::repairDatabase(folder_ / "missing.sql"));
    EXPECT_FALSE(fs::exists(folder_ / "missing.sql"));
    EXPECT_FALSE(fs::exists(folder_ / "repairedDatabase.sql"));
    const std::string noise(9000, '\x42');
    writeBytes(database_, noise);
    EXPECT_FALSE(Backuper::repairDatabase(database_));
    EXPECT_EQ(readBytes(database_), noise);
    EXPECT_FALSE(fs::exists(folder_ / "repairedDatabase.sql"));
}

TEST_F(BackuperRepairTest, DatabaseCopyReplacesTheDestination) {
    const fs::path copy = folder_ / "copy.sql";
    // Not a database, so the copy succeeds only if the old file is replaced rather than opened and
    // written into.
    writeBytes(copy, "old content");
    fnd::Error error;
    ASSERT_TRUE(Backuper::copyDatabaseFrom(database_, copy, &error))
        << error.localizedDescription();
    EXPECT_EQ(databaseRows(copy), databaseRows(database_));
    // SQLite opens an empty file name as a new temporary database, so this case needs an error of
    // its own instead of relying on the open to fail.
    EXPECT_FALSE(Backuper::copyDatabaseFrom("", copy, &error));
    EXPECT_EQ(error.domain, "CreateBackupException. Empty path");
    EXPECT_FALSE(Backuper::copyDatabaseFrom(folder_ / "missing.sql", copy, &error));
    EXPECT_EQ(error.domain, "CreateBackupException. Can't open database");
    EXPECT_EQ(error.code, 1);
}

class CloneCleanupTest : public fnd::testing::SandboxTest {};

// Lays out a profile folder with one file per rule, runs the cleanup once and checks each file.
// Running all of them together matters for rules that depend on neighbours, such as an escaped
// name whose plain form is already taken.
TEST_F(CloneCleanupTest, StrayItemsGoAndKnownOnesStay) {
    const fs::path folder = root() / ".PROFILE";
    const std::string uuid = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    // `keptAs` is the name after the cleanup, empty when it does not change. Escapes are decoded
    // until none is left: "c%2520d" becomes "c%20d", then "c d". If the decoded name exists
    // already, the escaped file goes. A name stays as it is when decoding would yield a slash or
    // "..", or when the escape is malformed, as in "bad%zz".
    const struct {
        std::string path;
        bool kept;
        std::string keptAs;
    } items[] = {
        {"database.sql", true, ""},
        {"database.sql-wal", true, ""},
        {"database.sql-shm", true, ""},
        {"database.sql-journal", true, ""},
        {"database.sql.old", false, ""},
        {"SettingsData.plist", true, ""},
        {".localiCloudDatabase.sql", true, ""},
        {"CloudData copy", false, ""},
        {"ObjectsData 2/x.jpg", false, ""},
        {"report.pdf", false, ""},
        {"export.csv", false, ""},
        {"bank.qif", false, ""},
        {"notes.txt", true, ""},
        {".localArchivePath", false, ""},
        {"ObjectsData/" + uuid + ".jpg", true, ""},
        {"ObjectsData/" + std::string("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d") + ".pdf", true, ""},
        {"ObjectsData/photo.jpg", false, ""},
        {"ObjectsData/0A1B2C3D.jpg", false, ""},
        // Attachments lie in their record's folder, named by the record's key (a UUID, or a
        // UUID and an occurrence's date): the folders stay whole, whatever their files' names.
        {"ObjectsData/" + *RecordKeys::attachmentKey(uuid, "20240503_101010.jpg"), true, ""},
        {"ObjectsData/" + *RecordKeys::attachmentKey(uuid, "20240503_101010.ppng"), true, ""},
        {"ObjectsData/" + *RecordKeys::attachmentKey(uuid + ".20240503", "20240504_090000.pdf"),
         true, ""},
        {"ObjectsData/" + uuid + "/sounds/20240503_101010.caf", true, ""},
        {"ObjectsData/2024/" + uuid + ".jpg", false, ""},
        {"CustomGuideImages/" + uuid + ".png", true, ""},
        {"CustomGuideImages/icon.png", false, ""},
        {"SyncFilesSend/a%20b.txt", true, "SyncFilesSend/a b.txt"},
        {"SyncFilesSend/c%2520d.txt", true, "SyncFilesSend/c d.txt"},
        {"SyncFilesSend/dup%20e.txt", false, ""},
        {"SyncFilesSend/dup e.txt", true, ""},
        {"SyncFilesSend/x%2Fy.txt", true, ""},
        {"SyncFilesSend/%2E%2E", true, ""},
        {"SyncFilesSend/bad%zz.txt", true, ""},
    };
    for (const auto& item : items) {
        // Each file holds its own original path, so its content still tells where it came from
        // after a rename.
        writeBytes(folder / item.path, item.path);
    }
    Backuper::clearClonedFilesOfProfileFolder(folder);
    for (const auto& item : items) {
        const fs::path where = folder / (item.keptAs.empty() ? item.path : item.keptAs);
        EXPECT_EQ(fs::exists(where), item.kept) << item.path;
        if (item.kept) {
            // For a renamed file this proves that the content moved along; for "dup e.txt" it
            // proves that the escaped twin did not overwrite it.
            EXPECT_EQ(readBytes(where), item.path);
        }
    }
    // The cleanup empties these folders of stray files but must not remove the folders themselves.
    EXPECT_TRUE(fs::exists(folder / "ObjectsData"));
    EXPECT_TRUE(fs::exists(folder / "CustomGuideImages"));
    // A folder that does not exist: nothing happens.
    Backuper::clearClonedFilesOfProfileFolder(root() / ".MISSING");
    EXPECT_FALSE(fs::exists(root() / ".MISSING"));
}

}  // namespace
}  // namespace orv
