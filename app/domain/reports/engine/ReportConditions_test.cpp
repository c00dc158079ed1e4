/*
 * Tests report conditions against the fixture's records, which are looked up by key through the
 * provider. The table-driven test passes filter lists in directly, compares the exact text and
 * values, then runs the condition and expects the same rows as a second query written by hand. The
 * other test puts the filters into the settings, lets the engine build the condition from them,
 * and checks the values with and without the account filter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"

namespace orv {
namespace {

using testing::ReportEngineTest;

class ReportConditionsTest : public ReportEngineTest {
protected:
    // A missing record fails the test but does not stop it. The null pointer still goes into the
    // filter list, and `reportTransactionCondition` skips null entries, so a mismatch in the text
    // can follow from the same cause.
    template <typename T>
    std::shared_ptr<T> record(const char* className, const std::string& key) {
        auto logic = provider->getLogicForType(className);
        auto found = logic ? std::dynamic_pointer_cast<T>(logic->getObject(key)) : nullptr;
        EXPECT_TRUE(found) << className << " " << key;
        return found;
    }
    // The live transactions the condition selects, by key.
    std::vector<std::string> selected(const ReportCondition& condition) {
        std::string sql = "SELECT `primaryKey` FROM `transactions` WHERE `isDeleted` = 0";
        // An empty condition has to be left out, as `AND ()` is not valid SQL.
        if (!condition.empty()) {
            sql += " AND (" + condition.text + ")";
        }
        auto keys = rowsOf(sql + " ORDER BY `primaryKey`", condition.values);
        return keys;
    }
    // `where` is joined without parentheses, so a case with OR at its top level has to wrap
    // itself, as the categories case does. Sorting by key, as in `selected`, makes the two lists
    // comparable element by element.
    std::vector<std::string> selectedBy(const std::string& where) {
        return rowsOf("SELECT `primaryKey` FROM `transactions` AS t WHERE t.`isDeleted` = 0 AND " +
                      where + " ORDER BY `primaryKey`");
    }
};

// Joins the values with commas in binding order, strings as they are and the rest as integers. The
// string "1" and the number 1 print alike, so this shows order and content but not type.
std::string valuesText(const std::vector<fnd::Value>& values) {
    std::string text;
    for (const auto& value : values) {
        text += (text.empty() ? "" : ",") +
                (value.isString() ? *value.string() : std::to_string(value.integerValue()));
    }
    return text;
}

TEST_F(ReportConditionsTest, ConditionsBindEveryKeyAndRunAsTheFiltersSay) {
    const std::string registered = "(`transactionClassType` = ? OR `transactionClassType` = ?)";
    const std::string splitLines =
        "SELECT * FROM `splitTransaction` WHERE `transactionsPrimaryKey` = "
        "`transactions`.`primaryKey`";
    ReportConditionLists payeeAndAccount;
    payeeAndAccount.payees = {record<Payee>("Payee", "shop")};
    payeeAndAccount.accounts = {record<Balance>("Balance", "cash")};
    ReportConditionLists categories;
    categories.categories = {record<Categories>("Categories", "food"),
                             record<Categories>("Categories", "rent")};
    ReportConditionLists kinds;
    kinds.transactionTypes = {TransactionType::typeWithIdentifier(0),
                              TransactionType::typeWithIdentifier(6)};

    // The text is compared character by character, so a change of spacing or fragment order in the
    // condition needs the same change here, even when the selected rows stay the same.
    const struct {
        const char* name;
        ReportConditionLists lists;
        bool allowEmptyCategory;
        int64_t cleared;
        bool onlyRegister;
        std::string text;
        std::string values;
        // The same selection written by hand over `transactions` AS t.
        std::string where;
    } cases[] = {
        {"no lists", {}, true, 0, true, registered, "0,3", "t.transactionClassType IN (0, 3)"},
        {"nothing at all", {}, true, 0, false, "", "", "1"},
        {"payee and account", payeeAndAccount, true, 0, true,
         registered + " AND (`payeePrimaryKey` = ?) AND (`cashFlowPrimaryKey` = ? OR "
                      "`secondCashFlowPrimaryKey` = ?)",
         "0,3,shop,cash,cash",
         "t.transactionClassType IN (0, 3) AND t.payeePrimaryKey = 'shop' AND 'cash' IN "
         "(t.cashFlowPrimaryKey, t.secondCashFlowPrimaryKey)"},
        {"payee without the registered classes", payeeAndAccount, true, 0, false,
         "(`payeePrimaryKey` = ?) AND (`cashFlowPrimaryKey` = ? OR `secondCashFlowPrimaryKey` = ?)",
         "shop,cash,cash",
         "t.payeePrimaryKey = 'shop' AND 'cash' IN (t.cashFlowPrimaryKey, "
         "t.secondCashFlowPrimaryKey)"},
        {"cleared 2",
         {},
         true,
         2,
         true,
         registered + " AND (`isCleared` = ?)",
         "0,3,0",
         "t.transactionClassType IN (0, 3) AND t.isCleared = 0"},
        {"cleared 1", {}, true, 1, false, "(`isCleared` = ?)", "1", "t.isCleared = 1"},
        {"kinds", kinds, true, 0, false, "(`transactionType` = ? OR `transactionType` = ?)", "0,6",
         "t.transactionType IN (0, 6)"},
        {"categories", categories, true, 0, false,
         "(EXISTS (" + splitLines +
             " AND (`categoryPrimaryKey` = ? OR `categoryPrimaryKey` = ?)) OR "
             "NOT EXISTS (" +
             splitLines + " AND `categoryPrimaryKey` != ''))",
         "food,rent",
         "(EXISTS (SELECT 1 FROM splitTransaction s WHERE s.transactionsPrimaryKey = "
         "t.primaryKey AND s.categoryPrimaryKey IN ('food', 'rent')) OR NOT EXISTS (SELECT 1 FROM "
         "splitTransaction s WHERE s.transactionsPrimaryKey = t.primaryKey AND "
         "s.categoryPrimaryKey <> ''))"},
        {"categories only", categories, false, 0, false,
         "(EXISTS (" + splitLines + " AND (`categoryPrimaryKey` = ? OR `categoryPrimaryKey` = ?)))",
         "food,rent",
         "EXISTS (SELECT 1 FROM splitTransaction s WHERE s.transactionsPrimaryKey = t.primaryKey "
         "AND s.categoryPrimaryKey IN ('food', 'rent'))"},
    };
    for (const auto& c : cases) {
        const ReportCondition condition =
            DiagramReportItemLogic::conditionStringTransactionForReport(
                c.lists, c.allowEmptyCategory, c.cleared, c.onlyRegister);
        EXPECT_EQ(condition.text, c.text) << c.name;
        EXPECT_EQ(valuesText(condition.values), c.values) << c.name;
        const auto byCondition = selected(condition);
        // Two empty results would compare equal and prove nothing, so each case must select at
        // least one row.
        EXPECT_FALSE(byCondition.empty()) << c.name << ": the fixture has such rows";
        EXPECT_EQ(byCondition, selectedBy(c.where)) << c.name;
    }
}

TEST_F(ReportConditionsTest, TheReportFiltersMakeTheSameCondition) {
    settings()->setReportsPayee({record<Payee>("Payee", "landlord")});
    settings()->setReportsCashFlow({record<Balance>("Balance", "card")});
    settings()->setReportsClearedType(1);
    const ReportCondition withAccounts =
        engine->conditionStringTransactionForReportOnlyRegister(true);
    // The values show the fragment order: 0 and 3 for the registered classes, the payee, 1 for
    // cleared, then the account key twice, once for each account column.
    EXPECT_EQ(valuesText(withAccounts.values), "0,3,landlord,1,card,card");
    const ReportCondition withoutAccounts =
        engine->conditionStringTransactionForReportOnlyRegisterWithOutCash(true);
    EXPECT_EQ(valuesText(withoutAccounts.values), "0,3,landlord,1");
    // The search is case-sensitive and matches only the first account column, but
    // `reportTransactionCondition` writes both columns in one fragment, and the values above
    // already show no account key.
    EXPECT_EQ(withoutAccounts.text.find("cashFlowPrimaryKey"), std::string::npos);
}

}  // namespace
}  // namespace orv
