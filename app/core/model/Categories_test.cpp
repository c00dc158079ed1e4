/*
 * Checks categories against a fake category logic that serves records from memory, with no
 * database. The fixture registers this logic, makes the provider create it, and adds categories
 * linked by parent key alone, so the lists are really loaded on first read. The tests then cover
 * names, lists and their clearing, budget records, plan lines, currency, copies and archives.
 * Since lists and currency are cached, the order of reads and changes within a test matters.
 */
#include "app/core/model/Categories.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/core/model/Currency.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/model/PlanItem.h"
#include "app/core/model/testing/ModelTestSupport.h"
#include "app/core/storage/BaseLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"

namespace orv {
namespace {

// The category logic over an in-memory tree: children by parent key, the keys in use.
class FakeCategoryLogic : public BaseLogic, public CategoryLogicHooks {
public:
    using BaseLogic::BaseLogic;
    // Scans the records and compares parent keys. The map is ordered by primary key, so children
    // come back in key order and not by index; sorting shows only after a list was changed through
    // addCategory or removeCategory.
    std::vector<std::shared_ptr<Categories>> arrayChildCategory(
        const std::shared_ptr<Categories>& category) override {
        ++childQueries;
        std::vector<std::shared_ptr<Categories>> children;
        for (const auto& [key, record] : records) {
            if (record->parentCategoryPrimaryKey() == category->primaryKey()) {
                children.push_back(record);
            }
        }
        return children;
    }
    // The test decides what is in use by putting keys into the set.
    bool checkForUse(const std::shared_ptr<Categories>& category) override {
        return inUse.contains(category->primaryKey());
    }
    // Null for a category without an entry, which is the case that makes periodicityType return
    // -1.
    std::shared_ptr<PlanItem> firstPlanItemForCategory(
        const std::shared_ptr<Categories>& category) override {
        auto found = plans.find(category->primaryKey());
        return found != plans.end() ? found->second : nullptr;
    }
    // Gives the same plan line as above; the fake does not look at deletion.
    std::shared_ptr<PlanItem> firstNoDeletedPlanItemForCategory(
        const std::shared_ptr<Categories>& category) override {
        return firstPlanItemForCategory(category);
    }
    // Null for an unknown key, such as the "no-such-key" of the orphan test.
    fnd::ObjectPtr getObject(const std::string& key) override {
        auto found = records.find(key);
        return found != records.end() ? found->second : nullptr;
    }

    std::map<std::string, std::shared_ptr<Categories>> records;
    std::set<std::string> inUse;
    std::map<std::string, std::shared_ptr<PlanItem>> plans;
    int childQueries = 0;
};

// Sets up the chain each test relies on: a factory entry for the category logic, a provider in the
// model environment, and the logic itself, kept in a member so that tests can fill it.
class CategoriesTest : public ::testing::Test {
protected:
    CategoriesTest() {
        LogicFactory::shared().registerLogicClass(
            "Categories",
            [this](const std::shared_ptr<BaseProvider>& owner,
                   const std::string& objectClass) -> std::shared_ptr<BaseLogic> {
                // Kept in the member as well as returned, so the tests and the provider work with
                // the same logic object.
                logic = std::make_shared<FakeCategoryLogic>(owner, objectClass);
                return logic;
            });
        scope.environment->provider = provider;
        // Makes the provider create the logic now. Without this call the member would still be
        // null when add writes to its records.
        provider->getLogicForType("Categories");
    }
    // The registered function captures this fixture, so it must not stay in the shared factory
    // after the fixture is gone.
    ~CategoriesTest() override { LogicFactory::shared().unregisterLogicClass("Categories"); }

    // Creates a record and stores it under its primary key. The parent is given by key and its
    // list is not touched, so a child added after the parent's list was read does not appear there
    // by itself.
    std::shared_ptr<Categories> add(const std::string& name, const std::string& parentKey = {},
                                    int32_t index = 0) {
        auto category = Categories::create();
        category->setName(name);
        category->setIndexNumber(index);
        category->setParentCategoryPrimaryKey(parentKey);
        logic->records[category->primaryKey()] = category;
        return category;
    }

    // Declared first and so destroyed last, after the provider and the logic.
    testing::ScopedModelEnvironment scope;
    std::shared_ptr<BaseProvider> provider = std::make_shared<BaseProvider>();
    std::shared_ptr<FakeCategoryLogic> logic;
};

TEST_F(CategoriesTest, NamesCarryOneLevelOfParent) {
    auto transport = add("Transport");
    auto fuel = add("Fuel", transport->primaryKey());
    fuel->setDescription("car");
    EXPECT_EQ(fuel->fullName(), "Transport: Fuel (car)");
    EXPECT_EQ(fuel->fullNameWithoutDescription(), "Transport: Fuel");
    EXPECT_EQ(fuel->nameWithDescription(), "Fuel (car)");
    EXPECT_EQ(transport->fullName(), "Transport");

    auto hidden = add("General", transport->primaryKey());
    // Hidden and with a description, to show that neither its name nor its note reaches the full
    // name, which is the parent's alone.
    hidden->setHidden(true);
    hidden->setDescription("x");
    EXPECT_EQ(hidden->fullName(), "Transport");
    EXPECT_EQ(hidden->fullNameWithoutDescription(), "Transport");

    // A parent key that names nothing reads as a top category.
    auto orphan = add("Orphan", "no-such-key");
    EXPECT_EQ(orphan->fullName(), "Orphan");
}

TEST_F(CategoriesTest, ProgressOfTheCurrentBudget) {
    struct Case {
        double plan;
        double fact;
        double expected;
    };
    // A plan of 0 or less counts as no plan, so only the amount spent decides between 2.0 and 0.0.
    // The one real ratio uses whole amounts, 50 / 200, which rounding leaves unchanged.
    const Case cases[] = {{0, 10, 2.0}, {0, 0, 0.0}, {200, 50, 0.25}, {-5, 1, 2.0}};
    auto category = add("Food");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.plan << " / " << c.fact);
        category->setCurrentBudgetPlanSum(c.plan);
        category->setCurrentBudgetFactSum(c.fact);
        EXPECT_DOUBLE_EQ(category->currentBudgetProgressValue(), c.expected);
    }
}

TEST_F(CategoriesTest, SubcategoryListsLoadFromTheLogic) {
    auto parent = add("Home");
    auto b = add("Rent", parent->primaryKey(), 2);
    auto a = add("Power", parent->primaryKey(), 1);
    auto gone = add("Old", parent->primaryKey(), 3);
    gone->setIsDeleted(true);
    // Must happen before the budget list is first read, as that list is cached together with the
    // decision about use.
    logic->inUse.insert(gone->primaryKey());

    // The full list includes the deleted category; it is the 2 below that leaves it out.
    ASSERT_EQ(parent->categoryArray().size(), 3u);
    EXPECT_EQ(parent->categoryArrayForBudget().size(), 3u);  // deleted but in use
    EXPECT_TRUE(parent->hasSubcategories());
    EXPECT_EQ(parent->categoryArrayWithOutDeleteCategory().size(), 2u);

    // A deleted subcategory nothing uses joins the list but not the budget's.
    auto unused = add("Unused", parent->primaryKey(), 0);
    unused->setIsDeleted(true);
    // The parent's lists were read before this record was added, so it can enter only through this
    // call: 3 + 1 = 4 in the full list, still 3 in the budget list.
    parent->addCategory(unused);
    ASSERT_EQ(parent->categoryArray().size(), 4u);
    EXPECT_EQ(parent->categoryArray().front(), unused);  // sorted by index
    EXPECT_EQ(parent->categoryArrayForBudget().size(), 3u);

    // The record stays in the fake logic, so the smaller sizes, 4 - 1 = 3 and 3 - 1 = 2, show that
    // the cached lists were edited and not read again.
    parent->removeCategory(a);
    EXPECT_EQ(parent->categoryArray().size(), 3u);
    EXPECT_EQ(parent->categoryArrayForBudget().size(), 2u);
    (void)b;
}

TEST_F(CategoriesTest, ClearCategoryDropsTheNeighbourhoodsLists) {
    auto top = add("Top");
    auto middle = add("Middle", top->primaryKey());
    auto leaf = add("Leaf", middle->primaryKey());
    // These reads load all three lists. Without them the flags would be false from the start and
    // the checks after the clearing would prove nothing.
    ASSERT_EQ(top->categoryArray().size(), 1u);
    ASSERT_EQ(middle->categoryArray().size(), 1u);
    // The leaf has no children, yet its empty list counts as loaded.
    ASSERT_EQ(leaf->categoryArray().size(), 0u);

    // Starts in the middle so that the walk has to go both up to the top and down to the leaf.
    middle->clearCategory();
    EXPECT_FALSE(top->isCategoryArrayLoaded());
    EXPECT_FALSE(middle->isCategoryArrayLoaded());
    EXPECT_FALSE(leaf->isCategoryArrayLoaded());
    // The parent link survives the walk.
    EXPECT_EQ(middle->parentCategory(), top);
    // The link is cut and restored during the walk, so the key has to be checked as well as the
    // pointer.
    EXPECT_EQ(middle->parentCategoryPrimaryKey(), top->primaryKey());
}

TEST_F(CategoriesTest, BudgetRecordsAreKeptPerPeriod) {
    auto parent = add("Fun");
    add("Games", parent->primaryKey(), 1);
    add("Books", parent->primaryKey(), 2);
    const fnd::Date begin(1800000000);
    const fnd::Date end(1802592000);
    // Creates the record of the parent and, through it, one for each of the two subcategories.
    auto first = parent->budgetInfoFrom(begin, end);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->category(), parent);
    EXPECT_EQ(first->subItems().size(), 2u);
    EXPECT_EQ(parent->budgetInfoFrom(begin, end), first);
    // A different end makes a different record, even when the begin is the same.
    EXPECT_NE(parent->budgetInfoFrom(begin, fnd::Date(1802592001)), first);
    EXPECT_NE(parent->reportBudgetInfoFrom(begin, end), first);
    parent->setCurrentBudgetFrom(begin, end);
    // The current budget is the very record already in the list, not a copy.
    EXPECT_EQ(parent->currentBudgetInfo(), first);

    parent->clearBudget();
    EXPECT_TRUE(parent->budgetInfoArray().empty());
    // The subcategory's list was filled by the first request above, so finding it empty shows that
    // clearing goes down the tree.
    EXPECT_TRUE(parent->categoryArray()[0]->budgetInfoArray().empty());
    // The test still holds the old record, so its address cannot be reused and the inequality
    // really means a new object.
    EXPECT_NE(parent->budgetInfoFrom(begin, end), first);
}

TEST_F(CategoriesTest, PlanLinesThroughTheLogic) {
    auto category = add("Car");
    // Asked before a plan line exists. The later 6 for the same category shows that the plan line
    // is looked up on each call.
    EXPECT_EQ(category->periodicityType(), -1);
    auto plan = PlanItem::create();
    auto rule = Periodicity::create();
    rule->setPeriodicityType(6);
    plan->setPeriodicity(rule);
    logic->plans[category->primaryKey()] = plan;
    EXPECT_EQ(category->periodicityType(), 6);
    EXPECT_EQ(category->firstNotDeletePlanItem(), plan);
}

TEST_F(CategoriesTest, ActualCurrencyFallsBackToOwnThenDefault) {
    auto defaultCurrency = Currency::create();
    defaultCurrency->setKey("EUR");
    scope.environment->currency = defaultCurrency;
    auto category = add("Trips");
    // This read also caches the default currency, which gives the next step something to clear.
    EXPECT_EQ(category->actualCurrency(), defaultCurrency);
    auto own = Currency::create();
    own->setKey("JPY");
    // Without clearing, the cached EUR would win over the category's own JPY.
    category->setCurrency(own);  // another key: the cache is cleared
    EXPECT_EQ(category->actualCurrency(), own);
}

TEST_F(CategoriesTest, CopyCarriesTheNoteAndTheParentKey) {
    auto parent = add("Health");
    auto child = add("Dentist", parent->primaryKey());
    child->setDescription("twice a year");
    // This and the next field are marked as not copied; they get values here so that the checks
    // can tell a skipped field from one that was never set.
    child->setCheckForGeneralCategory("general-key");
    child->setExistTransaction(true);
    auto copy = child->copyCategory();
    EXPECT_EQ(copy->description(), "twice a year");
    EXPECT_EQ(copy->parentCategoryPrimaryKey(), parent->primaryKey());
    // Back at its default, although the source had "general-key".
    EXPECT_EQ(copy->checkForGeneralCategory(), "");
    EXPECT_FALSE(copy->existTransaction());
    fnd::Value json = copy->jsonObject();
    EXPECT_EQ(json["description"], fnd::Value("twice a year"));
    // The parent travels as a key under "parentPrimaryKey", so no parent object is needed to write
    // or read the record.
    EXPECT_EQ(json["parentPrimaryKey"], fnd::Value(parent->primaryKey()));

    auto read = ModelJSONMapping::objectWithJSONObject<Categories>(json);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->parentCategoryPrimaryKey(), parent->primaryKey());
    EXPECT_EQ(read->description(), "twice a year");
    // The flow type is never set in this test: the default, expense, has to survive the copy and
    // the way through JSON.
    EXPECT_EQ(read->flowType(), Categories::kExpense);
}

// The parent holds its subcategories and each refers back to it: the archive keeps each record
// once, and both come back linked.
TEST_F(CategoriesTest, ParentAndChildrenRoundTripTogether) {
    auto parent = std::make_shared<Categories>();
    parent->setName("Parent");
    auto child = std::make_shared<Categories>();
    child->setName("Child");
    // The child refers to its parent weakly, so the local variable is what keeps the parent alive
    // here.
    child->setParentCategory(parent);
    // Stores the list directly and marks it loaded, so no logic is needed to read it for the
    // archive.
    parent->setCategoryArray({child});
    scope.environment->provider = nullptr;  // nothing to look up: the archive must carry both

    // Runs the same checks for both archive forms, each time from the same original pair.
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed ? "keyed" : "dictionary");
        auto read = keyed ? testing::throughKeyedArchive<Categories>(parent)
                          : testing::throughDictionary<Categories>(parent);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->categoryArray().size(), 1u);
        auto readChild = read->categoryArray()[0];
        EXPECT_EQ(readChild->name(), "Child");
        // Compares pointers: the child must refer to the parent object just read, not to a second
        // copy with the same key.
        EXPECT_EQ(readChild->parentCategory(), read);
        EXPECT_EQ(readChild->fullName(), "Parent: Child");
        // The child was never given a list. Its empty one comes back as loaded, so reading it does
        // not ask the logic again.
        EXPECT_TRUE(readChild->isCategoryArrayLoaded());
        EXPECT_TRUE(readChild->categoryArray().empty());
    }

    // A category archived alone has no parent key and a loaded, empty list.
    auto alone = testing::throughDictionary<Categories>(std::make_shared<Categories>());
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->parentCategoryPrimaryKey(), "");
    EXPECT_TRUE(alone->isCategoryArrayLoaded());
}

}  // namespace
}  // namespace orv
