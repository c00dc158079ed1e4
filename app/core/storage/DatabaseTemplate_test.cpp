/*
 * Checks the databases made from the two bundled templates against layout files in the bundle's
 * schema folder, and checks how creation fails. The layout tests make a database in the sandbox's
 * documents folder, reopen it read-only through a small query helper that returns every value as
 * text, and compare tables, columns, indexes and starting rows with the parsed layout. The failure
 * tests use small scripts written on the spot and look at the error code, at what holds the
 * destination name afterwards and at leftover temporary files.
 */
#include "app/core/storage/DatabaseTemplate.h"

#include <sqlite3.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// One line of a layout file: the name, then its fields.
using TableColumns = std::map<std::string, std::vector<std::string>>;

// Splits each line at whitespace and drops the first `skipFields` fields after the name: with 1,
// the line "t x a b" gives t the fields a and b. Blank lines are passed over, and a repeated name
// keeps its last line.
TableColumns readLayout(const std::string& fileName, size_t skipFields) {
    TableColumns layout;
    std::ifstream in(fnd::Bundle::mainBundle().bundlePath() / "schema" / fileName);
    // Not an ASSERT, since those work only in functions that return void; a file that cannot be
    // read gives an empty layout.
    EXPECT_TRUE(in.good()) << fileName;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name)) {
            continue;
        }
        std::vector<std::string> fields;
        std::string word;
        size_t index = 0;
        while (words >> word) {
            if (index++ >= skipFields) {
                fields.push_back(word);
            }
        }
        layout[name] = fields;
    }
    return layout;
}

// Read-only access to a finished database. Opening this way does not create a missing file, so a
// query can only see what the template wrote.
class Database {
public:
    explicit Database(const fs::path& path) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    }
    ~Database() { sqlite3_close_v2(db_); }

    // Every value comes back as text, so counts and flags are compared as strings such as "0". An
    // SQL NULL becomes the word NULL and cannot be told from that text.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> result;
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
        // A statement that did not prepare leaves the handle null; the failure is recorded above
        // and the result stays empty.
        while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const unsigned char* text = sqlite3_column_text(stmt, i);
                // Copied at once, because SQLite's pointer is valid only until the next step or
                // the finalize.
                row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
            }
            result.push_back(row);
        }
        sqlite3_finalize(stmt);
        return result;
    }

    // `index` counts result columns from 0; `at` throws when a row is shorter.
    std::vector<std::string> column(const std::string& sql, size_t index = 0) {
        std::vector<std::string> values;
        for (const auto& row : rows(sql)) {
            values.push_back(row.at(index));
        }
        return values;
    }

private:
    sqlite3* db_ = nullptr;
};

class DatabaseTemplateTest : public fnd::testing::SandboxTest {};

// `serviceRow` is the expected single row of `service`, its values joined by bars with nothing
// written for a NULL.
struct TemplateCase {
    const char* resource;
    const char* columnsFile;
    const char* serviceRow;
};

// Every table of a database made from a template has exactly the columns its stores read, in
// the order they read them by position, and no table is missing or left over.
TEST_F(DatabaseTemplateTest, TablesHaveTheColumnsTheirStoresReadInOrder) {
    const TemplateCase cases[] = {
        {"database", "database-columns.txt", "81|0.0||0|1|0|1|1"},
        {"accounts", "accounts-columns.txt", "23|1|1|0|0"},
    };
    for (const TemplateCase& c : cases) {
        SCOPED_TRACE(c.resource);
        fs::path path = fnd::Sandbox::documents() / (std::string(c.resource) + ".sqlite");
        fnd::Status status = DatabaseTemplate::createDatabaseFromResource(c.resource, path);
        ASSERT_TRUE(status.ok()) << status.error().localizedDescription();

        TableColumns expected = readLayout(c.columnsFile, 1);
        ASSERT_FALSE(expected.empty());
        Database db(path);
        std::vector<std::string> tables =
            db.column("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        std::set<std::string> expectedTables;
        for (const auto& [table, columns] : expected) {
            expectedTables.insert(table);
            // Column 1 of table_info is the column name, and the rows come in table order, so
            // comparing the vectors checks the order too. A missing table gives no rows and fails
            // here.
            EXPECT_EQ(db.column("PRAGMA table_info('" + table + "')", 1), columns) << table;
        }
        // Compared as whole sets, so a table the layout does not name fails as well.
        EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), expectedTables);

        std::vector<std::vector<std::string>> service = db.rows("SELECT * FROM `service`");
        ASSERT_EQ(service.size(), 1u);
        std::string joined;
        for (size_t i = 0; i < service[0].size(); ++i) {
            // The values 81, 0.0, NULL and 0 give "81|0.0||0": the bar is still written for a
            // NULL, so later values keep their places.
            joined += (i == 0 ? "" : "|") + (service[0][i] == "NULL" ? "" : service[0][i]);
        }
        EXPECT_EQ(joined, c.serviceRow);
    }
}

TEST_F(DatabaseTemplateTest, ProfileListTemplateHoldsNoProfileAndProfileTemplateNoLedgerRows) {
    fs::path list = fnd::Sandbox::documents() / "list.sqlite";
    fs::path profile = fnd::Sandbox::documents() / "profile.sqlite";
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("accounts", list).ok());
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", profile).ok());

    EXPECT_EQ(Database(list).column("SELECT count(*) FROM `account`"),
              std::vector<std::string>{"0"});
    Database db(profile);
    for (const auto& [table, columns] : readLayout("database-columns.txt", 1)) {
        // This table starts with one row, which the test above compares value by value.
        if (table == "service") {
            continue;
        }
        EXPECT_EQ(db.column("SELECT count(*) FROM `" + table + "`"), std::vector<std::string>{"0"})
            << table;
    }
}

TEST_F(DatabaseTemplateTest, ProfileTemplateCarriesEveryIndexOnItsColumn) {
    fs::path path = fnd::Sandbox::documents() / "profile.sqlite";
    ASSERT_TRUE(DatabaseTemplate::createDatabaseFromResource("database", path).ok());
    Database db(path);

    // Nothing is skipped here: the fields after an index name all take part in the comparison.
    TableColumns expected = readLayout("database-indexes.txt", 0);
    ASSERT_FALSE(expected.empty());
    // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY constraints have no SQL text;
    // the condition leaves them out.
    std::vector<std::string> names =
        db.column("SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL");
    std::set<std::string> expectedNames;
    for (const auto& [name, fields] : expected) {
        expectedNames.insert(name);
        // Table, column, direction; then for a partial index WHERE and its condition.
        const bool partial = fields.size() > 4 && fields[3] == "WHERE";
        ASSERT_TRUE(fields.size() == 3u || partial) << name;
        std::string condition;
        // The reader split the condition at whitespace, so it is joined again with single spaces:
        // "(a", "=", "1)" becomes "(a = 1)". The template must space its condition the same way to
        // match.
        for (size_t i = 4; partial && i < fields.size(); ++i) {
            condition += (condition.empty() ? "" : " ") + fields[i];
        }
        const auto sql = db.column("SELECT sql FROM sqlite_master WHERE name='" + name + "'");
        ASSERT_EQ(sql.size(), 1u) << name;
        // The searched text is 8 characters long, so `where + 8` is the first character of the
        // condition. An index without one gives an empty string on both sides.
        const size_t where = sql[0].find(") WHERE ");
        EXPECT_EQ(where == std::string::npos ? std::string() : sql[0].substr(where + 8), condition)
            << name;
        EXPECT_EQ(db.column("SELECT tbl_name FROM sqlite_master WHERE name='" + name + "'"),
                  std::vector<std::string>{fields[0]})
            << name;
        // index_xinfo rows: seqno, cid, name, desc, coll, key.
        std::vector<std::vector<std::string>> info = db.rows("PRAGMA index_xinfo('" + name + "')");
        ASSERT_FALSE(info.empty()) << name;
        // Row 0 is the leading key column, the one the layout line names; later rows, such as the
        // rowid entry that index_xinfo adds, are not compared.
        EXPECT_EQ(info[0][2], fields[1]) << name;
        EXPECT_EQ(info[0][3], fields[2] == "DESC" ? "1" : "0") << name;
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expectedNames);
}

TEST_F(DatabaseTemplateTest, FailuresLeaveNoFileAndNeverReplaceOne) {
    fs::path folder = fnd::Sandbox::documents();
    fs::path broken = folder / "broken.sql";
    // The first statement is valid, so a table has been created inside the transaction by the time
    // the second one fails. The temporary stream closes at the end of this line, which puts the
    // text on disk before it is read.
    std::ofstream(broken) << "CREATE TABLE `a` (`x` TEXT);\nCREATE TABLE oops (;\n";

    struct Case {
        const char* name;
        fs::path templatePath;
        int64_t code;
    };
    const Case cases[] = {
        {"missing template", folder / "absent.sql", DatabaseTemplate::kErrorMissingTemplate},
        {"statement fails midway", broken, DatabaseTemplate::kErrorSQL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use one name, so a file left by the first would give the second the wrong
        // error code.
        fs::path destination = folder / "new.sqlite";
        fnd::Status status = DatabaseTemplate::createDatabase(c.templatePath, destination);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().code, c.code);
        EXPECT_FALSE(fs::exists(destination));
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }

    fs::path existing = folder / "existing.sqlite";
    // Not a database at all: creation must refuse because of the name, without looking at the
    // content.
    std::ofstream(existing) << "keep me";
    fnd::Status status = DatabaseTemplate::createDatabaseFromResource("database", existing);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, DatabaseTemplate::kErrorDestinationExists);
    std::ifstream in(existing);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
}

// Whatever holds the destination name when the new file is moved into place stays: also an
// entry that a plain existence test does not see (a link to nothing), and also when two makers
// race for one name.
TEST_F(DatabaseTemplateTest, MovingIntoPlaceNeverReplacesAnEntry) {
    fs::path folder = fnd::Sandbox::documents();
    fs::path link = folder / "linked.sqlite";
    // An existence test follows the link and finds nothing, so the early check lets this name pass
    // and only the move can refuse it.
    fs::create_symlink(folder / "nowhere", link);
    fnd::Status status = DatabaseTemplate::createDatabaseFromResource("accounts", link);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().code, DatabaseTemplate::kErrorDestinationExists);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), folder / "nowhere");

    // Two templates made at once for one destination: exactly one wins, and its file is whole.
    fs::path first = folder / "first.sql";
    fs::path second = folder / "second.sql";
    std::ofstream(first) << "CREATE TABLE `first` (`x` TEXT);";
    std::ofstream(second) << "CREATE TABLE `second` (`x` TEXT);";
    // Repeated with a fresh name each time, as a single round may not make the two calls overlap.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        fs::path destination = folder / ("raced" + std::to_string(round) + ".sqlite");
        fnd::Status results[2];
        std::thread a([&] { results[0] = DatabaseTemplate::createDatabase(first, destination); });
        std::thread b([&] { results[1] = DatabaseTemplate::createDatabase(second, destination); });
        // Both threads are joined before the results are read and before an ASSERT can leave the
        // test, since destroying a running thread object ends the program.
        a.join();
        b.join();
        ASSERT_NE(results[0].ok(), results[1].ok());
        const char* winner = results[0].ok() ? "first" : "second";
        const fnd::Status& loser = results[0].ok() ? results[1] : results[0];
        // The loser may be stopped by the early check or by the move; both report this code.
        EXPECT_EQ(loser.error().code, DatabaseTemplate::kErrorDestinationExists);
        // Each script makes one table named after its own file, so the single name shows whose
        // database is in place and that the two were not mixed.
        EXPECT_EQ(Database(destination).column("SELECT name FROM sqlite_master"),
                  std::vector<std::string>{winner});
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

}  // namespace
}  // namespace orv
