/*
 * Checks that the SQL and values an ImportCategoryQuery builds find the same rows as a statement
 * written out by hand. The fixture fills `transactions`, `splitTransaction`, `ofx` and
 * `onlineCategories` with a small fixed ledger, and the test walks a table of cases over it. Both
 * statements of a case run through rowsOf(), and the written-out one is also held against rows
 * worked out by hand. Those rows depend on the exact dates, types and ids of the fixture, so
 * changing one stored row can alter several cases at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/ledger/transactions/ImportCategoryQuery.h"
#include "platform/foundation/Value.h"

namespace orv {
namespace import_category_query_test {

using Imports = ImportCategoryQuery::Imports;
using Key = ImportCategoryQuery::Key;

// Each kind of look-up beside the statement written out in full, run with the
// same values over the same rows.
struct Case {
    const char* name;
    Imports imports;
    Key key;
    // Its placeholders take `first`, `second` and, where the case has a key, `keyValue`, in that
    // order.
    const char* plainSql;
    std::string first;
    std::string second;
    std::string keyValue;
    std::vector<std::string> rows;  // worked out by hand from the rows below
};

// Only importType 1 counts, and LIMIT 1 after the descending date keeps the newest match. For 5411
// with food and rent, t1 (1000) and t2 (2000) match, so t2 answers rent. t9 is newer and its id o4
// has that SIC too, but its importType is 3.
constexpr const char* kOfxBySic =
    "SELECT categoryPrimaryKey FROM `splitTransaction`, `transactions` WHERE "
    "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
    "(`importId`<>'' AND importType = 1 AND (`categoryPrimaryKey`=? OR "
    "`categoryPrimaryKey`=?) AND importId in (SELECT primaryKey FROM ofx WHERE SIC = ?)) "
    "ORDER BY date DESC LIMIT 1";
constexpr const char* kOfxByPayee =
    "SELECT categoryPrimaryKey FROM `splitTransaction`,`transactions` WHERE "
    "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
    "(`importId`<>'' AND importType = 1 AND (`categoryPrimaryKey`=? OR "
    "`categoryPrimaryKey`=?) AND importId in (SELECT primaryKey FROM ofx WHERE PAYEE = "
    "?)) ORDER BY date DESC LIMIT 1";
// No condition on importType and no LIMIT: each matching split line gives a row, newest first, and
// repeated categories stay repeated. The food of t6 is missing from the answers because its
// importId is empty.
constexpr const char* kAnyImport =
    "SELECT categoryPrimaryKey FROM `splitTransaction`,`transactions` WHERE "
    "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
    "(`importId`<>'' AND (`categoryPrimaryKey`=? OR `categoryPrimaryKey`=?)) ORDER BY "
    "date DESC";
// Types 1 and 2 are left out. Groceries names b1 and b2, so food and rent match t3 (type 3, 3000)
// and t5 (type 0, 5000), and the newer one answers rent.
constexpr const char* kOnlineByCategory =
    "SELECT categoryPrimaryKey FROM `splitTransaction`, `transactions` WHERE "
    "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
    "(`importId`<>'' AND (importType = 0 OR importType > 2) AND (`categoryPrimaryKey`=? "
    "OR `categoryPrimaryKey`=?) AND importId in (SELECT primaryKey FROM onlineCategories "
    "WHERE category = ?)) ORDER BY date DESC LIMIT 1";
// Selects by transactionClassType instead of importType, again without a LIMIT. Salary and fuel
// give t8, then t4; t7 is salary as well, but its class is 0.
constexpr const char* kImportedClass =
    "SELECT categoryPrimaryKey FROM `splitTransaction`,`transactions` WHERE "
    "`splitTransaction`.`transactionsPrimaryKey` = `transactions`.`primaryKey` AND "
    "`importId`<>'' AND transactionClassType = 3 AND (`categoryPrimaryKey`=? OR "
    "`categoryPrimaryKey`=?) ORDER BY date DESC";

class ImportCategoryQueryTest : public testing::LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // A fatal ASSERT in the base SetUp() only leaves that function, so without this check the
        // inserts below would go on with a fixture that is not ready.
        if (HasFatalFailure()) {
            return;
        }
        // One split line a transaction, each at its own date, so the newest row is never a tie.
        struct Row {
            const char* key;
            int importType;
            int classType;
            const char* importId;
            double date;
            std::vector<const char*> categories;
        };
        // Some rows are there to be passed over: t6 has an empty importId, t7 has class 0, and t9
        // has an id found in `ofx` but importType 3.
        const std::vector<Row> rows = {
            {"t1", 1, 3, "o1", 1000, {"food"}},   {"t2", 1, 3, "o2", 2000, {"rent"}},
            {"t3", 3, 3, "b1", 3000, {"food"}},   {"t4", 2, 3, "c1", 4000, {"salary"}},
            {"t5", 0, 0, "b2", 5000, {"rent"}},   {"t6", 0, 3, "", 6000, {"food"}},
            {"t7", 1, 0, "o3", 7000, {"salary"}}, {"t8", 4, 3, "b3", 8000, {"fuel"}},
            {"t9", 3, 3, "o4", 9000, {"food"}},
        };
        // Counts across all the transactions, not within one, so the split keys s1 to s9 stay
        // distinct.
        int line = 0;
        for (const auto& row : rows) {
            ASSERT_EQ(provider->executeSQL(
                          "INSERT INTO `transactions` (`primaryKey`, `importType`, "
                          "`transactionClassType`, `importId`, `date`) VALUES (?, ?, ?, ?, ?)",
                          {fnd::Value(row.key), fnd::Value(int64_t(row.importType)),
                           fnd::Value(int64_t(row.classType)), fnd::Value(row.importId),
                           fnd::Value(row.date)}),
                      SQLITE_DONE)
                << row.key;
            for (const char* category : row.categories) {
                ASSERT_EQ(provider->executeSQL(
                              "INSERT INTO `splitTransaction` (`primaryKey`, "
                              "`transactionsPrimaryKey`, `categoryPrimaryKey`) VALUES (?, ?, ?)",
                              {fnd::Value("s" + std::to_string(++line)), fnd::Value(row.key),
                               fnd::Value(category)}),
                          SQLITE_DONE);
            }
        }
        ASSERT_EQ(exec("INSERT INTO `ofx` (`primaryKey`, `SIC`, `PAYEE`) VALUES "
                       "('o1', '5411', 'Shop'), ('o2', '5411', 'Market'), "
                       "('o3', '6011', 'Shop'), ('o4', '5411', 'Shop')"),
                  SQLITE_DONE);
        // b1 belongs to t3, b2 to t5 and b3 to t8. The c1 of t4 is in neither table, so only the
        // look-ups without a key can find that row.
        ASSERT_EQ(exec("INSERT INTO `onlineCategories` (`primaryKey`, `category`, `description`) "
                       "VALUES ('b1', 'Groceries', ''), ('b2', 'Groceries', ''), "
                       "('b3', 'Travel', '')"),
                  SQLITE_DONE);
    }

    // The first column of every row the statement answers, in order; "error"
    // when it cannot be prepared or bound.
    std::vector<std::string> rowsOf(const std::string& sql, const std::vector<fnd::Value>& values) {
        StatementPtr statement = provider->prepareStatement(sql);
        // A second, const handle to the same statement: columns are read and the statement
        // finalized through it, whatever the step call does with `statement`.
        const StatementPtr keep = statement;
        std::vector<std::string> texts;
        if (!statement || statement->bindValues(values) != SQLITE_OK) {
            // A marker row, so a statement that fails is not mistaken for one that finds nothing,
            // which answers an empty list.
            texts.push_back("error");
        } else {
            while (provider->sqlite3_step(statement) == SQLITE_ROW) {
                texts.push_back(statementColumnString(keep, 0));
            }
        }
        provider->sqlite_finalize(keep);
        return texts;
    }
};

TEST_F(ImportCategoryQueryTest, EachLookUpReadsTheRowsOfItsStatementWrittenOut) {
    // Bound as a value, this is plain text that no row holds, so it matches nothing. Pasted
    // between quotes it would turn SIC = '...' into SIC = '' OR ''='', which is true for every
    // row, and the cases expecting {} would fail.
    const std::string injected = "' OR ''='";
    const std::vector<Case> cases = {
        {"ofx by SIC", Imports::Ofx, Key::OfxSic, kOfxBySic, "food", "rent", "5411", {"rent"}},
        {"ofx by SIC, other",
         Imports::Ofx,
         Key::OfxSic,
         kOfxBySic,
         "salary",
         "rent",
         "6011",
         {"salary"}},
        {"ofx by SIC, none", Imports::Ofx, Key::OfxSic, kOfxBySic, "food", "rent", "0000", {}},
        {"ofx by SIC, quoted", Imports::Ofx, Key::OfxSic, kOfxBySic, "food", "rent", injected, {}},
        {"ofx by payee",
         Imports::Ofx,
         Key::OfxPayee,
         kOfxByPayee,
         "food",
         "rent",
         "Shop",
         {"food"}},
        {"ofx by payee, market",
         Imports::Ofx,
         Key::OfxPayee,
         kOfxByPayee,
         "rent",
         "x",
         "Market",
         {"rent"}},
        {"ofx by payee, quoted",
         Imports::Ofx,
         Key::OfxPayee,
         kOfxByPayee,
         injected,
         injected,
         injected,
         {}},
        {"any import",
         Imports::Any,
         Key::None,
         kAnyImport,
         "food",
         "salary",
         "",
         {"food", "salary", "salary", "food", "food"}},
        {"any import, rent",
         Imports::Any,
         Key::None,
         kAnyImport,
         "rent",
         "fuel",
         "",
         {"fuel", "rent", "rent"}},
        {"any import, quoted",
         Imports::Any,
         Key::None,
         kAnyImport,
         injected,
         "food",
         "",
         {"food", "food", "food"}},
        {"online by category",
         Imports::OnlineBanking,
         Key::OnlineCategory,
         kOnlineByCategory,
         "food",
         "rent",
         "Groceries",
         {"rent"}},
        {"online by category, travel",
         Imports::OnlineBanking,
         Key::OnlineCategory,
         kOnlineByCategory,
         "fuel",
         "food",
         "Travel",
         {"fuel"}},
        {"online by category, quoted",
         Imports::OnlineBanking,
         Key::OnlineCategory,
         kOnlineByCategory,
         "food",
         "rent",
         injected,
         {}},
        {"imported class",
         Imports::ImportedClass,
         Key::None,
         kImportedClass,
         "rent",
         "food",
         "",
         {"food", "food", "rent", "food"}},
        {"imported class, salary",
         Imports::ImportedClass,
         Key::None,
         kImportedClass,
         "salary",
         "fuel",
         "",
         {"fuel", "salary"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImportCategoryQuery query{c.imports, c.key};
        std::vector<fnd::Value> plainValues{fnd::Value(c.first), fnd::Value(c.second)};
        // The statements without a key have two placeholders, so a third value would have nowhere
        // to go.
        if (c.key != Key::None) {
            plainValues.push_back(fnd::Value(c.keyValue));
        }
        const auto expected = rowsOf(c.plainSql, plainValues);
        // Without this check, two statements that both answer "error" would count as equal.
        EXPECT_EQ(expected, c.rows);
        EXPECT_EQ(rowsOf(query.sql(), query.values(c.first, c.second, c.keyValue)), expected);
        // The flag must be true for exactly those statements that stop at the newest row.
        EXPECT_EQ(query.latestOnly(), std::string(c.plainSql).ends_with("LIMIT 1"));
    }
}

}  // namespace import_category_query_test
}  // namespace orv
