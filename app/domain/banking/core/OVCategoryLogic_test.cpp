/*
 * Tests the category reader at three levels. The bundle's own files are held to the rules that
 * other code relies on, such as unique keys, parents before children and known keys without
 * subcategories. Small hand-written files, put into a temporary directory and passed to the
 * constructor, then show how faulty or overlapping content is treated and whether it is logged.
 * Last, a new profile's database is created with the reader registered as the category source, and
 * its tables are compared with the records. Each test but the last makes its own readers, so no
 * cache carries over between them.
 */
#include "app/domain/banking/core/OVCategoryLogic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryProfileServices.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/core/model/Categories.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

// MARK: - The shipped file

// The keys the application looks up by value: the quick-pick fallback (expense), the
// demonstration data (expense and income), and keys of other records a category must not take.
const std::vector<std::string> kFallbackExpenseKeys = {
    "1f38ba72-a2a3-4de6-8817-301fcff6ed40", "533c5738-7a4c-4f35-a976-5fcc7d360f9f",
    "874028bc-3870-4ecf-9a7b-5f9dd4def0dc", "291a1a3a-56e8-4a90-800f-0a6cb1d87c1b",
    "94c063a6-c762-4192-b218-1c55955339c7", "cf60f7fd-cdbf-4f19-b03c-ee2c923235a8",
    "53da38af-9fbb-4bd0-991b-04fc3ccdf224", "60dc2ed6-bb36-4878-8279-ceb5169b6794"};
const std::vector<std::string> kDemoExpenseKeys = {
    "193365d4-78cf-496d-a284-d7c35f231fd6", "6666c418-56f5-4292-8665-9a81a5b1449c",
    "fafb9028-2f03-4312-9041-d6db75c36ee9", "b5258c36-215d-4e21-9aa8-16494cbd59bb",
    "3be5737a-9845-4123-aad2-d79594a35f9f"};
const std::vector<std::string> kDemoIncomeKeys = {"8d4b5e4c-863d-428d-9b93-5a5ad8888840",
                                                  "e2c43930-592e-48cc-8ad5-b647e3124b99"};
// Some of these are written in upper case, so the comparison below lowers them first; otherwise a
// clash with a lower-case category key would go unnoticed.
const std::vector<std::string> kForeignKeys = {
    CategoryLogic::kIncomeImportPrimaryKey, CategoryLogic::kOutcomeImportPrimaryKey,
    ClassTypeLogic::kPersonalPrimaryKey, ClassTypeLogic::kBusinessPrimaryKey,
    "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC"};

// Accepts the 8-4-4-4-12 form only: 36 characters, dashes at offsets 8, 13, 18 and 23, and digits
// or a to f elsewhere. A single upper-case letter fails the key.
bool isLowerCaseUUID(const std::string& key) {
    if (key.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Accepts one to five decimal digits. The fallback icons "482" and "455" pass as well, so an empty
// icon name in the file does not fail this check.
bool isBuiltInIconName(const std::string& name) {
    return !name.empty() && name.size() <= 5 &&
           name.find_first_not_of("0123456789") == std::string::npos;
}

TEST(OVCategoryFile, ShippedTreeKeepsItsRules) {
    OVCategoryLogic reader;
    const std::vector<OVCategory> records = reader.loadOVCategories();
    // Stops the test when loading failed: with an empty list the loop below would check nothing.
    ASSERT_GT(records.size(), 35u);

    // The pointers refer to elements of `records`, which is const and therefore never reallocates
    // while the map is in use.
    std::map<std::string, const OVCategory*> byKey;
    std::set<std::string> parents;
    int incomeParents = 0;
    int expenseParents = 0;
    for (const OVCategory& record : records) {
        SCOPED_TRACE(record.localizationKey);
        EXPECT_TRUE(isLowerCaseUUID(record.primaryKey));
        // The map keeps the first record of a key and reports false for a second one, so the
        // insertion doubles as the check for duplicates.
        EXPECT_TRUE(byKey.emplace(record.primaryKey, &record).second) << "repeated key";
        for (const std::string& foreign : kForeignKeys) {
            EXPECT_NE(fnd::UnicodeString::lowercase(foreign), record.primaryKey);
        }
        EXPECT_TRUE(isBuiltInIconName(record.imageName)) << record.imageName;
        const std::string prefix = record.isIncome ? "CategoryIncome_" : "CategoryOutcome_";
        // A backward search that starts at position 0 can match only there, which makes this a
        // test for a leading prefix.
        EXPECT_EQ(record.localizationKey.rfind(prefix, 0), 0u);
        // Every name has its English text.
        EXPECT_NE(OVTextServices::shared()->localizedStringForKey(record.localizationKey),
                  record.localizationKey);
        if (record.parentPrimaryKey.empty()) {
            (record.isIncome ? incomeParents : expenseParents)++;
            continue;
        }
        // Two levels, parents first, a child of its parent's flow.
        auto parent = byKey.find(record.parentPrimaryKey);
        // The map holds only the records passed so far, so a parent that comes later in the file
        // fails just like one that does not exist. It is an assertion because the next lines
        // dereference the result.
        ASSERT_NE(parent, byKey.end()) << "parent after its child";
        // The parent must itself be top-level, which limits the tree to two levels.
        EXPECT_TRUE(parent->second->parentPrimaryKey.empty());
        EXPECT_EQ(parent->second->isIncome, record.isIncome);
        // Collects each key that has at least one child; the leaf check below relies on this set
        // being complete, so it runs after the loop.
        parents.insert(record.parentPrimaryKey);
    }
    EXPECT_GE(incomeParents, 8);
    EXPECT_GE(expenseParents, 20);

    // The keys looked up by value exist with their flow, and take plans and transactions:
    // they have no subcategories.
    auto expectLeaf = [&](const std::string& key, bool income) {
        SCOPED_TRACE(key);
        auto found = byKey.find(key);
        // An assertion inside a lambda returns from the lambda only, so one missing key does not
        // keep the others from being checked.
        ASSERT_NE(found, byKey.end());
        EXPECT_EQ(found->second->isIncome, income);
        EXPECT_EQ(parents.count(key), 0u);
    };
    for (const auto& key : kFallbackExpenseKeys) {
        expectLeaf(key, false);
    }
    for (const auto& key : kDemoExpenseKeys) {
        expectLeaf(key, false);
    }
    for (const auto& key : kDemoIncomeKeys) {
        expectLeaf(key, true);
    }
    // The account names of the demonstration data come from these texts.
    std::set<std::string> localizationKeys;
    for (const OVCategory& record : records) {
        localizationKeys.insert(record.localizationKey);
    }
    for (const std::string key :
         {"CategoryOutcome_Home", "CategoryOutcome_Car", "CategoryOutcome_Bank_CreditCard",
          "CategoryOutcome_Bank_Mortgage"}) {
        EXPECT_EQ(localizationKeys.count(key), 1u) << key;
    }
    for (const std::string key :
         {"CategoryIncomeImport", "CategoryOutcomeImport", "NoCategoryBudget",
          "GeneralCurrencyGroupTitle", "ErrorEmptyGuideItem",
          "DontSelectCurrentParentCategoryMessage", "CategoryParentNotComplete",
          "ParentCategoryUseError", "DatePeriodFromToTitle"}) {
        // A lookup that answers the key itself is taken to mean that the key has no text.
        EXPECT_NE(OVTextServices::shared()->localizedStringForKey(key), key);
    }
}

TEST(OVCategoryFile, CategoriesCarryNamesFlowsAndIndexesByParent) {
    OVCategoryLogic reader;
    // This first call fills the reader's cache; the two calls after it filter the same objects by
    // flow.
    const auto all = reader.getAllCategoriesWithFlowType(0);
    const auto income = reader.getAllCategoriesWithFlowType(Categories::kIncome);
    const auto expense = reader.getAllCategoriesWithFlowType(Categories::kExpense);
    // Equal sums show that no category is lost between the two flows or carries a third one.
    ASSERT_EQ(all.size(), income.size() + expense.size());
    // A flow that no category has gives an empty list; only 0 stands for all.
    EXPECT_TRUE(reader.getAllCategoriesWithFlowType(7).empty());
    // The same objects on every call.
    EXPECT_EQ(reader.getAllCategoriesWithFlowType(0).front(), all.front());

    // Taken by value, because the vector it comes from is a temporary that is gone after this
    // statement. The records are read from the file again, independently of the cached objects.
    const OVCategory first = reader.loadOVCategories().front();
    EXPECT_EQ(all.front()->primaryKey(), first.primaryKey);
    EXPECT_EQ(all.front()->name(),
              OVTextServices::shared()->localizedStringForKey(first.localizationKey));
    // Top-level records count together over both flows; children per parent.
    int32_t topLevel = 0;
    std::map<std::string, int32_t> perParent;
    for (const auto& category : all) {
        const std::string parent = category->parentCategoryPrimaryKey();
        // Repeats the numbering in list order: each counter gives its current value and then moves
        // on, so the first top-level category and the first child of each parent are expected at
        // 0.
        EXPECT_EQ(category->indexNumber(), parent.empty() ? topLevel++ : perParent[parent]++);
    }
    for (const auto& category : income) {
        EXPECT_EQ(category->flowType(), Categories::kIncome);
    }
}

// MARK: - Files that are not right

class OVCategoryFileTest : public fnd::testing::SandboxTest {
protected:
    // Puts the text into a new file and answers its path. The UUID in the name keeps the files of
    // several cases in one test apart.
    std::filesystem::path write(const std::string& text) {
        const auto path = fnd::Sandbox::temporary() / (fnd::makeUUIDString() + ".json");
        // The stream is a temporary, destroyed at the end of this statement; that flushes and
        // closes the file before a reader opens it.
        std::ofstream(path) << text;
        return path;
    }
};

// In the cases with a bad record, a good one stands before it. A count of 0 therefore proves that
// the whole list is dropped, since skipping only the bad record would leave 1. The other failing
// cases stop earlier, at the array check or in the parser.
TEST_F(OVCategoryFileTest, OneBadRecordEmptiesTheList) {
    const std::string good =
        R"({"primaryKey":"a","localizationKey":"CategoryIncome_Salary","iconName":"",)"
        R"("isIncome":true,"parentPrimaryKey":""})";
    struct Case {
        std::string label, text;
        size_t records;
    };
    const std::vector<Case> cases = {
        {"good", "[" + good + "]", 1},
        {"missing key",
         "[" + good +
             R"(,{"primaryKey":"b","localizationKey":"x","iconName":"1","isIncome":false}])",
         0},
        {"text for a flag",
         "[" + good +
             R"(,{"primaryKey":"b","localizationKey":"x","iconName":"1","isIncome":"no",)"
             R"("parentPrimaryKey":""}])",
         0},
        {"not an array", good, 0},
        {"not JSON", "[{", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new recorder for each case, so that the first text checked below was logged by this
        // case's reader and not by an earlier one.
        testing::ScopedLogRecorder log;
        OVCategoryLogic reader(write(c.text));
        EXPECT_EQ(reader.loadOVCategories().size(), c.records);
        if (c.records == 0) {
            const auto texts = log.recorder->texts();
            // Asserted because front() on an empty vector is undefined.
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.front().rfind("OVCategoryLogic: load OV categories json error: ", 0),
                      0u);
        }
    }
    // A path given to the constructor is used without an existence check, so the failure arises
    // when the file is read; it still ends in an empty list, here through the caching method.
    OVCategoryLogic missing(fnd::Sandbox::temporary() / "absent.json");
    EXPECT_TRUE(missing.getAllCategoriesWithFlowType(0).empty());
}

// Two records that differ in flow, both with an empty icon name, take the two branches of the
// fallback.
TEST_F(OVCategoryFileTest, EmptyIconNameTakesTheIconOfItsFlow) {
    OVCategoryLogic reader(write(
        R"([{"primaryKey":"i","localizationKey":"k","iconName":"","isIncome":true,"parentPrimaryKey":""},)"
        R"({"primaryKey":"e","localizationKey":"k","iconName":"","isIncome":false,"parentPrimaryKey":""}])"));
    const auto records = reader.loadOVCategories();
    // The elements are indexed directly below, so the size has to be right before going on.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].imageName, "482");
    EXPECT_EQ(records[1].imageName, "455");
}

// MARK: - The mapping of provider categories

TEST(OVCategoryMapping, ShippedMappingNamesEveryDefaultCategoryOnce) {
    OVCategoryLogic reader;
    // Holds the flow of each default category by key. It serves both as the set of known keys and,
    // further down, for comparing flows.
    std::map<std::string, bool> incomeOf;
    for (const OVCategory& record : reader.loadOVCategories()) {
        incomeOf[record.primaryKey] = record.isIncome;
    }
    const auto mapping = reader.getOnlineCategoriesToCategories();
    ASSERT_FALSE(mapping.empty());
    std::set<std::string> mapped;
    for (const auto& [name, key] : mapping) {
        SCOPED_TRACE(name);
        EXPECT_EQ(incomeOf.count(key), 1u) << "not a default category";
        mapped.insert(key);
    }
    // Each mapped key was checked above to be a default category, so equal sizes mean that the two
    // sets are the same and no category is left without a provider name.
    EXPECT_EQ(mapped.size(), incomeOf.size()) << "a default category no provider name reaches";

    // Independent of the reader: the file's names stand once in it, so no element overrides
    // another, and every element is a default category.
    fnd::Result<fnd::Data> data = fnd::FileManager::defaultManager().contentsOfFile(
        *fnd::Bundle::mainBundle().pathForResource("categorization", "json"));
    ASSERT_TRUE(data.ok());
    fnd::Result<fnd::Value> root = OVJSONSerialization::JSONObjectWithData(data.value());
    ASSERT_TRUE(root.ok());
    ASSERT_TRUE(root.value().array());
    size_t names = 0;
    std::set<std::string> elements;
    for (const fnd::Value& element : *root.value().array()) {
        const std::string* key = element.find("primaryKey")->string();
        ASSERT_TRUE(key);
        // The insertion fails for a key already seen, so two elements for one category are
        // reported.
        EXPECT_TRUE(elements.insert(*key).second) << *key;
        for (const char* list : {"saltedgeCategories", "plaidCategories"}) {
            // Adds up the names as they stand in the file, repeats included, for the comparison
            // with the size of the map.
            names += element.find(list)->array()->size();
        }
    }
    EXPECT_EQ(elements.size(), incomeOf.size());
    // A repeated name would collapse into one map entry: three listed names with one repeat give 2
    // entries against a count of 3.
    EXPECT_EQ(names, mapping.size());

    // The categories the banking relay's fixture banks send, with the flow of the money they
    // describe (a transfer is a transaction type, not a category: it stays unmapped).
    const std::vector<std::pair<std::string, bool>> relayCategories = {
        {"salary", true},       {"interest", true},     {"refunds", true},
        {"groceries", false},   {"restaurants", false}, {"books", false},
        {"electronics", false}, {"flights", false},     {"gasoline_fuel", false},
        {"hotels", false},      {"public_transport", false}, {"rent", false},
        {"utilities", false},
        {"FOOD_AND_DRINK_GROCERIES", false}, {"INCOME_WAGES", true},
        {"RENT_AND_UTILITIES_RENT", false},  {"TRAVEL_FLIGHTS", false}};
    for (const auto& [name, income] : relayCategories) {
        SCOPED_TRACE(name);
        auto found = mapping.find(name);
        // Asserted because the iterator is dereferenced in the next line.
        ASSERT_NE(found, mapping.end());
        EXPECT_EQ(incomeOf[found->second], income);
    }
    EXPECT_EQ(mapping.count("transfer"), 0u);
}

// Each case gives a whole mapping file, the map expected from it and whether an error is logged.
// For the removal case, the first element sets s and t to a, and the second, having no key, erases
// s, so only t remains. Of the unusual contents only text that is not JSON is logged; a root of
// the wrong type gives an empty map in silence.
TEST_F(OVCategoryFileTest, MappingElementsApplyInFileOrder) {
    struct Case {
        std::string label, text;
        std::map<std::string, std::string> expected;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"Plaid then Salt Edge names",
         R"([{"primaryKey":"a","plaidCategories":["P"],"saltedgeCategories":["s"]}])",
         {{"P", "a"}, {"s", "a"}}, false},
        {"a later element wins",
         R"([{"primaryKey":"a","saltedgeCategories":["s"]},{"primaryKey":"b","saltedgeCategories":["s"]}])",
         {{"s", "b"}}, false},
        {"the Salt Edge list of one element comes after its Plaid list",
         R"([{"primaryKey":"a","plaidCategories":["x"],"saltedgeCategories":["x"]},)"
         R"({"primaryKey":"b","saltedgeCategories":["x"],"plaidCategories":["y"]}])",
         {{"x", "b"}, {"y", "b"}}, false},
        {"an element without a key removes its names",
         R"([{"primaryKey":"a","saltedgeCategories":["s","t"]},{"saltedgeCategories":["s"]}])",
         {{"t", "a"}}, false},
        {"a key that is not a text removes too",
         R"([{"primaryKey":"a","saltedgeCategories":["s"]},{"primaryKey":7,"plaidCategories":["s"]}])",
         {}, false},
        {"a list holding a number counts as empty",
         R"([{"primaryKey":"a","saltedgeCategories":["s",1],"plaidCategories":["P"]}])",
         {{"P", "a"}}, false},
        {"a list that is no array counts as empty",
         R"([{"primaryKey":"a","saltedgeCategories":"s"}])", {}, false},
        {"elements that are not objects are skipped, other keys ignored",
         R"([1,"x",{"primaryKey":"a","extra":true,"plaidCategories":["P"]}])", {{"P", "a"}},
         false},
        {"names compare exactly", R"([{"primaryKey":"a","saltedgeCategories":["Food ","food"]}])",
         {{"Food ", "a"}, {"food", "a"}}, false},
        {"a root that is no array", R"({"primaryKey":"a"})", {}, false},
        {"a fragment", R"("text")", {}, false},
        {"not JSON", "[{", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testing::ScopedLogRecorder log;
        // Only the mapping path is replaced; the category file would still come from the bundle,
        // but this test never loads it.
        OVCategoryLogic reader(std::nullopt, write(c.text));
        const auto mapping = reader.getOnlineCategoriesToCategories();
        // Copied into an ordered map so that it can be compared with the expected one, which is of
        // that type.
        const std::map<std::string, std::string> sorted(mapping.begin(), mapping.end());
        EXPECT_EQ(sorted, c.expected);
        const auto texts = log.recorder->texts();
        // Checks both directions: a silent case fails if anything is logged, and a logged case
        // fails if nothing is.
        EXPECT_EQ(!texts.empty(), c.logged);
        if (c.logged) {
            EXPECT_EQ(texts.front().rfind(
                          "OVCategoryLogic: online categorization read JSON error: ", 0),
                      0u);
        }
    }
    // A missing file is noticed by the existence check before any read, so unlike unreadable JSON
    // it must leave the log empty.
    testing::ScopedLogRecorder log;
    OVCategoryLogic missing(std::nullopt, fnd::Sandbox::temporary() / "absent.json");
    EXPECT_TRUE(missing.getOnlineCategoriesToCategories().empty());
    EXPECT_TRUE(log.recorder->texts().empty());
}

// MARK: - A new profile

class NewProfileCategoriesTest : public testing::LedgerTest {
protected:
    // Prepares what creating a profile needs: the reader registered as the source of default
    // categories, and the hook that handles categories. The base class is set up first.
    void SetUp() override {
        LedgerTest::SetUp();
        OVCategoryLogic::registerAsDefaultCategorySource();
        ProfileDatabaseHooks current = ProfileDatabaseHooks::current();
        // Keeps the hooks as they were for TearDown. Only the category hook of the copy is
        // changed, so the other hooks stay in force.
        saved = current;
        current.categories = std::make_shared<CategoryProfileServices>();
        ProfileDatabaseHooks::setCurrent(current);
    }
    // Restores the hooks and removes the registered source, so that later tests do not see them,
    // then closes the created profile before the base class cleans up.
    void TearDown() override {
        ProfileDatabaseHooks::setCurrent(saved);
        DefaultCategorySource::setShared(nullptr);
        testing::closeProfileAndSettle(created);
        LedgerTest::TearDown();
    }
    ProfileDatabaseHooks saved;
    std::shared_ptr<DatabaseProvider> created;
};

TEST_F(NewProfileCategoriesTest, NewProfileGetsTheShippedTreeAndTheImportCategories) {
    // A profile whose database does not exist yet is made from the template and filled.
    const std::string key = fnd::makeUUIDString();
    // The profile's directory is made here, named with a dot before the key, but no database is
    // put into it, so the call below has to create one.
    std::filesystem::create_directories(fnd::Sandbox::documents() / ("." + key));
    created = std::make_shared<DatabaseProvider>();
    created->setAccountPrimaryKey(key);
    ASSERT_TRUE(created->createDatabaseIfNeedAndUpdate());
    // Runs a query that yields one number and reads its first column. The start value -1 remains
    // when preparing fails or no row comes; a COUNT is never negative, so a failure cannot pass
    // for a real count.
    auto count = [&](const std::string& sql) {
        StatementPtr statement = created->prepareStatement(sql);
        const StatementPtr keep = statement;
        int64_t value = -1;
        if (statement && created->sqlite3_step(statement) == SQLITE_ROW) {
            value = statementColumnInt64(keep, 0);
        }
        created->sqlite_finalize(keep);
        return value;
    };
    // Read again from the file through the shared reader, the same one that was registered as the
    // source in SetUp.
    const auto shipped = OVCategoryLogic::shared()->loadOVCategories();
    ASSERT_FALSE(shipped.empty());
    // The two rows beyond the tree are the hidden ones counted in the next check.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `category`"), int64_t(shipped.size()) + 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `category` WHERE `hidden`=1"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync` WHERE `tableName`='category' AND `action`=1 AND "
                    "`systemDate`=1"),
              int64_t(shipped.size()));
    // The total equals the filtered count above, so the sync table holds nothing but the entries
    // of the tree; the two hidden categories have none.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `sync`"), int64_t(shipped.size()));
    for (const OVCategory& record : shipped) {
        SCOPED_TRACE(record.primaryKey);
        // All columns are matched in one query, so a row with the right key but a wrong parent,
        // flow or icon gives 0 instead of 1. Flow 1 is income and 2 is expense, as in the reader.
        EXPECT_EQ(count("SELECT COUNT(*) FROM `category` WHERE `primaryKey`='" + record.primaryKey +
                        "' AND `parentPrimaryKey`='" + record.parentPrimaryKey +
                        "' AND `flowType`=" + (record.isIncome ? "1" : "2") + " AND `imageName`='" +
                        record.imageName + "'"),
                  1);
    }
    // Indexes count within each flow's list.
    EXPECT_EQ(count("SELECT MAX(`indexNumber`) FROM `category` WHERE `flowType`=1 AND `hidden`=0"),
              int64_t(OVCategoryLogic::shared()->getAllCategoriesWithFlowType(1).size()) - 1);
}

}  // namespace
}  // namespace orv
