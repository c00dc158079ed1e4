/*
 * Checks the layout inside a real collection view in a window. PanelGrid wires up the window,
 * layout, data source and collection, then forces a layout pass, so a test can read the decoration
 * frames straight away. One test compares frames with values worked out by hand, the other follows
 * the expanded section from layout attributes through to the view on screen.
 */
#include "app/features/budget/grid/BudgetLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/features/budget/grid/BudgetDecorationCollectionView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Serves as data source and delegate at once. The layout finds the header and inset answers by
// casting the collection's delegate to the flow layout interface, so that base is needed here.
class Panels : public ui::CollectionViewDataSource,
               public ui::CollectionViewDelegate,
               public ui::CollectionViewDelegateFlowLayout {
public:
    // Number of items in each section; its length is the number of sections.
    std::vector<int64_t> counts;
    int64_t numberOfSectionsInCollectionView(ui::CollectionView&) override {
        return static_cast<int64_t>(counts.size());
    }
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView&, int64_t section) override {
        return counts[static_cast<size_t>(section)];
    }
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& path) override {
        return collection.dequeueReusableCellWithReuseIdentifier("Cell", path);
    }
    std::optional<fnd::Size> collectionViewReferenceSizeForHeaderInSection(ui::CollectionView&,
                                                                           int64_t) override {
        return fnd::Size(320, 30);
    }
    std::optional<cg::EdgeInsets> collectionViewInsetForSectionAtIndex(ui::CollectionView&,
                                                                       int64_t) override {
        // Top and bottom differ from each other and from the layout's own insets of 0, so the
        // expected frames show that the delegate's values are used.
        return cg::EdgeInsets{8, 5, 12, 5};
    }
};

// Holds the whole setup for one case. The collection gets its delegate and data source as weak
// pointers, so the panels member is what keeps them alive.
struct PanelGrid {
    std::shared_ptr<ui::Window> window = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 1200));
    std::shared_ptr<BudgetLayout> layout = ui::create<BudgetLayout>();
    std::shared_ptr<Panels> panels = std::make_shared<Panels>();
    std::shared_ptr<ui::CollectionView> collection;

    PanelGrid(std::vector<int64_t> counts, double itemWidth) {
        window->makeKeyAndVisible();
        layout->setItemSize({itemWidth, 110});
        layout->setMinimumLineSpacing(10);
        layout->setSectionInset({0, 5, 0, 5});
        collection = ui::create<ui::CollectionView>(fnd::Rect(0, 0, 320, 1200), layout);
        collection->registerCellClass<ui::CollectionViewCell>("Cell");
        // Filled in before the data source is attached, so the first query already sees the
        // sections.
        panels->counts = std::move(counts);
        collection->setDelegate(std::weak_ptr<ui::CollectionViewDelegate>(panels));
        collection->setDataSource(std::weak_ptr<ui::CollectionViewDataSource>(panels));
        window->addSubview(collection);
        // Runs prepareLayout(); before this the decoration map is empty.
        window->layoutIfNeeded();
    }
};

using BudgetLayoutTest = testing::UIKitTest;

// In the first case 320 / 90 gives three a row. Section 0 is empty: its top is 30 + 8 = 38 and it
// ends at 50. Section 1 starts at 50 + 38 = 88 and ends at 210, section 2 at 248 with two rows and
// ends at 490, and section 3 at 528 with height 3 * 110 + 2 * 10 = 350.
TEST_F(BudgetLayoutTest, DecorationFramesFollowHeadersInsetsAndRows) {
    struct Case {
        const char* name;
        std::vector<int64_t> counts;
        double itemWidth;
        std::vector<fnd::Rect> frames;
    };
    const Case cases[] = {
        // Three a row; header 30, insets 8 above and 12 below, rows 10 apart.
        {"empty, one row, two rows, three rows",
         {0, 3, 4, 7},
         90,
         {{5, 38, 320, 0}, {5, 88, 320, 110}, {5, 248, 320, 230}, {5, 528, 320, 350}}},
        // Wider than the grid: still one a row.
        {"items wider than the grid", {2}, 400, {{5, 38, 320, 230}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PanelGrid grid(c.counts, c.itemWidth);
        const auto& rects = grid.layout->decorationRects();
        // Stops here on a mismatch, since the loop below looks up a key for each expected frame.
        ASSERT_EQ(rects.size(), c.frames.size());
        for (size_t section = 0; section < c.frames.size(); ++section) {
            EXPECT_EQ(rects.at(BudgetLayout::sectionKey(static_cast<int64_t>(section))),
                      c.frames[section])
                << section;
        }
    }
}

TEST_F(BudgetLayoutTest, OnlyTheExpandedSectionGetsThePanelAndPanelsLieBelowTiles) {
    PanelGrid grid({3, 4}, 90);
    EXPECT_EQ(grid.layout->expandedSectionIndex(), -1);
    // Collects decoration kinds and checks every element's zIndex on the way. The layout appends
    // decorations from a map ordered by index path, so the kinds come out in section order.
    auto kinds = [&grid] {
        std::vector<std::string> found;
        for (const auto& element : grid.layout->layoutAttributesForElementsInRect({0, 0, 320, 1200})) {
            if (element.category == ui::CollectionElementCategory::DecorationView) {
                found.push_back(element.representedElementKind);
                EXPECT_DOUBLE_EQ(element.alpha, 0.5);
                EXPECT_EQ(element.zIndex, 0);
            } else {
                EXPECT_EQ(element.zIndex, 1);
            }
        }
        return found;
    };
    EXPECT_EQ(kinds(), (std::vector<std::string>{"DecorationClear", "DecorationClear"}));
    grid.layout->setExpandedSectionIndex(1);
    // No layout pass is needed in between, because the kind is chosen when the attributes are
    // asked for.
    EXPECT_EQ(kinds(), (std::vector<std::string>{"DecorationClear", "DecorationBudget"}));
    // Asked one by one, a decoration keeps full alpha.
    auto single = grid.layout->layoutAttributesForDecorationViewOfKind("DecorationClear",
                                                                       BudgetLayout::sectionKey(1));
    ASSERT_TRUE(single);
    // The query asked for the clear kind, yet the answer follows the section, which is now the
    // expanded one.
    EXPECT_EQ(single->representedElementKind, "DecorationBudget");
    EXPECT_DOUBLE_EQ(single->alpha, 1);
    EXPECT_EQ(single->frame, grid.layout->decorationRects().at(BudgetLayout::sectionKey(1)));
    EXPECT_EQ(grid.layout->layoutAttributesForItemAtIndexPath({0, 0})->zIndex, 1);

    // The grid shows the panel as a view behind its tiles.
    grid.window->layoutIfNeeded();
    std::shared_ptr<ui::CollectionReusableView> panel;
    for (const auto& view : grid.collection->visibleDecorationViews()) {
        if (view->elementKind() == "DecorationBudget") {
            panel = view;
        }
    }
    ASSERT_TRUE(panel);
    // Confirms that the kind is tied to the panel class registered in the layout's didInit(), not
    // to a plain reusable view.
    EXPECT_TRUE(std::dynamic_pointer_cast<BudgetDecorationCollectionView>(panel));
    EXPECT_EQ(panel->backgroundColor(), UIColorOrvane::budgetFillColor());
    EXPECT_EQ(panel->frame(), grid.layout->decorationRects().at(BudgetLayout::sectionKey(1)));
    const auto& subviews = grid.collection->subviews();
    const auto panelAt = std::find(subviews.begin(), subviews.end(), panel);
    const auto cellAt =
        std::find(subviews.begin(), subviews.end(), grid.collection->cellForItemAtIndexPath({1, 0}));
    // Later subviews are drawn over earlier ones, so the panel has to come before the tile.
    EXPECT_LT(panelAt, cellAt);
}

}  // namespace
}  // namespace orv
