/*
 * Checks the table view classes and the collection view helpers against real views laid out at
 * fixed sizes. The collection tests build their views through the fixture's grid(), fed by a tile
 * source that counts the cells it hands out. The table tests create their views directly or load
 * them from layouts registered for the moment. Expected sizes follow from the tile and row
 * dimensions chosen here, so changing those means reworking the numbers in the assertions.
 */
#include <gtest/gtest.h>

#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/OVAutosizedTableView.h"
#include "app/kit/uikit/cells/TableView.h"
#include "app/kit/uikit/cells/UICollectionViewExtensions.h"
#include "app/kit/uikit/cells/UICollectionViewLayoutEditingProtocol.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/Switch.h"

namespace orv {
namespace {

// A draggable-grid stand-in: a flow layout that can edit.
class EditingGridLayout : public ui::CollectionViewFlowLayout,
                          public UICollectionViewLayoutEditingProtocol {
public:
    bool isEditing() const override { return editing_; }
    void setEditing(bool editing) override { editing_ = editing; }

private:
    bool editing_ = false;
};

// Coloured tiles, counting how often they are asked for.
class GridTiles : public ui::CollectionViewDataSource {
public:
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView&, int64_t) override {
        return 20;
    }
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& path) override {
        // Counted so that a test can tell a reload from a call that changed nothing.
        ++cellsMade;
        auto cell = collection.dequeueReusableCellWithReuseIdentifier("tile", path);
        // The red part repeats every ten tiles: item 13 gets 0.3, the same as item 3.
        cell->setBackgroundColor(cg::Color(0.1 * double(path.item() % 10), 0.4, 0.6, 1));
        return cell;
    }
    int cellsMade = 0;
};

class TableViewsTest : public testing::UIKitTest {
protected:
    // Three tiles of 100 fill the width of 300, so the 20 tiles take seven rows and 700 of height,
    // of which 250 is visible. Spacing is zeroed and inset adjustment turned off to keep those
    // numbers exact. The layout pass at the end means callers get a view whose content size is
    // already known.
    std::shared_ptr<ui::CollectionView> grid(std::shared_ptr<ui::CollectionViewFlowLayout> layout) {
        layout->setItemSize({100, 100});
        layout->setMinimumLineSpacing(0);
        layout->setMinimumInteritemSpacing(0);
        auto collection = ui::create<ui::CollectionView>(fnd::Rect(0, 0, 300, 250), layout);
        collection->setContentInsetAdjustmentBehavior(
            ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        collection->registerCellClass<ui::CollectionViewCell>("tile");
        collection->setDataSource(tiles_);
        collection->layoutIfNeeded();
        return collection;
    }
    // Held by the fixture and shared by every grid a test makes, so the count runs on across them.
    std::shared_ptr<GridTiles> tiles_ = std::make_shared<GridTiles>();
};

TEST_F(TableViewsTest, CustomTableIsClearWithoutSeparatorsHoweverMade) {
    auto made = ui::create<CustomTableView>();
    ui::Layouts::add("CustomTableViewTestLayout", [](ui::LayoutContext& context) {
        auto table = context.make<CustomTableView>();
        // White is set on purpose: the loaded table passes only if CustomTableView replaces a
        // colour that the layout gave it.
        table->setBackgroundColor(cg::Color::white());
        return ui::Layouts::TopLevelObjects{table};
    });
    auto loaded = ui::Layouts::firstOfClass<CustomTableView>("CustomTableViewTestLayout");
    // Layouts are registered by name through static calls, so the entry is taken out as soon as it
    // has been used, before it can reach another test.
    ui::Layouts::remove("CustomTableViewTestLayout");
    for (const auto& table : {made, loaded}) {
        EXPECT_EQ(table->backgroundColor(), cg::Color::clear());
        EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
    }
}

TEST_F(TableViewsTest, ButtonsInTheTableGiveWayToScrolling) {
    ui::Layouts::add("TableViewTestLayout", [](ui::LayoutContext& context) {
        return ui::Layouts::TopLevelObjects{context.make<TableView>()};
    });
    // Loaded from a layout, not created directly, because TableView drops its separators in
    // awakeFromNib().
    auto table = ui::Layouts::firstOfClass<TableView>("TableViewTestLayout");
    ui::Layouts::remove("TableViewTestLayout");
    EXPECT_EQ(table->separatorStyle(), ui::TableViewCellSeparatorStyle::None);
    auto button = ui::create<ui::Button>();
    auto control = ui::create<ui::Switch>();
    auto view = ui::create<ui::View>();
    EXPECT_TRUE(table->touchesShouldCancelInContentView(*button));
    // A switch is a control but not a button, so it gets the base table's refusal; the plain view
    // gets the base table's consent.
    EXPECT_FALSE(table->touchesShouldCancelInContentView(*control));
    EXPECT_TRUE(table->touchesShouldCancelInContentView(*view));
    // The base table refuses even for a button, which shows that the consent above comes from the
    // override.
    auto plain = ui::create<ui::TableView>();
    EXPECT_FALSE(plain->touchesShouldCancelInContentView(*button));
}

// Rows of the given heights.
class SizedRows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    int64_t tableViewNumberOfRowsInSection(ui::TableView&, int64_t) override {
        return int64_t(heights.size());
    }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override {
        return table.dequeueReusableCellWithIdentifier("row", path);
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView&,
                                                           const ui::IndexPath& path) override {
        // The row count comes from the same vector, so a valid row is always a valid index.
        // Heights must be set before the table first asks.
        return heights[size_t(path.row)];
    }
    std::vector<double> heights;
};

TEST_F(TableViewsTest, AutosizedTableScrollsOnlyWhenItsHeightDiffers) {
    EXPECT_TRUE(OVAutosizedTableView::requiresConstraintBasedLayout());
    struct Case {
        std::vector<double> heights;
        bool scrolls;
    };
    // The table is 200 high. Four rows of 50 fit exactly, and 200.005 still counts as equal, so a
    // small tolerance is expected. At 201 the table scrolls, and so it does at 150: content
    // shorter than the table also counts as different.
    const std::vector<Case> cases = {
        {{50, 50, 50, 50}, false},
        {{50, 50, 50, 50.005}, false},
        {{50, 50, 50, 51}, true},
        {{50, 100}, true},
    };
    for (const auto& c : cases) {
        auto rows = std::make_shared<SizedRows>();
        rows->heights = c.heights;
        auto table = ui::create<OVAutosizedTableView>(fnd::Rect(0, 0, 320, 200));
        table->setContentInsetAdjustmentBehavior(
            ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        table->registerCellClass<ui::TableViewCell>("row");
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->layoutIfNeeded();
        const double content = table->contentSize().height;
        // Names the content height in a failure message, since all the cases share the same
        // assertions.
        SCOPED_TRACE(content);
        EXPECT_DOUBLE_EQ(table->intrinsicContentSize().height, content);
        EXPECT_DOUBLE_EQ(table->intrinsicContentSize().width, ui::View::kNoIntrinsicMetric);
        // A second pass is forced so that the scrolling flags are checked after a layout that
        // began with the content height already measured.
        table->setNeedsLayout();
        table->layoutIfNeeded();
        EXPECT_EQ(table->bounces(), c.scrolls);
        EXPECT_EQ(table->showsVerticalScrollIndicator(), c.scrolls);
    }
}

TEST_F(TableViewsTest, SnapshotOfACollectionShowsAllContentAndLeavesItWhereItWas) {
    auto collection = grid(ui::create<ui::CollectionViewFlowLayout>());
    ASSERT_DOUBLE_EQ(collection->contentSize().height, 700);
    // An offset of 120 lies within the 450 that content of 700 can scroll in a view of 250. Being
    // other than zero, it reveals a snapshot that fails to restore the position.
    collection->setContentOffset({0, 120});
    auto image = UICollectionViewExtensions::makeImage(*collection, true);
    ASSERT_NE(image, nullptr);
    // The image has the full content height, not the visible 250, while the view's own offset and
    // frame must come out unchanged.
    EXPECT_EQ(image->size(), (fnd::Size{300, 700}));
    EXPECT_EQ(collection->contentOffset(), (fnd::Point{0, 120}));
    EXPECT_EQ(collection->frame(), (fnd::Rect{0, 0, 300, 250}));
}

TEST_F(TableViewsTest, DeselectionAndUnanimatedReloadCoverEveryItem) {
    auto collection = grid(ui::create<ui::CollectionViewFlowLayout>());
    UICollectionViewExtensions::deselectAll(*collection, true);  // nothing selected
    // With single selection the second tile would replace the first; two selected tiles show that
    // more than one gets cleared.
    collection->setAllowsMultipleSelection(true);
    collection->selectItemAtIndexPath(ui::IndexPath::forItem(1, 0), false,
                                      ui::CollectionViewScrollPosition::None);
    collection->selectItemAtIndexPath(ui::IndexPath::forItem(4, 0), false,
                                      ui::CollectionViewScrollPosition::None);
    UICollectionViewExtensions::deselectAll(*collection, false);
    EXPECT_TRUE(collection->indexPathsForSelectedItems().empty());

    UICollectionViewExtensions::reloadDataWithOutAnimation(*collection);
    UICollectionViewExtensions::reloadCellsAndSectionsTransparent(*collection);
    // After both reloads the section must still report the data source's 20 items.
    EXPECT_EQ(collection->numberOfItemsInSection(0), 20);
}

TEST_F(TableViewsTest, EditingGoesOnlyToALayoutThatCanEdit) {
    auto plain = grid(ui::create<ui::CollectionViewFlowLayout>());
    // A plain flow layout does not implement the editing protocol, so the request has no effect
    // and the state reads as not editing.
    UICollectionViewExtensions::setEditing(*plain, true);
    EXPECT_FALSE(UICollectionViewExtensions::isEditing(*plain));

    auto layout = ui::create<EditingGridLayout>();
    auto editable = grid(layout);
    // Read after grid() has laid out the new view, so tiles made for that first display are not
    // taken for a reload.
    int before = tiles_->cellsMade;
    UICollectionViewExtensions::setEditing(*editable, true);
    EXPECT_TRUE(UICollectionViewExtensions::isEditing(*editable));
    EXPECT_TRUE(layout->isEditing());
    // Reloaded cells are requested during layout, so the pass is forced before the count is
    // compared.
    editable->layoutIfNeeded();
    EXPECT_GT(tiles_->cellsMade, before);  // reloaded
    UICollectionViewExtensions::setEditing(*editable, false);
    EXPECT_FALSE(UICollectionViewExtensions::isEditing(*editable));
}

}  // namespace
}  // namespace orv
