/*
 * Checks the quick-add strip by putting a real one in a window, feeding it made-up categories and
 * reading back its grid, cells and constraints. The fixture builds the strip and `categories`
 * makes the data; a test sets the options, hands over the list, forces layout and then looks at
 * the result. That order matters, since the plus option is merely stored until a reload and the
 * theme is taken when the list is set. Tables of cases cover the count of shown categories and the
 * refreshes that must or must not rebuild the cells.
 */
#include "extensions/today/views/CategoryView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "extensions/today/logic/TodayItems.h"
#include "extensions/today/views/BudgetArcView.h"
#include "extensions/today/views/CategoryCollectionViewCell.h"
#include "extensions/today/views/WidgetColors.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/graphics/Image.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv::today {
namespace {

// Category i gets the key "ci" and has spent i × 10 of a plan of 100, so its ring stands at i /
// 10: category 0 is empty and category 3 is at 0.3. The objects are new on every call, which the
// refresh test relies on.
std::vector<std::shared_ptr<TodayCategory>> categories(size_t count) {
    std::vector<std::shared_ptr<TodayCategory>> made;
    for (size_t i = 0; i < count; ++i) {
        made.push_back(TodayCategory::categoryWithPrimaryKey(
            "c" + std::to_string(i), "Category " + std::to_string(i), "101", std::nullopt, 100,
            double(i) * 10));
    }
    return made;
}

class CategoryViewTest : public testing::TodayViewsTest {
protected:
    // The strip is made in code, so awakeFromNib is called by hand to load the layout; before that
    // there is no grid to inspect. The window is always 400 high, whatever the strip's height.
    std::shared_ptr<CategoryView> makeStrip(double width, double height) {
        window = ui::create<ui::Window>(fnd::Rect(0, 0, width, 400));
        window->makeKeyAndVisible();
        auto strip = ui::create<CategoryView>(fnd::Rect(0, 0, width, height));
        strip->awakeFromNib();
        window->addSubview(strip);
        return strip;
    }
    // Held by the fixture so that the strip stays in a live window for the rest of the test. A
    // further makeStrip in a loop replaces it.
    std::shared_ptr<ui::Window> window;
};

TEST_F(CategoryViewTest, LoadsItsGridWithEightyByNinetyItemsAndNoSpacing) {
    auto strip = makeStrip(320, 200);
    ASSERT_TRUE(strip->collectionView());
    ASSERT_TRUE(strip->customView());
    EXPECT_EQ(strip->customView()->autoresizingMask(), ui::AutoresizingMask(63));
    // The item size and spacing belong to the flow layout, so the cast has to succeed before they
    // can be read.
    auto layout = std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(
        strip->collectionView()->collectionViewLayout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->itemSize(), fnd::Size(80, 90));
    EXPECT_EQ(layout->minimumInteritemSpacing(), 0);
}

// The compact strip shows 2 categories below 320 points and 3 from there, one more without
// the plus cell; the expanded strip shows all of them.
TEST_F(CategoryViewTest, ShownCategoriesFollowWidthModeAndPlusCell) {
    // `shown` counts categories and `items` counts grid cells, so items is shown plus one when
    // `plus` is set. At 319 points compact with plus, 2 of 6 are shown and the grid has 3 items;
    // at 320 it is 3 and 4. With 2 loaded the limit of 4 is not reached, and with none loaded just
    // the plus cell is left.
    struct Case {
        double width;
        bool compact;
        bool plus;
        size_t loaded;
        int64_t shown;
        int64_t items;
    };
    const Case cases[] = {
        {300, true, true, 6, 2, 3},   {300, true, false, 6, 3, 3},  {319, true, true, 6, 2, 3},
        {320, true, true, 6, 3, 4},   {375, true, false, 6, 4, 4},  {375, true, false, 2, 2, 2},
        {375, false, true, 6, 6, 7},  {375, false, false, 6, 6, 6}, {300, true, true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.compact ? " compact" : " expanded") +
                     (c.plus ? " plus " : " ") + std::to_string(c.loaded));
        auto strip = makeStrip(c.width, 100);
        // The plus option comes first because its setter does not reload; the two setters after it
        // do, and pick it up.
        strip->setNeedShowPlus(c.plus);
        strip->setIsCompactMode(c.compact);
        strip->setCategoryArray(categories(c.loaded));
        EXPECT_EQ(int64_t(strip->shownArray().size()), c.shown);
        EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), c.items);
    }
}

TEST_F(CategoryViewTest, HeightAndTopSpaceFollowTheMode) {
    auto strip = makeStrip(320, 100);
    strip->setIsCompactMode(true);
    EXPECT_EQ(strip->height(), 100);
    // The constants are read after a layout pass, here and again once the mode and the frame have
    // changed.
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->categoryTopConstraint()->constant(), 10);
    EXPECT_EQ(strip->categoryLeftConstraint()->constant(), 8);
    EXPECT_EQ(strip->categoryRightConstraint()->constant(), 8);
    strip->setIsCompactMode(false);
    // The frame is 220 high while the expected height() is 200: the height follows the mode and
    // not the frame.
    strip->setFrame(fnd::Rect(0, 0, 320, 220));
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->height(), 200);
    EXPECT_EQ(strip->categoryTopConstraint()->constant(), 20);
}

TEST_F(CategoryViewTest, CellsShowNameRingAndTheOverspentColour) {
    // Set before the list is handed over, as setCategoryArray is what brings the suite's theme
    // into the strip.
    setSuiteTheme(3);
    auto strip = makeStrip(375, 200);
    auto list = categories(2);
    list[1]->factSum = 120;  // 1.2 of the plan
    strip->setNeedShowPlus(true);
    strip->setCategoryArray(list);
    strip->layoutIfNeeded();
    EXPECT_EQ(strip->theme(), 3);
    auto grid = strip->collectionView();
    // The grid is laid out too, so that its cells exist when they are asked for. With two
    // categories the plus cell is item 2.
    grid->layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<CategoryCollectionViewCell>(
        grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    auto over = std::dynamic_pointer_cast<CategoryCollectionViewCell>(
        grid->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 0)));
    auto plus = std::dynamic_pointer_cast<CategoryCollectionViewCell>(
        grid->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0)));
    // A missing item or a cell of another class leaves a null pointer here, so the test stops
    // before using it.
    ASSERT_TRUE(first && over && plus);
    EXPECT_EQ(first->label()->text(), "Category 0");
    EXPECT_EQ(first->label()->textColor(), WidgetColors::tintColor(3));
    EXPECT_EQ(first->iconImageView()->tintColor(), WidgetColors::tintColor(3));
    EXPECT_TRUE(first->imageBackgroundView()->isNegativeColor());
    EXPECT_TRUE(first->imageBackgroundView()->fillBorder());
    // 120 of 100 is passed on as 1.2 and is not capped at a full ring; the icon then takes the
    // negative colour in place of the tint.
    EXPECT_DOUBLE_EQ(over->imageBackgroundView()->procent(), 1.2);
    EXPECT_EQ(over->iconImageView()->tintColor(), WidgetColors::negativeValueColor());
    EXPECT_EQ(plus->label()->text(), "More");
    EXPECT_EQ(plus->accessibilityIdentifier(), "today.category.plus");
    EXPECT_FALSE(plus->imageBackgroundView()->fillBorder());
    EXPECT_FALSE(plus->imageBackgroundView()->fillBackground());
}

// A refresh hands the strip new category objects that mostly show what it shows: the grid then
// keeps its cells as they are. A change in a name, a picture, the spending, the theme or the
// mode reloads it and shows the change.
TEST_F(CategoryViewTest, TheSameCategoriesAgainKeepTheGridsCells) {
    // `change` alters the new list or the strip just before that list is set, `check` looks at the
    // first cell afterwards, and `items` is the number of cells expected by then.
    struct Case {
        const char* name;
        std::function<void(CategoryView&, std::vector<std::shared_ptr<TodayCategory>>&)> change;
        std::function<void(CategoryCollectionViewCell&)> check;
        int64_t items;
    };
    const Case cases[] = {
        {"name",
         [](CategoryView&, std::vector<std::shared_ptr<TodayCategory>>& list) {
             list[0]->name = "Food";
         },
         [](CategoryCollectionViewCell& cell) { EXPECT_EQ(cell.label()->text(), "Food"); }, 6},
        {"spending",
         [](CategoryView&, std::vector<std::shared_ptr<TodayCategory>>& list) {
             list[0]->factSum = 50;
         },
         [](CategoryCollectionViewCell& cell) {
             EXPECT_DOUBLE_EQ(cell.imageBackgroundView()->procent(), 0.5);
         },
         6},
        {"picture",
         [](CategoryView&, std::vector<std::shared_ptr<TodayCategory>>& list) {
             list[0]->image = nullptr;
         },
         [](CategoryCollectionViewCell& cell) { EXPECT_FALSE(cell.iconImageView()->image()); },
         6},
        {"theme",
         [this](CategoryView&, std::vector<std::shared_ptr<TodayCategory>>&) { setSuiteTheme(6); },
         [](CategoryCollectionViewCell& cell) {
             EXPECT_EQ(cell.label()->textColor(), WidgetColors::tintColor(6));
         },
         6},
        {"mode",
         [](CategoryView& strip, std::vector<std::shared_ptr<TodayCategory>>&) {
             // This setter reloads at once with the old list. At 375 points compact the strip
             // shows 3 categories and the plus cell, hence 4 items.
             strip.setIsCompactMode(true);
         },
         [](CategoryCollectionViewCell& cell) { EXPECT_EQ(cell.label()->text(), "Category 0"); },
         4},
        {"plus cell",
         [](CategoryView& strip, std::vector<std::shared_ptr<TodayCategory>>&) {
             // Nothing reloads here; the setCategoryArray that follows must notice the changed
             // option by itself. Five categories without the plus cell make 5 items.
             strip.setNeedShowPlus(false);
         },
         [](CategoryCollectionViewCell& cell) { EXPECT_EQ(cell.label()->text(), "Category 0"); },
         5},
    };
    // Lays out the strip before its grid, then fetches item 0. Comparing the returned pointers
    // tells whether the cell was kept.
    const auto firstCell = [](CategoryView& strip) {
        strip.layoutIfNeeded();
        auto grid = strip.collectionView();
        grid->layoutIfNeeded();
        return std::dynamic_pointer_cast<CategoryCollectionViewCell>(
            grid->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    };
    // Each load makes its pictures anew over the same pixels, as the named pictures are.
    const auto picture = cg::Image::imageWithPixels(1, 1, {cg::Pixel{0, 0, 0, 255}});
    // Returns a new image object on each call, while the pixels stay those of `picture`. The strip
    // compares the pixel pointer, rendering mode, scale and orientation, so two such images count
    // as the same.
    const auto tinted = [&picture] {
        return picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSuiteTheme(3);
        auto strip = makeStrip(375, 200);
        strip->setNeedShowPlus(true);
        auto list = categories(5);
        for (const auto& category : list) {
            category->image = tinted();
        }
        strip->setCategoryArray(list);
        const auto shown = firstCell(*strip);
        ASSERT_TRUE(shown);
        ASSERT_EQ(strip->collectionView()->numberOfItemsInSection(0), 6);

        // New objects with equal content, which must not be mistaken for a change.
        auto again = categories(5);
        for (const auto& category : again) {
            category->image = tinted();
        }
        strip->setCategoryArray(again);
        // Has to be checked before firstCell runs, because that lays the grid out and would hide a
        // reload.
        EXPECT_FALSE(strip->collectionView()->needsLayout());
        EXPECT_EQ(firstCell(*strip), shown);
        // The strip still takes over the new objects although the cells stay, so later reads and
        // taps work with the current list.
        EXPECT_EQ(strip->categoryArray(), again);

        auto changed = categories(5);
        for (const auto& category : changed) {
            category->image = tinted();
        }
        // The change is applied before the list is set, so cases that touch only the list, the
        // strip or the theme all go through the same refresh.
        c.change(*strip, changed);
        strip->setCategoryArray(changed);
        auto cell = firstCell(*strip);
        ASSERT_TRUE(cell);
        c.check(*cell);
        EXPECT_EQ(strip->collectionView()->numberOfItemsInSection(0), c.items);
    }
}

TEST_F(CategoryViewTest, TapsReachTheSelectAndAddHandlers) {
    auto strip = makeStrip(375, 200);
    auto list = categories(5);
    // Primary keys are recorded rather than names, to show which category object reached the
    // handler.
    std::vector<std::string> chosen;
    int adds = 0;
    strip->setSelectHandler([&chosen](const std::shared_ptr<TodayCategory>& category) {
        chosen.push_back(category->primaryKey);
    });
    strip->setAddHandler([&adds] { ++adds; });
    strip->setNeedShowPlus(true);
    strip->setCategoryArray(list);
    // The cells must be laid out and queued work finished before a tap can find them by
    // identifier.
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    // The identifier ends in the item's index, so item 1 is expected to hand over the category
    // with key "c1". The tap on the plus cell must add nothing to `chosen`.
    ASSERT_TRUE(ui::testing::tap("today.category.1"));
    ASSERT_TRUE(ui::testing::tap("today.category.plus"));
    EXPECT_EQ(chosen, std::vector<std::string>{"c1"});
    EXPECT_EQ(adds, 1);
}

}  // namespace
}  // namespace orv::today
