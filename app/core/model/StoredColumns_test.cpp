#include "app/core/model/StoredColumns.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/ModelClassDeclaration.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/testing/TestRecords.h"
#include "app/core/storage/SQLiteConnection.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using testing::TestItem;

// A record with a field of every column form, a column named apart from its field, a
// reference stored by its key, a field that is not stored and an inherited column its table
// lacks (imageName).
class ShelfRecord : public BaseGuideObject {
    ORV_MODEL(ShelfRecord, BaseGuideObject);

public:
    ORV_FIELD(double, weight, setWeight, asDouble().column());
    ORV_FIELD(int32_t, position, setPosition, asInt32().column("place"));
    ORV_FIELD(int64_t, count, setCount, asInteger().column());
    ORV_FIELD(bool, isOpen, setIsOpen, asBool().column());
    ORV_FIELD(std::optional<std::string>, label, setLabel, asTextObject().column());
    ORV_FIELD(std::optional<fnd::Date>, madeOn, setMadeOn, asObject().column());
    ORV_FIELD(std::optional<fnd::Date>, seenAt, setSeenAt,
              asObject().column().columnReadsFraction());
    ORV_REFERENCE(TestItem, item, setItem, keyAsText().column());
    ORV_FIELD(std::string, note, setNote, asText());

    static std::shared_ptr<ShelfRecord> create() { return createInstance<ShelfRecord>(); }
};

// Its table holds the columns in another order than the declaration, and one column no field
// knows.
constexpr const char* kShelfTable =
    "CREATE TABLE `shelf` (`extra` TEXT DEFAULT 'kept', `itemPrimaryKey` TEXT, `seenAt` "
    "INTEGER, `madeOn` INTEGER, `label` TEXT, `isOpen` INTEGER, `count` INTEGER, `place` "
    "INTEGER, `weight` REAL, `isDeleted` INTEGER, `name` TEXT, `kind` TEXT, `primaryKey` TEXT "
    "PRIMARY KEY)";

// The stored row: the declared columns, and "kind", which the logic works out from the note.
const StoredColumns& shelfColumns() {
    declareModelClass<ShelfRecord>({.columnsWithout = {"imageName"}});
    static const StoredColumns made = StoredColumns::of<ShelfRecord>(
        "shelf", {{"kind"}, [](const ShelfRecord& shelf) {
                      return std::vector<fnd::Value>{fnd::Value(shelf.note() + " kind")};
                  }});
    return made;
}

std::shared_ptr<ShelfRecord> makeShelf(const std::string& key) {
    auto shelf = ShelfRecord::create();
    shelf->setPrimaryKey(key);
    shelf->setName("Shelf " + key);
    shelf->setImageName("icon");
    shelf->setIsDeleted(true);
    shelf->setWeight(2.5);
    shelf->setPosition(-3);
    shelf->setCount(int64_t(1) << 40);
    shelf->setIsOpen(true);
    shelf->setLabel(std::nullopt);
    shelf->setMadeOn(fnd::Date(1700000000.9));
    shelf->setSeenAt(std::nullopt);
    shelf->setItemPrimaryKey("ITEM-" + key);
    shelf->setNote("note " + key);
    return shelf;
}

class StoredColumnsTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        connection = SQLiteConnection::openConnectionForWriteAtPath(root() / "shelf.sql");
        ASSERT_TRUE(connection);
        exec(kShelfTable);
    }
    void exec(const std::string& sql) {
        ASSERT_EQ(sqlite3_exec(connection->pDb(), sql.c_str(), nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(connection->pDb());
    }
    StatementPtr prepare(const std::string& sql) {
        sqlite3_stmt* handle = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(connection->pDb(), sql.c_str(), -1, &handle, nullptr),
                  SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(connection->pDb());
        return Statement::statemetWithSqliteStatement(handle, connection);
    }
    void write(const std::string& sql, const std::vector<fnd::Value>& values) {
        StatementPtr statement = prepare(sql);
        ASSERT_EQ(statement->bindValues(values), SQLITE_OK) << sql;
        EXPECT_EQ(sqlite3_step(statement->statement()), SQLITE_DONE)
            << sql << ": " << sqlite3_errmsg(connection->pDb());
    }
    // Every row as plain SQL reads it: each column's type and text, by key.
    std::vector<std::string> rows() {
        std::vector<std::string> found;
        StatementPtr statement = prepare(
            "SELECT `primaryKey`, `name`, `isDeleted`, typeof(`weight`), `weight`, `place`, "
            "`count`, `isOpen`, typeof(`label`), `label`, `madeOn`, `seenAt`, `itemPrimaryKey`, "
            "`kind`, `extra` FROM `shelf` ORDER BY `primaryKey`");
        while (sqlite3_step(statement->statement()) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < 15; ++column) {
                row += (column == 0 ? "" : "|") + statementColumnString(statement, column);
            }
            found.push_back(row);
        }
        return found;
    }
    SQLiteConnectionPtr connection;
};

TEST_F(StoredColumnsTest, TheRowIsMadeFromTheDeclaredColumns) {
    const StoredColumns& stored = shelfColumns();
    EXPECT_EQ(stored.names(),
              (std::vector<std::string>{"primaryKey", "name", "isDeleted", "weight", "place",
                                        "count", "isOpen", "label", "madeOn", "seenAt",
                                        "itemPrimaryKey", "kind"}));
    EXPECT_EQ(stored.keyColumn(), "primaryKey");
    EXPECT_EQ(stored.table(), "shelf");
}

// Written through the statements and values the declarations make, read back by plain SQL: an
// insert writes every declared column and the computed one; an update rewrites them all but
// the key on the row of the key alone; the column no field knows keeps its value.
TEST_F(StoredColumnsTest, InsertAndUpdateWriteEveryColumnOnTheirRow) {
    const StoredColumns& stored = shelfColumns();
    auto first = makeShelf("A");
    auto second = makeShelf("B");
    second->setLabel("label B");
    second->setSeenAt(fnd::Date(1600000000.5));
    write(stored.insertSql(), stored.insertValues(*first));
    write(stored.insertSql(), stored.insertValues(*second, {{"kind", fnd::Value()}}));
    EXPECT_EQ(rows(),
              (std::vector<std::string>{
                  "A|Shelf A|1|real|2.5|-3|1099511627776|1|text||1700000000|0|ITEM-A|note A "
                  "kind|kept",
                  "B|Shelf B|1|real|2.5|-3|1099511627776|1|text|label B|1700000000|1600000000|"
                  "ITEM-B||kept"}));

    first->setName("Renamed");
    first->setIsDeleted(false);
    first->setWeight(-1);
    first->setIsOpen(false);
    first->setLabel("label A");
    first->setMadeOn(std::nullopt);
    first->setItemPrimaryKey("");
    first->setNote("edited");
    write(stored.updateSql(), stored.updateValues(*first));
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "A|Renamed|0|real|-1.0|-3|1099511627776|0|text|label A|0|0||edited "
                          "kind|kept",
                          "B|Shelf B|1|real|2.5|-3|1099511627776|1|text|label B|1700000000|"
                          "1600000000|ITEM-B||kept"}));
}

struct ShelfFields {
    std::string key;
    std::string name;
    bool isDeleted;
    double weight;
    int32_t position;
    int64_t count;
    bool isOpen;
    std::optional<std::string> label;
    std::optional<fnd::Date> madeOn;
    std::optional<fnd::Date> seenAt;
    std::string item;
};

ShelfFields fieldsOf(const ShelfRecord& shelf) {
    return {shelf.primaryKey(), shelf.name(),   shelf.isDeleted(),     shelf.weight(),
            shelf.position(),   shelf.count(),  shelf.isOpen(),        shelf.label(),
            shelf.madeOn(),     shelf.seenAt(), shelf.itemPrimaryKey()};
}

void expectFields(const ShelfFields& found, const ShelfFields& expected, const std::string& at) {
    EXPECT_EQ(found.key, expected.key) << at;
    EXPECT_EQ(found.name, expected.name) << at;
    EXPECT_EQ(found.isDeleted, expected.isDeleted) << at;
    EXPECT_EQ(found.weight, expected.weight) << at;
    EXPECT_EQ(found.position, expected.position) << at;
    EXPECT_EQ(found.count, expected.count) << at;
    EXPECT_EQ(found.isOpen, expected.isOpen) << at;
    EXPECT_EQ(found.label, expected.label) << at;
    EXPECT_EQ(found.madeOn, expected.madeOn) << at;
    EXPECT_EQ(found.seenAt, expected.seenAt) << at;
    EXPECT_EQ(found.item, expected.item) << at;
}

// Rows written by plain SQL, read back by column name in every reading form (inside a row under
// one hold of the lock, column by column, and all but the key): dates as whole seconds or with
// their fraction, 0 and NULL as none, NULL text as "", any non-zero flag as true, and a column the
// statement does not answer as NULL (the record's earlier value does not stay).
TEST_F(StoredColumnsTest, RowsAreReadByColumnNameWhateverTheirOrder) {
    const StoredColumns& stored = shelfColumns();
    exec(
        "INSERT INTO `shelf` VALUES ('x', 'K2', 1700000000.25, 1700000000.75, 'L', 7, "
        "1099511627776, -3, 2.5, 2, 'Two', 'k', 'B')");
    exec(
        "INSERT INTO `shelf` (`primaryKey`, `name`, `madeOn`, `seenAt`) VALUES ('A', NULL, 0, "
        "NULL)");
    struct Case {
        const char* sql;
        ShelfFields expected;
    };
    const Case cases[] = {
        {"SELECT * FROM `shelf` WHERE `primaryKey` = 'B'",
         {"B", "Two", true, 2.5, -3, int64_t(1) << 40, true, "L", fnd::Date(1700000000),
          fnd::Date(1700000000.25), "K2"}},
        {"SELECT * FROM `shelf` WHERE `primaryKey` = 'A'",
         {"A", "", false, 0, 0, 0, false, "", std::nullopt, std::nullopt, ""}},
        {"SELECT `place`, `name`, `primaryKey` FROM `shelf` WHERE `primaryKey` = 'B'",
         {"B", "Two", false, 0, -3, 0, false, "", std::nullopt, std::nullopt, ""}},
    };
    enum class Form { Row, Statement, RowAfterKey };
    for (const Case& c : cases) {
        for (Form form : {Form::Row, Form::Statement, Form::RowAfterKey}) {
            StatementPtr statement = prepare(c.sql);
            ASSERT_EQ(sqlite3_step(statement->statement()), SQLITE_ROW) << c.sql;
            auto shelf = makeShelf("Z");
            ShelfFields expected = c.expected;
            if (form == Form::Row) {
                statementReadRow(statement,
                                 [&](const StatementRow& row) { stored.read(*shelf, row); });
            } else if (form == Form::Statement) {
                stored.read(*shelf, statement);
            } else {
                // The key is the caller's.
                statementReadRow(
                    statement, [&](const StatementRow& row) { stored.readAllButKey(*shelf, row); });
                expected.key = "Z";
            }
            expectFields(fieldsOf(*shelf), expected,
                         std::string(c.sql) + " (form " + std::to_string(int(form)) + ")");
            // Not stored, or stored apart from the fields: never touched by a read.
            EXPECT_EQ(shelf->imageName(), "icon");
            EXPECT_EQ(shelf->note(), "note Z");
            EXPECT_EQ(stored.key(statement), c.expected.key);
        }
    }
}

TEST_F(StoredColumnsTest, ComputedColumnsAreReadByName) {
    const StoredColumns& stored = shelfColumns();
    exec(
        "INSERT INTO `shelf` (`primaryKey`, `kind`, `weight`, `madeOn`) VALUES ('A', 'wide', "
        "4.5, 1700000000)");
    StatementPtr statement = prepare("SELECT `weight`, `kind`, `madeOn` FROM `shelf`");
    ASSERT_EQ(sqlite3_step(statement->statement()), SQLITE_ROW);
    EXPECT_EQ(stored.position(statement, "kind"), 1);
    EXPECT_EQ(stored.text(statement, "kind"), "wide");
    EXPECT_EQ(stored.real(statement, "weight"), 4.5);
    EXPECT_EQ(stored.date(statement, "madeOn"), fnd::Date(1700000000));
    EXPECT_FALSE(stored.isNull(statement, "kind"));
    EXPECT_TRUE(stored.isNull(statement, "name"));  // not answered by the statement
    EXPECT_EQ(stored.position(statement, "unknown"), -1);
    EXPECT_EQ(stored.key(statement), "");
}

// The layout files list each table with the class that reads its rows: the logic class a model
// class names. Every column a model class declares (less the inherited ones its table lacks)
// must be a column of that table, and every inherited column it leaves out one it inherits.
TEST(StoredColumnsLayoutTest, EveryDeclaredColumnIsAColumnOfItsTable) {
    struct Table {
        std::string name;
        std::set<std::string> columns;
    };
    std::map<std::string, Table> tablesByReader;
    for (const char* file : {"database-columns.txt", "accounts-columns.txt"}) {
        std::ifstream in(fnd::Bundle::mainBundle().bundlePath() / "schema" / file);
        ASSERT_TRUE(in.good()) << file;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            Table table;
            std::string reader;
            std::string column;
            if (!(words >> table.name >> reader)) {
                continue;
            }
            while (words >> column) {
                table.columns.insert(column);
            }
            tablesByReader.emplace(reader, std::move(table));
        }
    }
    size_t checked = 0;
    for (const fnd::ClassInfo* info : modelClasses()) {
        const ModelLevel* level = info->extensionAs<ModelLevel>();
        ASSERT_NE(level, nullptr) << info->name();
        const ModelClassFacts& facts = level->facts();
        std::set<std::string> inherited;
        for (const ModelLevel::Level& base : ModelLevel::levelsOf(info)) {
            for (const ModelLevel::Field* field : base.level->fields()) {
                if (base.level != level && field->decl.storedColumn) {
                    inherited.insert(field->name);
                }
            }
        }
        for (const std::string& left : facts.columnsWithout) {
            EXPECT_TRUE(inherited.count(left)) << info->name() << " leaves out " << left;
        }
        auto table = tablesByReader.find(facts.logic);
        if (facts.logic.empty() || table == tablesByReader.end()) {
            continue;
        }
        EXPECT_TRUE(!facts.table || *facts.table == table->second.name) << info->name();
        const StoredColumns stored = StoredColumns::of(*info, table->second.name);
        if (stored.names().empty()) {
            continue;  // rows still read and written by hand (the journal's)
        }
        for (const std::string& column : stored.names()) {
            EXPECT_TRUE(table->second.columns.count(column))
                << info->name() << " declares the column \"" << column << "\", which the table `"
                << table->second.name << "` does not have";
        }
        ++checked;
    }
    // The classes whose rows the ledger and the profile list keep.
    EXPECT_GE(checked, 12u);
}

}  // namespace
}  // namespace orv
