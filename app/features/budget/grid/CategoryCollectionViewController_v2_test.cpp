/*
 * Drives the category grid inside a hosted window and checks taps, drags, edit mode, background
 * reloads, and what navigation transitions ask of it. A typical test shows the host, acts through
 * touches or direct calls, then settles so that queued loads and main-queue work finish before the
 * result is read. Some checks deliberately come before settling, because they pin down what must
 * already be true when a call returns. Two fake screens, put into the controller registry, record
 * what the grid hands them. The registry outlives a single test, so the test that changes it also
 * puts it back.
 */
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/features/budget/grid/BudgetArcRing.h"
#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/features/budget/grid/CategoryGridHooks.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/collections/CollectionViewFlowDraggableLayout.h"
#include "app/features/budget/grid/SubCategoryCollectionViewController.h"
#include "app/features/budget/grid/testing/CategoryGridTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using ui::testing::HeldFinger;

class CategoryGridScreenTest : public testing::CategoryGridTest {};

// Stand-ins for the screens later libraries register: they record what the
// grid sets on them.
class FakeEditor : public ViewController, public CategoryEditorConfiguring {
public:
    // The parameter hides the member of the same name, so the assignment needs the explicit this.
    void setCategoryEditorEditing(bool editing) override { this->editing = editing; }
    void setItem(std::shared_ptr<Categories> category) override { item = std::move(category); }
    void setIsEditingItem(bool editing) override { editingItem = editing; }
    void setShowTransactionTypePicker(bool show) override { showPicker = show; }
    void setTransactionType(std::shared_ptr<TransactionType>) override {}
    bool editing = false;
    bool editingItem = false;
    bool showPicker = false;
    std::shared_ptr<Categories> item;
};

// Keeps the action it is given, so a test can call it later and act as a user picking a category
// on that page.
class FakeSubCategoryPage : public ViewController, public SubCategoryPageConfiguring {
public:
    void setSubCategoryPageEditing(bool editing) override { this->editing = editing; }
    void setPickerAction(PickerAction action) override { pickerAction = std::move(action); }
    void setItem(std::shared_ptr<Categories> group) override { item = std::move(group); }
    void setShowTransactionTypePicker(bool) override {}
    void setTransactionType(std::shared_ptr<TransactionType>) override {}
    bool editing = false;
    PickerAction pickerAction;
    std::shared_ptr<Categories> item;
};

TEST_F(CategoryGridScreenTest, TapsOpenTheRegisteredScreensAndDoNothingWithoutThem) {
    showHost();
    auto grid = host->grid;
    auto navigation = host->navigationController();
    std::shared_ptr<Categories> group;
    std::shared_ptr<Categories> single;
    // One pass finds the first category of each kind. There is no early exit, because either kind
    // may come first and both are needed.
    for (const auto& category : grid->categoryItems()) {
        if (!group && category->hasSubcategories()) {
            group = category;
        }
        if (!single && !category->hasSubcategories()) {
            single = category;
        }
    }
    // Everything below dereferences both, so the test stops here if the default data lacks either
    // kind.
    ASSERT_TRUE(group && single);
    // The target may lie outside the visible area, so it is scrolled in without animation and laid
    // out first; the tap then lands on a tile that is in place. Settling afterwards lets the
    // resulting navigation finish before the checks.
    const auto tapOn = [&](int64_t item) {
        collection()->scrollToItemAtIndexPath({0, item}, ui::CollectionViewScrollPosition::Top,
                                              false);
        window->layoutIfNeeded();
        ui::testing::tapItem(collection(), {0, item});
        settle();
    };
    // Nothing registered (the grid's own page is taken out for this test):
    // a group's tap opens nothing and picks nothing.
    ControllerRegistry::remove(kSubCategoryPageIdentifier);
    tapOn(indexOf(group->name()));
    // A count of one means only the root controller is on the stack, so nothing was pushed.
    EXPECT_EQ(navigation->viewControllers().size(), 1U);
    EXPECT_TRUE(host->picked.empty());

    std::shared_ptr<FakeSubCategoryPage> page;
    std::shared_ptr<FakeEditor> editor;
    // The factory runs when the grid asks for the screen, so page stays null until a tap gets that
    // far. It writes to a local by reference, so the registration must not be used once this test
    // has returned.
    ControllerRegistry::add(kSubCategoryPageIdentifier, [&page] {
        page = ui::create<FakeSubCategoryPage>();
        return page;
    });
    ControllerRegistry::add(kCategoryEditorIdentifier, [&editor] {
        editor = ui::create<FakeEditor>();
        return editor;
    });
    tapOn(indexOf(group->name()));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->item, group);
    EXPECT_FALSE(page->editing);
    ASSERT_TRUE(page->pickerAction);
    // Calling the action stands in for a choice made on the page; the host receiving it shows that
    // the grid passes picks from the pushed page on to its own host.
    page->pickerAction(single);
    ASSERT_EQ(host->picked.size(), 1U);
    navigation->popToRootViewControllerAnimated(false);
    settle();

    // In edit mode a category without subcategories opens its editor, and
    // the add tile a new category of the flow at the tile's index.
    grid->setEditing(true, false);
    settle();
    tapOn(indexOf(single->name()));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->item, single);
    EXPECT_TRUE(editor->editingItem);
    EXPECT_TRUE(editor->editing);
    navigation->popToRootViewControllerAnimated(false);
    settle();
    // Live categories come first, then the deleted ones, then the add tile. With 10 live and 2
    // deleted categories they take 0 to 9 and 10 to 11, and the add tile is at 12.
    const int64_t addTile =
        static_cast<int64_t>(grid->items().size() + grid->isDeletedItems().size());
    ASSERT_TRUE(grid->isAddTile(addTile));
    // The footer's hint shows at the top level in edit mode.
    EXPECT_EQ(grid->collectionViewReferenceSizeForFooterInSection(*collection(), 0),
              fnd::Size(0, 50));
    tapOn(addTile);
    // The editor variable is still set from the earlier tap, so a non-null pointer would prove
    // nothing here. The cleared editingItem flag and the new item's values tell this opening from
    // the previous one.
    ASSERT_TRUE(editor->item);
    EXPECT_FALSE(editor->editingItem);
    EXPECT_EQ(editor->item->flowType(), Categories::kExpense);
    EXPECT_EQ(editor->item->imageName(), "455");
    EXPECT_EQ(editor->item->indexNumber(), addTile);
    EXPECT_FALSE(editor->item->parentCategory());
    // Takes out the factories that refer to this test's locals, then registers the grid's own page
    // again, which was removed at the start.
    ControllerRegistry::remove(kSubCategoryPageIdentifier);
    ControllerRegistry::remove(kCategoryEditorIdentifier);
    SubCategoryCollectionViewController::registerLayout();
}

TEST_F(CategoryGridScreenTest, PressDragAndPickOnTheTemplateExpenses) {
    showHost();
    auto grid = host->grid;
    const auto before = names();
    ASSERT_GT(before.size(), 8U);
    EXPECT_EQ(collection()->numberOfItemsInSection(0), static_cast<int64_t>(before.size()));
    // Wide phone: 90 × 110 tiles, no spacing between them.
    auto layout =
        std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(collection()->collectionViewLayout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->itemSize(), fnd::Size(90, 110));

    const int64_t garden = indexOf("Garden");
    const int64_t sports = indexOf("Sports & fitness");
    ASSERT_GE(garden, 0);
    ASSERT_GE(sports, 0);
    // Scroll and layout come before the frame is read, since its center becomes the touch point
    // and a frame from the old scroll position would miss the tile.
    collection()->scrollToItemAtIndexPath({0, garden}, ui::CollectionViewScrollPosition::Top, false);
    window->layoutIfNeeded();

    // A 0.5-s press on Garden starts edit mode and picks the tile up.
    const fnd::Rect gardenFrame = tileFrame(garden);
    auto finger = HeldFinger::pressAndHold(window, cg::center(gardenFrame), 0.5);
    EXPECT_TRUE(grid->isEditing());
    EXPECT_TRUE(layout->isDragging());
    // Edit mode adds the deleted categories and one add tile to the section. With 20 live and 3
    // deleted categories it holds 20 + 3 + 1 = 24 items, and the add tile has index 23.
    const int64_t deleted = static_cast<int64_t>(grid->isDeletedItems().size());
    EXPECT_EQ(collection()->numberOfItemsInSection(0),
              static_cast<int64_t>(before.size()) + deleted + 1);
    EXPECT_TRUE(grid->isAddTile(static_cast<int64_t>(before.size()) + deleted));
    // Only visible cells are counted, and the add tile neither quivers nor shows a delete button,
    // so the checks use a lower bound instead of an exact number.
    int quivering = 0;
    int buttons = 0;
    for (const auto& cell : collection()->visibleCells()) {
        auto tileCell = std::dynamic_pointer_cast<CategoryCollectionViewCell>(cell);
        ASSERT_TRUE(tileCell);
        quivering += tileCell->isQuivering() ? 1 : 0;
        buttons += tileCell->deleteButton()->isHidden() ? 0 : 1;
    }
    EXPECT_GT(quivering, 4);
    EXPECT_GT(buttons, 4);

    // Over the middle of Sports & fitness: a drop target at 1.2, no reordering.
    collection()->layoutIfNeeded();
    const fnd::Rect sportsFrame = tileFrame(sports);
    finger.moveTo(cg::center(sportsFrame), 1);
    ASSERT_TRUE(layout->dropTargetIndexPath());
    EXPECT_EQ(layout->dropTargetIndexPath()->item(), sports);
    window->layoutIfNeeded();
    auto target = tile(sports);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isDropTarget());
    EXPECT_EQ(target->transform(), cg::AffineTransform::makeScale(1.2, 1.2));
    EXPECT_EQ(names(), before);

    // At its edge (towards Garden's side, outside the middle zone) the
    // tiles reorder.
    const bool gardenFirst = garden < sports;
    // The point lies 5 inside one vertical edge, chosen by which tile comes first. For a 90 wide
    // tile spanning x 90 to 180, it is 175 when Garden precedes it and 95 otherwise, both far from
    // the center at 135.
    const double edgeX = gardenFirst ? cg::maxX(sportsFrame) - 5 : cg::minX(sportsFrame) + 5;
    finger.moveTo({edgeX, cg::midY(sportsFrame)}, 1);
    EXPECT_FALSE(layout->dropTargetIndexPath());
    EXPECT_NE(names(), before);
    // The list is already reordered while the finger is still down, and the layout's dragging
    // index must follow the moved category to its new place.
    EXPECT_EQ(names()[static_cast<size_t>(layout->draggingIndexPath()->item())], "Garden");
    // Comparing sorted copies ignores order, so this proves the drag only permuted the names and
    // neither lost nor duplicated one.
    auto sorted = names();
    auto expected = before;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    finger.lift();
    settle();
    EXPECT_TRUE(grid->isEditing());

    // Out of edit mode a tap on Fees & charges picks it.
    grid->setEditing(false, false);
    settle();
    // Leaving edit mode takes away the deleted categories and the add tile, so the count returns
    // to the live ones alone.
    EXPECT_EQ(collection()->numberOfItemsInSection(0), static_cast<int64_t>(before.size()));
    // The index is looked up now because the drag has changed the order; one taken before it could
    // point at another category.
    const int64_t fees = indexOf("Fees & charges");
    ASSERT_GE(fees, 0);
    collection()->scrollToItemAtIndexPath({0, fees}, ui::CollectionViewScrollPosition::Top, false);
    window->layoutIfNeeded();
    ui::testing::tapItem(collection(), {0, fees});
    ASSERT_EQ(host->picked.size(), 1U);
    EXPECT_EQ(host->picked.front()->name(), "Fees & charges");
    EXPECT_EQ(grid->pickedValue(), host->picked.front());
}

TEST_F(CategoryGridScreenTest, DeletedTilesAreNeitherDraggedNorTargetsAndChangingTheFlowEmptiesAtOnce) {
    showHost();
    auto grid = host->grid;
    const auto shown = grid->categoryItems();
    ASSERT_GT(shown.size(), 3U);
    grid->setEditing(true, false);
    settle();
    auto& c = *collection();
    const auto n = static_cast<int64_t>(shown.size());
    const auto d = static_cast<int64_t>(grid->isDeletedItems().size());
    // The add tile is neither dragged nor a place to move to.
    EXPECT_FALSE(grid->collectionViewCanMoveItemAtIndexPath(c, {0, n + d}));
    EXPECT_FALSE(*grid->collectionViewCanMoveItemAtIndexPathToIndexPath(c, {0, 0}, {0, n + d}));
    EXPECT_TRUE(*grid->collectionViewCanMoveItemAtIndexPathToIndexPath(c, {0, 0}, {0, 1}));
    // At the top level a category without subcategories may drop on a live one.
    EXPECT_EQ(grid->collectionViewCanDropItemAtIndexPath(c, {0, 0}, {0, 1}),
              !shown[0]->hasSubcategories());
    EXPECT_FALSE(*grid->collectionViewCanDropOutItemAtIndexPath(c, {0, 0}));
    // The add tile's look.
    auto add = tile(n + d);
    // There may be no cell for the add tile when it is scrolled out of view, so its look is
    // checked only if one exists.
    if (add) {
        EXPECT_EQ(add->label()->text(), InterfaceLanguage::localizedString("AddButtonTitle"));
        EXPECT_TRUE(add->deleteButton()->isHidden());
        EXPECT_FALSE(add->isQuivering());
    }
    grid->setFlowType(Categories::kIncome);
    // Checked before settling: the old flow's categories must be gone as soon as the setter
    // returns, not when the new load arrives. The section then holds 0 live + 0 deleted + 1 add
    // tile.
    EXPECT_EQ(grid->items().size(), 0U);
    EXPECT_EQ(c.numberOfItemsInSection(0), 1);  // only the add tile while editing
    settle();
    const auto income = grid->categoryItems();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(income.empty());
    for (const auto& category : income) {
        EXPECT_EQ(category->flowType(), Categories::kIncome);
    }
}

TEST_F(CategoryGridScreenTest, AReloadAskedForOffScreenWaitsUntilTheGridShows) {
    showHost();
    auto grid = host->grid;
    // Off screen: only the flag.
    grid->beginAppearanceTransition(false, false);
    grid->endAppearanceTransition();
    ASSERT_FALSE(grid->isViewAppeared());
    grid->setNeedReloadData();
    EXPECT_TRUE(grid->needReloadData());
    // An empty queue shows that the request was only remembered and no load was started.
    EXPECT_EQ(grid->loadDataQueue()->operationCount(), 0U);
    grid->beginAppearanceTransition(true, false);
    grid->endAppearanceTransition();
    // The flag is already cleared when the appearance calls return, before any load has had time
    // to settle.
    EXPECT_FALSE(grid->needReloadData());
    settle();
    EXPECT_FALSE(grid->needReloadView());
}

TEST_F(CategoryGridScreenTest, ALoadOvertakenByANewerOneOrOutlivingTheGridInstallsNothing) {
    showHost();
    auto grid = host->grid;
    ASSERT_FALSE(grid->categoryItems().empty());
    // The expense load finishes off the main thread; its install waits on
    // the main queue when the flow changes and a newer load starts.
    grid->reloadData();
    // Waiting here blocks the main thread, so the load completes while its install block cannot
    // run yet. That fixes the order of events this test depends on.
    grid->loadDataQueue()->waitUntilAllOperationsAreFinished();
    grid->setFlowType(Categories::kIncome);
    std::vector<int64_t> seenBetween;
    bool probed = false;
    // The main queue runs blocks in order, so this probe comes after the older load's install and
    // sees whatever that left behind. Its captured locals stay alive because settling runs it
    // before the test ends.
    fnd::DispatchQueue::main().async([&] {
        probed = true;
        for (const auto& category : grid->categoryItems()) {
            seenBetween.push_back(category->flowType());
        }
    });
    settle();
    ASSERT_TRUE(probed);
    // The newer load may already have installed its list when the probe runs; the older
    // load's expense list must never be seen.
    for (const int64_t flow : seenBetween) {
        EXPECT_EQ(flow, Categories::kIncome) << "the older load's list was installed";
    }
    const auto income = grid->categoryItems();
    ASSERT_FALSE(income.empty());
    for (const auto& category : income) {
        EXPECT_EQ(category->flowType(), Categories::kIncome);
    }

    // The grid released while its load runs: the load finishes unused.
    std::weak_ptr<CategoryCollectionViewController_v2> released = grid;
    // The queue is held separately because the grid that hands it out is about to be released and
    // the test still has to wait on it.
    auto queue = grid->loadDataQueue();
    grid->reloadData();
    // The window, the host and the local variable each keep the grid alive, so all three let go.
    // The wait then finishes the load and draining the main queue runs what it posted; only after
    // that can the weak pointer show whether anything still owned the grid.
    window->setRootViewController(nullptr);
    host.reset();
    grid.reset();
    queue->waitUntilAllOperationsAreFinished();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(released.expired());
}

// The grid of a parent's subcategories refreshes the shown parent, a record the main thread
// reads, on the main thread as the load is asked for: the load's queue only reads it.
TEST_F(CategoryGridScreenTest, ASubcategoryLoadRefreshesItsParentOnTheMainThread) {
    showHost();
    auto grid = host->grid;
    std::shared_ptr<Categories> parent;
    for (const auto& category : grid->categoryItems()) {
        // Deleted subcategories do not count here, so the chosen parent has at least one live
        // child and the final check for a non-empty grid is meaningful.
        if (!category->categoryArrayWithOutDeleteCategory().empty()) {
            parent = category;
            break;
        }
    }
    if (!parent) {
        GTEST_SKIP() << "no default category with subcategories";
    }
    grid->setParentCategory(parent);
    settle();
    // Writing straight to the table bypasses the object in memory, which keeps its old name until
    // something reads the row again.
    ASSERT_EQ(provider->executeSQL("UPDATE `category` SET `name` = 'Renamed elsewhere' WHERE "
                                   "`primaryKey` = '" +
                                   parent->primaryKey() + "'"),
              SQLITE_DONE);
    auto queue = grid->loadDataQueue();
    // A suspended queue holds the load back, so a name that changes now can only have been
    // refreshed by the reloadData call itself. The queue must be resumed before settling, or the
    // load would not run.
    queue->setSuspended(true);
    grid->reloadData();
    EXPECT_EQ(queue->operationCount(), 1U) << "the load waits on its queue";
    EXPECT_EQ(parent->name(), "Renamed elsewhere") << "refreshed before the load runs";
    queue->setSuspended(false);
    settle();
    EXPECT_FALSE(grid->categoryItems().empty());
}

TEST_F(CategoryGridScreenTest, AnswersForTheNavigationTransitions) {
    showHost();
    auto grid = host->grid;
    EXPECT_FALSE(CategoryCollectionViewController_v2::hasPickedValue(*grid));
    EXPECT_FALSE(CategoryCollectionViewController_v2::isOpenForChangeCategory(*grid));
    // Hosts follow both modes by observation.
    std::vector<std::string> heard;
    auto editing = KeyValueObserver::observeObject(
        grid, "editing", [&heard](const KeyValueObserver::Change&) { heard.push_back("editing"); });
    auto mode = KeyValueObserver::observeObject(
        grid, "changeCategoryMode",
        [&heard](const KeyValueObserver::Change&) { heard.push_back("mode"); });
    grid->setEditing(true, false);
    grid->setChangeCategoryMode(true);
    // The first entry comes from entering edit mode. Switching the mode on then ends editing
    // before it announces itself, which gives editing followed by mode.
    EXPECT_EQ(heard, (std::vector<std::string>{"editing", "editing", "mode"}));
    // The layout's edit flag follows the grid's.
    auto layout = std::dynamic_pointer_cast<CollectionViewFlowDraggableLayout>(
        collection()->collectionViewLayout());
    EXPECT_FALSE(layout->isEditing());
    grid->setChangeCategoryMode(true);
    // Setting the value it already has notifies no one, so the count stays at three.
    EXPECT_EQ(heard.size(), 3U);
    EXPECT_TRUE(CategoryCollectionViewController_v2::isOpenForChangeCategory(*grid));
    // Entering the mode leaves edit mode; leaving it returns to edit mode.
    EXPECT_FALSE(grid->isEditing());
    grid->setChangeCategoryMode(false);
    EXPECT_TRUE(grid->isEditing());
    EXPECT_FALSE(CategoryCollectionViewController_v2::isOpenForChangeCategory(*host));
}

TEST_F(CategoryGridScreenTest, ACategoryAskedForIsPickedAfterTheLoadAndTransitionsHideItsTile) {
    showHost();
    auto grid = host->grid;
    std::shared_ptr<Categories> single;
    for (const auto& category : grid->categoryItems()) {
        if (!category->hasSubcategories()) {
            single = category;
            break;
        }
    }
    ASSERT_TRUE(single);
    // The request is stored before the reload because the pick happens once the loaded list is in
    // place; the stored category is then cleared so that a later load does not pick it again.
    grid->setCategoryForSelect(single);
    grid->setNeedReloadData();
    settle();
    ASSERT_EQ(host->picked.size(), 1U);
    // Keys are compared instead of pointers, since the reload may have built new objects for the
    // same records.
    EXPECT_EQ(host->picked.front()->primaryKey(), single->primaryKey());
    EXPECT_FALSE(grid->categoryForSelect());

    const int64_t item = indexOf(single->name());
    collection()->scrollToItemAtIndexPath({0, item}, ui::CollectionViewScrollPosition::Top, false);
    window->layoutIfNeeded();
    // Takes the object from the current list at the tile's index, not the one saved before the
    // reload. The tile was scrolled into view first because the copies are made from its views.
    auto data = grid->transitionDataForCategory(grid->categoryItems()[static_cast<size_t>(item)]);
    ASSERT_EQ(data.size(), 3U);
    auto title = std::dynamic_pointer_cast<ui::Label>(data.at("title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), single->name());
    EXPECT_TRUE(std::dynamic_pointer_cast<BudgetArcRing>(data.at("arcView")));
    // The copies stand where the tile's views are in the window.
    auto cell = tile(item);
    // The icon's frame is relative to its superview, while the copy is placed in window
    // coordinates. An icon at (20, 10) in a superview whose origin is (90, 220) in the window
    // gives a copy at (110, 230).
    EXPECT_EQ(data.at("image")->frame(),
              cell->iconImageView()->superview()->convertRectToView(cell->iconImageView()->frame(),
                                                                    window.get()));
    // The grid remembers which tile is standing aside, and that tile's content is transparent so
    // the copy and the original are not both seen.
    ASSERT_TRUE(grid->transitionIndexPath());
    EXPECT_EQ(cell->contentView()->alpha(), 0);
    // Shown again, the tile comes back.
    grid->beginAppearanceTransition(false, false);
    grid->endAppearanceTransition();
    grid->beginAppearanceTransition(true, false);
    grid->endAppearanceTransition();
    settle();
    EXPECT_FALSE(grid->transitionIndexPath());
    // The cell is fetched again instead of reusing the earlier pointer, as the grid may show this
    // item in a different cell by now.
    EXPECT_EQ(tile(item)->contentView()->alpha(), 1);
    // Not in the grid: nothing.
    EXPECT_TRUE(grid->transitionDataForCategory(Categories::create()).empty());
}

}  // namespace
}  // namespace orv
