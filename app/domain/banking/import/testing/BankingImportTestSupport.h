/*
 * Gives each test two logics fetched from the inherited provider, and reads the tables back
 * through prepared statements, not through those logics, so a test can hold what a logic did
 * against what the database contains. The base SetUp has to run before the logics are fetched. The
 * two readers fold ordered rows into one string, so a single comparison covers content, order and
 * number of rows.
 */
#pragma once

// A profile made from the template with the ledger's and online banking's stores: the
// fixture of the import library's tests.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "app/domain/banking/core/OBCategoryObject.h"
#include "app/domain/banking/import/OBCategoryLogic.h"
#include "app/domain/banking/import/OnlineCategoryMatch.h"
#include "app/domain/banking/import/OnlineCategoryMatchLogic.h"
#include "app/domain/ledger/transactions/testing/RegistrationTestSupport.h"

namespace orv::testing {

class BankingImportTest : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        matches = provider->getLogic<OnlineCategoryMatchLogic>();
        records = provider->getLogic<OBCategoryLogic>();
        // A fatal failure here keeps the test body from running, so the tests may use both
        // pointers unchecked.
        ASSERT_TRUE(matches && records);
    }
    void TearDown() override {
        // The mapping source is static and would outlive the test, so it is cleared before the
        // base takes the profile down.
        OBCategoryLogic::setMappingSource(nullptr);
        RegistrationTest::TearDown();
    }

    // The journal entries of a table as "key:action;" in key order.
    std::string journalOf(const std::string& table) {
        std::string all;
        StatementPtr statement = provider->prepareStatement(
            "SELECT itemId, action FROM `sync` WHERE tableName = ? ORDER BY itemId");
        // A const copy that nothing can reseat: the columns and the finalize stay on the statement
        // prepared above, whatever happens to `statement` in the loop.
        const StatementPtr keep = statement;
        statement->bindValues({fnd::Value(table)});
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            // Rows a with action 1 and b with action 2 give "a:1;b:2;"; a table without entries
            // gives an empty text.
            all += statementColumnString(keep, 0) + ":" +
                   std::to_string(statementColumnInt64(keep, 1)) + ";";
        }
        provider->sqlite_finalize(keep);
        return all;
    }
    // The match rows as "name|flow|category;" in key order, read by plain SQL.
    std::string matchRows() {
        std::string all;
        StatementPtr statement = provider->prepareStatement(
            "SELECT categoryName, isIncome, categoryPrimaryKey FROM onlineCategoryMatch ORDER BY "
            "categoryName, isIncome");
        const StatementPtr keep = statement;
        while (provider->sqlite3_step(statement) == SQLITE_ROW) {
            all += statementColumnString(keep, 0) + "|" +
                   std::to_string(statementColumnInt64(keep, 1)) + "|" +
                   statementColumnString(keep, 2) + ";";
        }
        provider->sqlite_finalize(keep);
        return all;
    }
    // Writes the row by plain SQL, past the logic under test. The values follow the table's column
    // order, with the flow as 1 or 0. A failed ASSERT leaves only this helper, so the calling test
    // goes on.
    void storeMatch(const std::string& name, bool income, const std::string& category) {
        ASSERT_EQ(exec("INSERT INTO onlineCategoryMatch VALUES ('" + name + "', " +
                       (income ? "1" : "0") + ", '" + category + "')"),
                  SQLITE_DONE);
    }

    std::shared_ptr<OnlineCategoryMatchLogic> matches;
    std::shared_ptr<OBCategoryLogic> records;
};

}  // namespace orv::testing
