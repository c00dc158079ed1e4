/*
 * Tests the data sources behind the report filters: categories, transaction types and grouping.
 * The fixture builds a small category tree, and each test makes sources for a report type, taps
 * rows and checks the ticks, the titles and what reached the settings. Stored keys are turned back
 * into category names through a map filled as the tree is built, so expectations can be written as
 * plain names. Many checks turn on the difference between "null", where nothing is stored, and
 * "[]", a stored empty list.
 */
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/filters/testing/FiltersTestFixture.h"
#include "app/kit/common/CategoryFlatFilterDataSource.h"
#include "app/features/reports/GroupingDataSource.h"
#include "app/features/reports/TransactionTypeFilterDataSource.h"
#include "platform/foundation/Number.h"

namespace orv::testing {
namespace {

// A small category tree on the open profile. Expense: "Food" with the live "Cafe" and
// "Groceries" and the deleted "Bakery"; "Hobby", whose only subcategory "Old" is deleted; the
// leaf "Rent". Income: the leaf "Salary".
class ReportFilterSourcesTest : public FiltersTest {
protected:
    void SetUp() override {
        FiltersTest::SetUp();
        // An ASSERT that fails in the base SetUp returns only from that function, so without this
        // check the code below would run on a half-built fixture.
        if (HasFatalFailure()) {
            return;
        }
        categories = provider->getLogic<CategoryLogic>();
        ASSERT_TRUE(categories);
        // The template's own categories stay out of the tree the tests read.
        for (const auto& category : categories->arrayAllIncomeCategory()) {
            ASSERT_TRUE(categories->deleteObject(category).ok());
        }
        for (const auto& category : categories->arrayAllOutcomeCategory()) {
            ASSERT_TRUE(categories->deleteObject(category).ok());
        }
        // Groceries goes in before Cafe, while the tests expect Cafe first, so a list that merely
        // kept the order of insertion would fail.
        food = add("Food", Categories::kExpense);
        add("Groceries", Categories::kExpense, food);
        add("Cafe", Categories::kExpense, food);
        add("Bakery", Categories::kExpense, food, true);
        hobby = add("Hobby", Categories::kExpense);
        add("Old", Categories::kExpense, hobby, true);
        add("Rent", Categories::kExpense);
        add("Salary", Categories::kIncome);
        // The logic is fetched again once the provider is cleared, so the tests don't go on with
        // the pointer taken before that.
        provider->clearAllObjects();
        categories = provider->getLogic<CategoryLogic>();
    }

    // Stores a category and returns it, so that it can serve as the parent of later ones. A
    // deleted category is first added live and then edited, so it is a stored row with the flag
    // set, not a missing one. The checks are EXPECT because ASSERT can't be used in a function
    // that returns a value.
    std::shared_ptr<Categories> add(const std::string& name, int64_t flow,
                                    const std::shared_ptr<Categories>& parent = nullptr,
                                    bool deleted = false) {
        auto category = Categories::create();
        category->setName(name);
        category->setFlowType(flow);
        category->setImageName("107");
        if (parent) {
            category->setParentCategory(parent);
        }
        EXPECT_TRUE(categories->addObject(category).ok());
        if (deleted) {
            category->setIsDeleted(true);
            EXPECT_TRUE(categories->editObject(category).ok());
        }
        // Deleted categories are recorded too, so one that wrongly got into a stored selection
        // would show up under its own name.
        names[category->primaryKey()] = name;
        return category;
    }

    // Joins the names with commas in list order, so comparing the text checks both content and
    // order. The list must hold no null entries.
    static std::string namesOf(const std::vector<std::shared_ptr<Categories>>& list) {
        std::string text;
        for (const auto& category : list) {
            text += (text.empty() ? "" : ",") + category->name();
        }
        return text;
    }

    // The ticks of the rows, "1" or "0" each.
    static std::string ticks(const FilterDataSource& source) {
        std::string text;
        for (int64_t row = 0; row < source.numberOfItems(); ++row) {
            text += source.isItemAtIndexSelected(row) ? "1" : "0";
        }
        return text;
    }

    // The stored selection as names; "null" when nothing is stored.
    std::string stored(const SettingsKeyDeclaration& key) {
        std::string keys = storedKeys(key);
        if (keys == "null" || keys == "[]") {
            return keys;
        }
        // Walks a text such as "[a,b]": start is 1, the comma at 2 ends "a", start moves to 3, the
        // bracket at 4 ends "b", and start 5 ends the loop. The two forms without any key have
        // already returned above.
        std::string text = "[";
        size_t start = 1;
        while (start < keys.size() - 1) {
            size_t end = keys.find_first_of(",]", start);
            // A key the map doesn't know gets an empty name here, which the next line shows as
            // "?".
            const std::string name = names[keys.substr(start, end - start)];
            text += (text.size() > 1 ? "," : "") + (name.empty() ? "?" : name);
            start = end + 1;
        }
        return text + "]";
    }

    std::shared_ptr<CategoryLogic> categories;
    std::shared_ptr<Categories> food;
    std::shared_ptr<Categories> hobby;
    // Category name by primary key, filled by add() and read by stored().
    std::map<std::string, std::string> names;
};

TEST_F(ReportFilterSourcesTest, CategoryListPutsLiveSubcategoriesAfterTheirParentExpenseFirst) {
    auto source = CategoryFlatFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    // Bakery and Old are absent because they are deleted, while Hobby stays although no live
    // subcategory is left under it.
    EXPECT_EQ(namesOf(source->items()), "Food,Cafe,Groceries,Hobby,Rent,Salary");
    EXPECT_EQ(namesOf(source->expenseItems()), "Food,Cafe,Groceries,Hobby,Rent");
    EXPECT_EQ(namesOf(source->incomeItems()), "Salary");
    EXPECT_TRUE(source->showTypeSelector());
    EXPECT_EQ(source->settingsKeyPathForSelectedItems(), "reportsCategory");
    EXPECT_EQ(source->fieldType(), FilterFieldType::Categories);

    // The second argument picks the side: 1 lists the income categories, 2 the expense ones.
    auto income = CategoryFlatFilterDataSource::initWithNeedsShowTypeSelector(false, 1);
    EXPECT_EQ(namesOf(income->items()), "Salary");
    auto expense = CategoryFlatFilterDataSource::initWithNeedsShowTypeSelector(false, 2);
    EXPECT_EQ(namesOf(expense->items()), "Food,Cafe,Groceries,Hobby,Rent");
    // Without a key path nothing is stored: everything is selected.
    EXPECT_TRUE(expense->isAllItemsSelected());
    EXPECT_TRUE(expense->settingsKeyPathForSelectedItems().empty());

    // Outside the list: nothing, no title, no tick, and a tap changes nothing.
    for (int64_t index : {int64_t{-1}, int64_t{6}, FilterDataSourceProtocol::kNotFound}) {
        EXPECT_EQ(source->itemAtIndex(index), nullptr) << index;
        EXPECT_EQ(source->titleForItemAtIndex(index), "") << index;
        EXPECT_FALSE(source->isItemAtIndexSelected(index)) << index;
        EXPECT_EQ(source->imageForItemAtIndex(index), nullptr) << index;
    }
    // Six names take rows 0 to 5, so 6 is the first row past the end. The store must still read
    // "null", since "[]" would mean that the tap had written something.
    source->selectItemAtIndex(6);
    EXPECT_EQ(stored(Keys::kReportsCategory), "null");
}

// One source goes through all the steps in order, so each step starts from the selection the one
// before it left, and moving or removing a step changes what the later ones should expect.
TEST_F(ReportFilterSourcesTest, CategoryTapsTickStoreAndSummarise) {
    const std::string all = localizedText("FiltrTypeAllTitle");
    const std::string several = localizedText("SeveralTitle");
    constexpr int64_t kAllRow = -1;
    struct Step {
        const char* what;
        // A value of 0 or more is the row to tap; -3 does nothing, so that the first step checks
        // the untouched state.
        int64_t row;  // kAllRow: the row for all choices; -2: reset
        // Food's tick follows its subcategories: Cafe alone gives "010000", Cafe and Groceries
        // together give "111000".
        const char* ticks;  // Food, Cafe, Groceries, Hobby, Rent, Salary
        // A parent with live subcategories is stored as those subcategories, so Food never appears
        // here; Hobby has none and is stored as itself.
        const char* stored;
        std::string detail;
        // False both when everything and when nothing is selected; only a partial choice counts as
        // a filter.
        bool set;
    };
    const Step steps[] = {
        {"nothing stored", -3, "111111", "null", all, false},
        {"the row for all clears", kAllRow, "000000", "[]", several, false},
        {"a subcategory", 1, "010000", "[Cafe]", "Cafe", true},
        {"a partly chosen parent takes all", 0, "111000", "[Cafe,Groceries]", several, true},
        {"a parent of deleted ones is a leaf", 3, "111100", "[Cafe,Groceries,Hobby]", several,
         true},
        {"a fully chosen parent clears", 0, "000100", "[Hobby]", "Hobby", true},
        {"the row for all selects", kAllRow, "111111", "[]", all, false},
        {"a leaf off", 4, "111101", "[Cafe,Groceries,Hobby,Salary]", several, true},
        {"an income leaf off", 5, "111100", "[Cafe,Groceries,Hobby]", several, true},
        {"reset", -2, "111111", "null", all, false},
    };
    auto source = CategoryFlatFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    for (const Step& step : steps) {
        // Taken before the action, so that only notices sent by this step count. The check below
        // asks for more than before, not for exactly one more.
        const int notices = filterNotices;
        if (step.row == kAllRow) {
            source->selectAllItems();
        } else if (step.row == -2) {
            source->reset();
        } else if (step.row >= 0) {
            source->selectItemAtIndex(step.row);
        }
        EXPECT_EQ(ticks(*source), step.ticks) << step.what;
        EXPECT_EQ(stored(Keys::kReportsCategory), step.stored) << step.what;
        EXPECT_EQ(source->detailTitle(), step.detail) << step.what;
        EXPECT_EQ(source->isFilterSetted(), step.set) << step.what;
        if (step.row != -3) {
            EXPECT_GT(filterNotices, notices) << step.what << ": every write is announced";
        }
        // A source made now reads what the taps stored.
        auto reread = CategoryFlatFilterDataSource::initWithReportType(ReportType::IncomeExpense);
        // "[]" is written both when all rows are cleared and when all are selected, and a new
        // source reads it as everything selected. After the second step the live source shows
        // "000000" but the new one "111111".
        EXPECT_EQ(ticks(*reread), std::string(step.stored) == "[]" ? "111111" : step.ticks)
            << step.what;
    }
    // The planned-transactions report keeps its own selection.
    EXPECT_EQ(stored(Keys::kReportsPlannedCategory), "null");
}

TEST_F(ReportFilterSourcesTest, CategorySelectionCountsAndIndexes) {
    auto source = CategoryFlatFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    // Select-all stands for the live subcategories, not their parent, and leaves out the
    // deleted ones; a parent whose subcategories are all deleted stands for itself.
    EXPECT_EQ(namesOf(source->selectedItems()), "Cafe,Groceries,Hobby,Rent,Salary");
    EXPECT_EQ(source->numberOfSelectedItems(), 5);
    // With everything selected the index is 5, the row of Salary, and not that of the first
    // selected row.
    EXPECT_EQ(source->selectedItemIndex(), 5);
    // Everything is selected at this point, so select-all works as a toggle and clears the
    // selection.
    source->selectAllItems();
    EXPECT_EQ(source->numberOfSelectedItems(), 0);
    EXPECT_EQ(source->selectedItemIndex(), FilterDataSourceProtocol::kNotFound);
    EXPECT_FALSE(source->isAllItemsSelected());
    source->selectItemAtIndex(2);
    EXPECT_EQ(source->selectedItemIndex(), 2);
    EXPECT_EQ(source->titleForItemAtIndex(2), "Groceries");
}

TEST_F(ReportFilterSourcesTest, PlannedTransactionsKeepTheirOwnFilters) {
    auto planned = CategoryFlatFilterDataSource::initWithReportType(ReportType::PlannedTransactions);
    EXPECT_EQ(planned->settingsKeyPathForSelectedItems(), "reportsPlannedCategory");
    // Nothing is stored yet, so all rows are ticked and the tap takes Rent out, leaving the other
    // four to be stored.
    planned->selectItemAtIndex(4);
    EXPECT_EQ(stored(Keys::kReportsPlannedCategory), "[Cafe,Groceries,Hobby,Salary]");
    EXPECT_EQ(stored(Keys::kReportsCategory), "null");
    // Both sources are made after the tap, so their answers come from the settings and not from
    // the selection `planned` holds in memory.
    EXPECT_FALSE(CategoryFlatFilterDataSource::initWithReportType(ReportType::IncomeExpense)->isFilterSetted());
    EXPECT_TRUE(CategoryFlatFilterDataSource::initWithReportType(ReportType::PlannedTransactions)->isFilterSetted());

    auto plannedTypes = TransactionTypeFilterDataSource::initWithReportType(ReportType::PlannedTransactions);
    EXPECT_EQ(plannedTypes->settingsKeyPathForSelectedItems(), "reportsPlannedTransactionType");
    // As with categories, the first tap unticks a row of a full selection, which is enough to
    // write the planned key and set the filter.
    plannedTypes->selectItemAtIndex(0);
    EXPECT_EQ(storedKeys(Keys::kReportsTransactionType), "null");
    EXPECT_NE(storedKeys(Keys::kReportsPlannedTransactionType), "null");
    EXPECT_TRUE(plannedTypes->isFilterSetted());
    EXPECT_FALSE(TransactionTypeFilterDataSource::initWithReportType(ReportType::IncomeExpense)->isFilterSetted());
}

// A source that keeps its selection in memory, as a subclass of the category source may.
class MemoryCategorySource : public CategoryFlatFilterDataSource {
public:
    // Built for the expense side only, which gives five rows, Food to Rent, and so five ticks in
    // the test below.
    MemoryCategorySource() : CategoryFlatFilterDataSource(false, Categories::kExpense) {}
    // Stands in for the settings: the three hooks below read, replace and clear it, and the test
    // fills it directly.
    CategoryList kept;
    int resets = 0;

protected:
    CategoryList selectedItemsFromStore() const override { return kept; }
    void saveSelectedItemsToStore(const CategoryList& categories) override { kept = categories; }
    void resetSelectedItemsFromStore() override {
        ++resets;
        kept.clear();
    }
};

TEST_F(ReportFilterSourcesTest, SubclassesKeepTheSelectionThroughTheStoreHooks) {
    auto source = std::make_shared<MemoryCategorySource>();
    // Makes sure row 1 is Cafe before items()[1] is used as the kept selection.
    ASSERT_EQ(source->titleForItemAtIndex(1), "Cafe");
    source->kept = {source->items()[1]};
    // `kept` is filled only after construction, so the selection has to be loaded from it by this
    // call.
    source->initializeSelectedItems();
    EXPECT_EQ(ticks(*source), "01000");
    EXPECT_TRUE(source->isFilterSetted());
    // Rent joins the loaded Cafe instead of replacing it, and the save hook receives the whole new
    // selection.
    source->selectItemAtIndex(4);
    EXPECT_EQ(namesOf(source->kept), "Cafe,Rent");
    source->reset();
    EXPECT_EQ(source->resets, 1);
    // `kept` is empty after the reset, and the source shows that as everything ticked, not as
    // nothing.
    EXPECT_EQ(ticks(*source), "11111");
    EXPECT_EQ(stored(Keys::kReportsCategory), "null");
}

TEST_F(ReportFilterSourcesTest, TransactionTypesOfEachReport) {
    // Writes the identifiers without separators, which stays readable as the expected ones are
    // single digits; a row that holds no TransactionType shows as "?".
    auto identifiers = [](const TransactionTypeFilterDataSource& source) {
        std::string text;
        for (int64_t row = 0; row < source.numberOfItems(); ++row) {
            auto type = std::dynamic_pointer_cast<TransactionType>(source.itemAtIndex(row));
            text += type ? std::to_string(type->identifier()) : "?";
        }
        return text;
    };
    auto forImport = TransactionTypeFilterDataSource::initWithReportType(ReportType::None);
    EXPECT_EQ(identifiers(*forImport), "012");
    auto forReport = TransactionTypeFilterDataSource::initWithReportType(ReportType::IncomeExpense);
    EXPECT_EQ(identifiers(*forReport), "0123456");
    EXPECT_EQ(forReport->fieldType(), FilterFieldType::TransactionTypes);
    EXPECT_EQ(forReport->title(), localizedText("TransactionTypeName"));
    EXPECT_EQ(forReport->itemAtIndex(7), nullptr);
    EXPECT_EQ(forReport->itemAtIndex(-1), nullptr);
    // Every listed type gets an icon of the size asked, a clear one at worst.
    for (int64_t row = 0; row < forReport->numberOfItems(); ++row) {
        auto image = forReport->imageForItemAtIndex(row);
        ASSERT_TRUE(image) << row;
        EXPECT_EQ(image->size().width, 20) << row;
    }

    EXPECT_EQ(forReport->detailTitle(), localizedText("FiltrTypeAllTitle"));
    // Taking one of the seven types out leaves six, so the detail turns from the title for all to
    // the one for several.
    forReport->selectItemAtIndex(1);
    EXPECT_EQ(forReport->detailTitle(), localizedText("SeveralTitle"));
    EXPECT_TRUE(forReport->isFilterSetted());
    // From a partial selection the first select-all ticks every row and stores "[]"; the second, a
    // few lines down, finds them all ticked and clears them.
    forReport->selectAllItems();
    EXPECT_EQ(storedKeys(Keys::kReportsTransactionType), "[]");
    EXPECT_FALSE(forReport->isFilterSetted());
    forReport->selectAllItems();
    EXPECT_EQ(forReport->numberOfSelectedItems(), 0);
    // Starting from an empty selection, the tap leaves a single type chosen, and the detail then
    // shows that type's own title.
    forReport->selectItemAtIndex(2);
    EXPECT_EQ(forReport->detailTitle(), forReport->titleForItemAtIndex(2));
    // Reset takes the stored value away, giving "null", where select-all left "[]".
    forReport->reset();
    EXPECT_EQ(storedKeys(Keys::kReportsTransactionType), "null");
    EXPECT_TRUE(forReport->isAllItemsSelected());
}

TEST_F(ReportFilterSourcesTest, GroupingOffersUsersOnlyOnASharedProfile) {
    // Writes the stored number of each kind in row order, so "0123" means four rows with the user
    // grouping last.
    auto kinds = [](const GroupingDataSource& source) {
        std::string text;
        for (const auto& [kind, name] : source.items()) {
            text += std::to_string(storedValue(kind));
        }
        return text;
    };
    // Sharing and the stored grouping are both set before the source is made, so it meets a user
    // grouping it can't offer.
    environment->shared = false;
    settings->setReportsGroup(ReportGrouping::User);
    auto alone = GroupingDataSource::initWithReportType(ReportType::IncomeExpense);
    EXPECT_EQ(kinds(*alone), "012");
    // A stored user grouping reads as the category grouping while nobody shares the profile.
    EXPECT_EQ(alone->selectedGroupType(), ReportGrouping::Category);
    EXPECT_FALSE(alone->isFilterSetted());
    EXPECT_EQ(alone->detailTitle(), localizedText("CategoryTypeName"));

    environment->shared = true;
    auto shared = GroupingDataSource::initWithReportType(ReportType::IncomeExpense);
    EXPECT_EQ(kinds(*shared), "0123");
    EXPECT_EQ(shared->titleForItemAtIndex(3), localizedText("TransactionOwnerUserTitle"));
    shared->selectItemAtIndex(3);
    EXPECT_EQ(settings->reportsGroup(), ReportGrouping::User);
    EXPECT_TRUE(shared->isFilterSetted());
    EXPECT_EQ(shared->selectedItemIndex(), 3);
    EXPECT_TRUE(shared->isItemAtIndexSelected(3));
    EXPECT_EQ(shared->numberOfSelectedItems(), 1);
    EXPECT_FALSE(shared->isAllItemsSelected());
    // Grouping always has one kind chosen, so select-all has nothing to widen and must leave the
    // user grouping in place.
    shared->selectAllItems();
    EXPECT_EQ(settings->reportsGroup(), ReportGrouping::User);

    // Outside the rows: the category kind.
    for (int64_t index : {int64_t{-1}, int64_t{4}}) {
        auto item = std::dynamic_pointer_cast<fnd::Number>(shared->itemAtIndex(index));
        ASSERT_TRUE(item) << index;
        EXPECT_EQ(item->doubleValue(), 0) << index;
    }
    // A tap replaces the chosen kind, so the detail names the payee grouping and never the title
    // for several.
    shared->selectItemAtIndex(1);
    EXPECT_EQ(shared->detailTitle(), localizedText("PayeeTitle"));
    shared->reset();
    EXPECT_EQ(settings->reportsGroup(), ReportGrouping::Category);
    // The category grouping is the default, so having it chosen doesn't count as a filter.
    EXPECT_FALSE(shared->isFilterSetted());
    EXPECT_EQ(shared->selectedItemIndex(), 0);
}

TEST_F(ReportFilterSourcesTest, TheFactoryMakesTheReportSourcesByField) {
    auto sources = FilterItemsFactory::filterDataSourcesForReportType(ReportType::IncomeExpense);
    // The class names are joined and searched as text, so neither the order of the sources nor
    // additional ones make the test fail.
    std::string classes;
    for (const auto& source : sources) {
        classes += source->className() + " ";
    }
    EXPECT_NE(classes.find("CategoryFlatFilterDataSource"), std::string::npos) << classes;
    EXPECT_NE(classes.find("TransactionTypeFilterDataSource"), std::string::npos) << classes;
    EXPECT_NE(classes.find("GroupingDataSource"), std::string::npos) << classes;
    // The lookup goes by the class of the items listed, "TransactionType", and not by the name of
    // the source, and the report type asked for must reach the source it returns.
    auto byClass = FilterDataSource::filterDataSourceForItemClass("TransactionType", ReportType::PlannedTransactions);
    ASSERT_TRUE(byClass);
    EXPECT_EQ(byClass->className(), "TransactionTypeFilterDataSource");
    EXPECT_EQ(byClass->reportType(), ReportType::PlannedTransactions);
}

}  // namespace
}  // namespace orv::testing
