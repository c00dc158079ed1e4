/*
 * Checks what the goal's category source starts with, what each save hands over, and that the
 * report's category setting stays untouched. The fixture's source() builds one from category keys
 * and logs every handed list as keys in handed, so the tests compare plain strings and can count
 * the saves.
 */
#include "app/features/goals/OVGoalCategoryFilterDataSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/model/Categories.h"
#include "app/features/goals/testing/GoalScreensTestFixture.h"

namespace orv {
namespace {

class GoalCategorySourceTest : public testing::GoalScreensTest {
protected:
    using List = CategoryFlatFilterDataSource::CategoryList;

    std::shared_ptr<OVGoalCategoryFilterDataSource> source(const std::vector<std::string>& keys,
                                                           int64_t flow = 2) {
        List chosen;
        for (const auto& key : keys) {
            chosen.push_back(category(key));
        }
        auto made = OVGoalCategoryFilterDataSource::initWithSelectedCategories(chosen, flow);
        // Set once the source is made, so handed holds only what comes after the initial
        // selection.
        made->setSelectCategoriesHandler([this](const List& list) {
            std::vector<std::string> keys;
            for (const auto& c : list) {
                keys.push_back(c->primaryKey());
            }
            handed.push_back(keys);
        });
        return made;
    }
    std::vector<std::string> itemKeys(const OVGoalCategoryFilterDataSource& s) {
        std::vector<std::string> keys;
        for (const auto& c : s.items()) {
            keys.push_back(c->primaryKey());
        }
        return keys;
    }
    // The report's own category filter, which the goal's picker must leave alone.
    bool reportFilterTouched() {
        // An unset filter and an empty one both count as untouched.
        auto stored = settings()->reportsCategory();
        return stored && !stored->empty();
    }

    std::vector<std::vector<std::string>> handed;
};

TEST_F(GoalCategorySourceTest, NoCategoriesMeansAllAndSavingAllHandsNone) {
    auto all = source({});
    EXPECT_FALSE(all->showTypeSelector());
    EXPECT_TRUE(all->isAllItemsSelected());
    EXPECT_EQ(itemKeys(*all),
              (std::vector<std::string>{"food", "coffee", "interest", "rent", "vehicle"}));
    all->save();
    // One save that handed an empty list, which is not the same as no save. Empty stands for
    // everything, the form source({}) began with.
    EXPECT_EQ(handed, (std::vector<std::vector<std::string>>{{}}));
    EXPECT_TRUE(all->selectedCategories().empty());
    EXPECT_FALSE(reportFilterTouched());

    // The other flow lists its own categories and none of the five above.
    auto income = source({}, 1);
    EXPECT_EQ(itemKeys(*income), (std::vector<std::string>{"credit", "gifts", "salary"}));
}

TEST_F(GoalCategorySourceTest, ChosenCategoriesStartSelectedAndEverySaveHandsTheChoice) {
    // Given in the reverse of the list's order, where interest comes before rent, so the checks
    // below show that the handed choice keeps the order it was given and adds a later pick at the
    // end.
    auto two = source({"rent", "interest"});
    EXPECT_FALSE(two->isAllItemsSelected());
    EXPECT_TRUE(two->isItemSelected(category("rent")));
    EXPECT_TRUE(two->isItemSelected(category("interest")));
    EXPECT_FALSE(two->isItemSelected(category("vehicle")));
    EXPECT_EQ(two->numberOfSelectedItems(), 2);
    two->save();
    // Selecting an item saves by itself, so with the explicit save before it two lists have been
    // handed over.
    two->selectItem(category("vehicle"));
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0], (std::vector<std::string>{"rent", "interest"}));
    EXPECT_EQ(handed[1], (std::vector<std::string>{"rent", "interest", "vehicle"}));
    EXPECT_EQ(two->selectedCategories().size(), 3u);
    EXPECT_FALSE(reportFilterTouched());

    // A reset selects everything again and keeps the last saved choice until the next save.
    two->reset();
    EXPECT_TRUE(two->isAllItemsSelected());
    EXPECT_EQ(two->selectedCategories().size(), 3u);
    EXPECT_EQ(handed.size(), 2u);
    // Only this save carries the reset to the goal, again as an empty list for everything.
    two->save();
    EXPECT_EQ(handed.back(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orv
