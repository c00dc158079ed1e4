/*
 * Compares the income and expense report with the same figures worked out in SQL straight from the
 * ledger tables. reportRows runs the report and flattens its two trees into a map keyed by path,
 * reckoned builds a map with the same paths from a query over January 2024, and expectReport
 * checks that both hold the same paths, sums and transaction keys. The two sides share nothing but
 * the path format, so a change to that format has to be made in both. The later tests pin what the
 * SQL comparison leaves out: titles, nesting, sort order and the result for a period without
 * transactions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Payee.h"
#include "app/core/model/Transaction.h"
#include "app/domain/reports/engine/testing/ReportEngineTestSupport.h"

namespace orv {
namespace {

using testing::ReportEngineTest;

// What a report row should hold: its fact, and for a category row the keys of the transactions
// with a line in that very category.
struct ExpectedFactRow {
    double fact = 0;
    // Stays empty for roots, group rows and parents without lines of their own, because the report
    // lists a transaction on its category row and not on the rows above.
    std::set<std::string> keys;
};

class FactReportTest : public ReportEngineTest {
protected:
    // Loads a fixture record by model class name and key. The result is null when the class has no
    // logic or the object is of another type, so the caller has to check it.
    template <typename T>
    std::shared_ptr<T> record(const char* className, const std::string& key) {
        auto logic = provider->getLogicForType(className);
        return logic ? std::dynamic_pointer_cast<T>(logic->getObject(key)) : nullptr;
    }

    // The report's rows by path: "side" for the roots, "side|group" for group rows,
    // "side|group|category" for the rows below and "side|group|parent/category" for
    // subcategories (the group is empty without grouping).
    static void collectCategories(const ReportItemPtr& container, const std::string& path,
                                  std::map<std::string, DiagramReportItemPtr>& rows) {
        for (const auto& child : container->items()) {
            const std::string childPath = path + "|" + child->primaryKey();
            rows[childPath] = std::dynamic_pointer_cast<DiagramReportItem>(child);
            for (const auto& sub : child->items()) {
                rows[childPath + "/" + sub->primaryKey()] =
                    std::dynamic_pointer_cast<DiagramReportItem>(sub);
                // The walk stops at this level, so a row nested deeper would be missing from the
                // map and escape the comparison; this check makes it fail instead.
                EXPECT_TRUE(sub->items().empty()) << "subcategories are leaves";
            }
        }
    }
    static void collect(const ReportItemPtr& root, const std::string& side, bool grouped,
                        std::map<std::string, DiagramReportItemPtr>& rows) {
        if (!grouped) {
            // The extra bar leaves the group part empty: an ungrouped food row becomes
            // "out||food", the path that reckoned builds from its empty group column.
            collectCategories(root, side + "|", rows);
            return;
        }
        for (const auto& group : root->items()) {
            const std::string path = side + "|" + group->primaryKey();
            rows[path] = std::dynamic_pointer_cast<DiagramReportItem>(group);
            collectCategories(group, path, rows);
        }
    }

    std::map<std::string, DiagramReportItemPtr> reportRows(bool grouped) {
        const auto roots = engine->dataFactReport();
        EXPECT_EQ(roots.size(), 2u);
        std::map<std::string, DiagramReportItemPtr> rows;
        // EXPECT_EQ does not stop the test, so this return keeps the indexing below within bounds.
        // The empty map then fails the path comparison too, since the expected side holds both
        // roots.
        if (roots.size() != 2) {
            return rows;
        }
        rows["in"] = roots[0];
        rows["out"] = roots[1];
        collect(roots[0], "in", grouped, rows);
        collect(roots[1], "out", grouped, rows);
        return rows;
    }

    // The report reckoned by SQL from the rows of January: split amounts divided by the rate of
    // the source account's currency (the whole amount for transactions without lines and for
    // asset and debt movements with one categorised line), under the extra condition on t and
    // s.
    std::map<std::string, ExpectedFactRow> reckoned(const std::string& groupColumn,
                                                    const std::string& extra) {
        std::map<std::string, std::string> parents;
        for (const auto& row :
             rowsOf("SELECT primaryKey, COALESCE(parentPrimaryKey, '') FROM category")) {
            // A row arrives as its columns joined by a bar and is cut at the first one:
            // "coffee|food" stores food as the parent of coffee, and a top-level category stores
            // an empty parent.
            parents[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
        }
        // The left join yields one row per split line, or a single row with null split columns for
        // a transaction without lines, which then counts t.sum. Two lines of 30 and 70 on a type 0
        // transaction thus add 30 and 70 to their categories and 100 to the root. Comparing a null
        // category with '' gives null, so null and empty keys both count as uncategorised in the
        // line count and in the first-line condition. The inner joins drop a transaction whose
        // source account or currency is not found.
        const std::string sql =
            "SELECT CASE WHEN t.transactionType IN (1, 4, 5) THEN 'in' ELSE 'out' END, " +
            groupColumn +
            ", COALESCE(s.categoryPrimaryKey, ''), t.primaryKey, "
            "(CASE WHEN s.primaryKey IS NULL THEN t.sum WHEN t.transactionType IN (0, 1) THEN "
            "s.sum WHEN (SELECT COUNT(*) FROM splitTransaction x WHERE x.transactionsPrimaryKey = "
            "t.primaryKey AND x.categoryPrimaryKey <> '') > 1 THEN s.sum ELSE t.sum END) / c.rate "
            "FROM transactions t JOIN balance b ON b.primaryKey = t.cashFlowPrimaryKey "
            "JOIN currency c ON c.key = b.currencyKey "
            "LEFT JOIN splitTransaction s ON s.transactionsPrimaryKey = t.primaryKey "
            "WHERE t.isDeleted = 0 AND t.transactionClassType IN (0, 3) "
            "AND t.transactionType NOT IN (2, 7, 8) AND t.date >= ? AND t.date <= ? "
            "AND (t.transactionType IN (0, 1) OR (SELECT f.categoryPrimaryKey FROM "
            "splitTransaction f WHERE f.transactionsPrimaryKey = t.primaryKey ORDER BY f.`index` "
            "LIMIT 1) <> '') " +
            extra;
        std::map<std::string, ExpectedFactRow> expected;
        // Bound by position to the two date placeholders, both ends inclusive. For that reason
        // `extra` and `groupColumn` must not bring placeholders of their own.
        const std::vector<fnd::Value> period{
            fnd::Value(
                int64_t(testing::ReportFixtureLedger::day(2024, 1, 1, 0).timeIntervalSince1970())),
            fnd::Value(int64_t(testing::ReportFixtureLedger::day(2024, 1, 31, 23, 59, 59)
                                   .timeIntervalSince1970()))};
        StatementPtr statement = provider->prepareStatement(sql);
        const StatementPtr keep = statement;
        EXPECT_TRUE(statement) << sql;
        if (statement && statement->bindValues(period) == SQLITE_OK) {
            while (provider->sqlite3_step(statement) == SQLITE_ROW) {
                const std::string side = statementColumnString(keep, 0);
                const std::string group = statementColumnString(keep, 1);
                const std::string category = statementColumnString(keep, 2);
                const std::string key = statementColumnString(keep, 3);
                const double amount = statementColumnDouble(keep, 4);
                // Looked up with count first, so that an uncategorised line does not insert an
                // empty entry into the parent map.
                const std::string parent = parents.count(category) ? parents[category] : "";
                const std::string groupPath = side + "|" + group;
                expected[side].fact += amount;
                // The SQL literal '' as group column means no grouping. The report has no group
                // row then, so a path such as "out|" must not appear here either.
                if (!groupColumn.starts_with("''")) {
                    expected[groupPath].fact += amount;
                }
                if (parent.empty()) {
                    expected[groupPath + "|" + category].fact += amount;
                    expected[groupPath + "|" + category].keys.insert(key);
                } else {
                    // The parent row receives the amount but not the key. A coffee line of 5 adds
                    // 5 to "out", "out||food" and "out||food/coffee", and its transaction is
                    // listed on the last of these alone.
                    expected[groupPath + "|" + parent].fact += amount;
                    expected[groupPath + "|" + parent + "/" + category].fact += amount;
                    expected[groupPath + "|" + parent + "/" + category].keys.insert(key);
                }
            }
        }
        provider->sqlite_finalize(keep);
        // Indexing creates a missing root with a sum of zero, because the report returns both
        // roots even when one side has no transactions.
        expected["in"];
        expected["out"];
        return expected;
    }

    void expectReport(const std::string& name, const std::string& groupColumn,
                      const std::string& extra) {
        const bool grouped = !groupColumn.starts_with("''");
        const auto rows = reportRows(grouped);
        const auto expected = reckoned(groupColumn, extra);
        std::set<std::string> reportPaths, expectedPaths;
        for (const auto& [path, row] : rows) {
            reportPaths.insert(path);
        }
        for (const auto& [path, row] : expected) {
            expectedPaths.insert(path);
        }
        // Comparing the path sets reports missing and surplus rows alike, which is why the loop
        // below can pass over a path the report lacks.
        EXPECT_EQ(reportPaths, expectedPaths) << name;
        for (const auto& [path, figures] : expected) {
            auto found = rows.find(path);
            if (found == rows.end() || !found->second) {
                continue;
            }
            const DiagramReportItem& row = *found->second;
            // Both sides divide by rates and add doubles, possibly in a different order, so the
            // sums are compared within half a hundredth.
            EXPECT_NEAR(row.factValue(), figures.fact, 0.005) << name << ": " << path;
            EXPECT_EQ(row.planValue(), 0) << name << ": " << path;
            std::set<std::string> listed;
            for (const auto& t : row.factItems()) {
                // The report hands a transaction to its category row once per line, so two lines
                // in the same category must still leave a single entry.
                EXPECT_TRUE(listed.insert(t->primaryKey()).second)
                    << name << ": " << path << " lists " << t->primaryKey() << " twice";
            }
            EXPECT_EQ(listed, figures.keys) << name << ": " << path;
        }
    }
};

TEST_F(FactReportTest, EveryRowEqualsTheSqlFigureForEachFilter) {
    const auto shop = record<Payee>("Payee", "shop");
    const auto bank = record<Balance>("Balance", "bank");
    const auto food = record<Categories>("Categories", "food");
    ASSERT_TRUE(shop && bank && food);
    // Pairs a setting with the SQL condition that should select the same lines. With the food
    // filter a transaction qualifies through any food line, yet its uncategorised lines count as
    // well: lines of food 30, rent 70 and no category 5 give 35. A new case needs the same rule
    // expressed on both sides.
    const struct {
        const char* name;
        std::function<void(SettingsHandler&)> set;
        std::string groupColumn;
        std::string extra;
    } cases[] = {
        {"no filter", [](SettingsHandler&) {}, "''", ""},
        {"one payee", [&](SettingsHandler& s) { s.setReportsPayee({shop}); }, "''",
         "AND t.payeePrimaryKey = 'shop'"},
        {"one account", [&](SettingsHandler& s) { s.setReportsCashFlow({bank}); }, "''",
         "AND 'bank' IN (t.cashFlowPrimaryKey, t.secondCashFlowPrimaryKey, t.assetsPrimaryKey, "
         "t.liabilitiesPrimaryKey)"},
        {"food only", [&](SettingsHandler& s) { s.setReportsCategory({food}); }, "''",
         "AND EXISTS (SELECT 1 FROM splitTransaction e WHERE e.transactionsPrimaryKey = "
         "t.primaryKey AND e.categoryPrimaryKey = 'food') AND COALESCE(s.categoryPrimaryKey, '') "
         "IN ('food', '')"},
        {"cleared only", [](SettingsHandler& s) { s.setReportsClearedType(1); }, "''",
         "AND t.isCleared = 1"},
        {"uncleared only", [](SettingsHandler& s) { s.setReportsClearedType(2); }, "''",
         "AND t.isCleared = 0"},
        {"by payee", [](SettingsHandler& s) { s.setReportsGroup(ReportGrouping::Payee); },
         "COALESCE(t.payeePrimaryKey, '')", ""},
        {"by class", [](SettingsHandler& s) { s.setReportsGroup(ReportGrouping::Class); },
         "COALESCE(t.classTypePrimaryKey, '')", ""},
        {"by user", [](SettingsHandler& s) { s.setReportsGroup(ReportGrouping::User); }, "COALESCE(t.userId, '')", ""},
    };
    for (const auto& c : cases) {
        // The cases share one settings object, so each filter is cleared before the next case is
        // applied; otherwise a payee filter would leak into the cases after it.
        auto& s = *settings();
        s.setReportsPayee({});
        s.setReportsCashFlow({});
        s.setReportsCategory({});
        s.setReportsClearedType(0);
        // Grouping by category adds no group level: groupRow returns null for it and the category
        // rows sit directly under the root.
        s.setReportsGroup(ReportGrouping::Category);
        c.set(s);
        expectReport(c.name, c.groupColumn, c.extra);
    }
}

TEST_F(FactReportTest, GroupRowsAreTitledByWhatTheyStandFor) {
    settings()->setReportsGroup(ReportGrouping::Payee);
    const auto roots = engine->dataFactReport();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->primaryKey(), DiagramReportItemLogic::kIncomeRootKey);
    EXPECT_EQ(roots[1]->primaryKey(), DiagramReportItemLogic::kOutcomeRootKey);
    EXPECT_EQ(roots[1]->name(), OVTextServices::shared()->localizedStringForKey("OutcomeTitle"));
    EXPECT_FALSE(roots[1]->color());
    std::map<std::string, std::string> titles;
    for (const auto& group : roots[1]->items()) {
        titles[group->primaryKey()] = group->name();
    }
    // Whole maps are compared, so an unexpected payee group fails as well. The empty key is the
    // group of expenses without a payee.
    EXPECT_EQ(titles, (std::map<std::string, std::string>{
                          {"", OVTextServices::shared()->localizedStringForKey("NotPayee")},
                          {"landlord", "Landlord"},
                          {"shop", "Shop"}}));

    // Unlike a missing payee, a missing user gets an empty title rather than a localized one.
    settings()->setReportsGroup(ReportGrouping::User);
    std::map<std::string, std::string> users;
    const auto byUser = engine->dataFactReport();
    ASSERT_EQ(byUser.size(), 2u);
    for (const auto& group : byUser[1]->items()) {
        users[group->primaryKey()] = group->name();
    }
    EXPECT_EQ(users,
              (std::map<std::string, std::string>{{"", ""}, {"user-a", "Ann"}, {"user-b", "Bob"}}));
}

TEST_F(FactReportTest, ASubcategorySitsUnderItsParentAndEveryLevelIsSortedByFact) {
    const auto roots = engine->dataFactReport();
    ASSERT_EQ(roots.size(), 2u);
    DiagramReportItemPtr foodRow;
    for (const auto& row : roots[1]->items()) {
        if (row->primaryKey() == "food") {
            foodRow = std::dynamic_pointer_cast<DiagramReportItem>(row);
        }
        EXPECT_NE(row->primaryKey(), "coffee") << "never beside its parent";
    }
    ASSERT_TRUE(foodRow);
    ASSERT_EQ(foodRow->items().size(), 1u);
    EXPECT_EQ(foodRow->items()[0]->primaryKey(), "coffee");
    EXPECT_EQ(foodRow->items()[0]->name(), "Coffee");
    // Held in a std::function because the lambda has to call itself by name.
    const std::function<void(const ReportItemPtr&)> sortedBelow = [&](const ReportItemPtr& row) {
        // Starting at 1 lets rows with no child or one child pass without a comparison.
        for (size_t i = 1; i < row->items().size(); ++i) {
            EXPECT_GE(row->items()[i - 1]->value(), row->items()[i]->value()) << row->name();
        }
        for (const auto& child : row->items()) {
            sortedBelow(child);
        }
    };
    sortedBelow(roots[0]);
    sortedBelow(roots[1]);
    bool uncategorised = false;
    for (const auto& row : roots[1]->items()) {
        if (row->primaryKey().empty()) {
            uncategorised = true;
            EXPECT_EQ(row->name(),
                      OVTextServices::shared()->localizedStringForKey("NoCategoryBudget"));
        }
    }
    // Without this flag the title check above would pass unnoticed if the uncategorised row were
    // absent.
    EXPECT_TRUE(uncategorised);
}

TEST_F(FactReportTest, AnEmptyPeriodGivesTwoEmptyRoots) {
    // The roots are created outside the transaction loop, so a period that matches nothing still
    // yields both, with zero sums and no children.
    settings()->setReportsCustomBeginDate(testing::ReportFixtureLedger::day(2030, 1, 1));
    settings()->setReportsCustomEndDate(testing::ReportFixtureLedger::day(2030, 1, 31));
    const auto roots = engine->dataFactReport();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_TRUE(roots[0]->items().empty());
    EXPECT_TRUE(roots[1]->items().empty());
    EXPECT_EQ(roots[0]->factValue(), 0);
    EXPECT_EQ(roots[1]->factValue(), 0);
}

}  // namespace
}  // namespace orv
