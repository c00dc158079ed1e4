/*
 * Drives a collection view and its flow layout inside a real window and checks item frames, cell
 * reuse, batch updates, selection and tapping, then compares one drawn grid with a stored picture.
 * A single Tiles object supplies the captions and sizes, answers the delegate calls and records
 * the selection ones. The fixture's SetUp builds the window, layout and collection and registers
 * the cell and header classes, and attach() then connects Tiles and lays out. Tests change the
 * data in Tiles directly, so they must follow each change with reloadData or a matching batch
 * update before expecting the collection to show it.
 */
#include "platform/ui/CollectionView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

// A tile with a caption, as a grid of categories shows it.
class TileCell : public CollectionViewCell {
public:
    std::shared_ptr<Label> caption;
    // Goes up once per prepareForReuse on this object, so a test holding the pointer can tell a
    // recycled cell from a newly made one.
    int reused = 0;

    void prepareForReuse() override {
        CollectionViewCell::prepareForReuse();
        ++reused;
    }

protected:
    void didInit() override {
        CollectionViewCell::didInit();
        caption = create<Label>();
        caption->setTextAlignment(fnd::TextAlignment::Center);
        caption->setFont(fnd::Font::systemFontOfSize(12));
        contentView()->addSubview(caption);
        setBackgroundColor(cg::Color(0.9, 0.93, 1));
    }
    void layoutSubviews() override {
        CollectionViewCell::layoutSubviews();
        // Uses the content view's bounds rather than its frame, because the caption is its subview
        // and is placed in its coordinates.
        caption->setFrame(contentView()->bounds());
    }
};

class SectionHeader : public CollectionReusableView {
public:
    std::shared_ptr<Label> title;

protected:
    void didInit() override {
        CollectionReusableView::didInit();
        title = create<Label>();
        title->setFont(fnd::Font::boldSystemFontOfSize(13));
        addSubview(title);
    }
    void layoutSubviews() override {
        CollectionReusableView::layoutSubviews();
        // Leaves 10 points free at either side: a header 320 wide gives its title 300, starting at
        // x = 10.
        title->setFrame(fnd::Rect(10, 0, bounds().width() - 20, bounds().height()));
    }
};

// Data source, delegate and layout delegate in one object, so a test can change what the
// collection is told and read back what it reported in the same place. The collection is not
// notified when these fields change.
class Tiles : public CollectionViewDataSource,
              public CollectionViewDelegate,
              public CollectionViewDelegateFlowLayout {
public:
    std::vector<std::vector<std::string>> sections{{}};
    // Selection callbacks in the order they came. Tests clear it between taps so that each
    // comparison covers one tap.
    std::vector<std::string> calls;
    // Empty means that item 0 of section 0 falls back to the layout's own item size, like the
    // other items.
    std::optional<fnd::Size> firstItemSize;
    bool refuseSelection = false;

    int64_t numberOfSectionsInCollectionView(CollectionView&) override {
        return static_cast<int64_t>(sections.size());
    }
    // The section indexes the vector without a range check, so it must be below the count returned
    // by numberOfSectionsInCollectionView.
    int64_t collectionViewNumberOfItemsInSection(CollectionView&, int64_t section) override {
        return static_cast<int64_t>(sections[static_cast<size_t>(section)].size());
    }
    CollectionViewCellPtr collectionViewCellForItemAtIndexPath(CollectionView& collection,
                                                               const IndexPath& path) override {
        // The unchecked cast relies on "Tile" having been registered with TileCell. Registering
        // another class under that name would make the caption access undefined.
        auto cell = std::static_pointer_cast<TileCell>(
            collection.dequeueReusableCellWithReuseIdentifier("Tile", path));
        // The text is set on every request, since a recycled cell still carries the caption of the
        // item it showed before.
        cell->caption->setText(
            sections[static_cast<size_t>(path.section)][static_cast<size_t>(path.item())]);
        return cell;
    }
    std::shared_ptr<CollectionReusableView> collectionViewViewForSupplementaryElementOfKind(
        CollectionView& collection, const std::string& kind, const IndexPath& path) override {
        // The kind is passed on as received, but the tests register "Header" only for section
        // headers. A layout asking for footers would need its own registration.
        auto header = std::static_pointer_cast<SectionHeader>(
            collection.dequeueReusableSupplementaryViewOfKind(kind, "Header", path));
        header->title->setText("Section " + std::to_string(path.section));
        return header;
    }
    std::optional<fnd::Size> collectionViewSizeForItemAtIndexPath(CollectionView&,
                                                                  const IndexPath& path) override {
        // Only this one path can differ in size, which is enough to test a line of mixed heights
        // or an item too wide for its line.
        if (path == IndexPath{0, 0}) {
            return firstItemSize;
        }
        return std::nullopt;
    }
    bool collectionViewShouldSelectItemAtIndexPath(CollectionView&,
                                                   const IndexPath& path) override {
        // Recorded before the answer is given, so a refused tap still leaves a shouldSelect entry.
        calls.push_back("shouldSelect " + path.description());
        return !refuseSelection;
    }
    void collectionViewDidSelectItemAtIndexPath(CollectionView&, const IndexPath& path) override {
        calls.push_back("didSelect " + path.description());
    }
    void collectionViewDidDeselectItemAtIndexPath(CollectionView&, const IndexPath& path) override {
        calls.push_back("didDeselect " + path.description());
    }
};

// The number in a caption equals the item's index: a count of 30 gives "Tile 0" to "Tile 29". Zero
// gives an empty section.
std::vector<std::string> numberedTiles(int count) {
    std::vector<std::string> tiles;
    for (int i = 0; i < count; ++i) {
        tiles.push_back("Tile " + std::to_string(i));
    }
    return tiles;
}

class CollectionViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        window = create<Window>(fnd::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        layout = create<CollectionViewFlowLayout>();
        // The expected numbers in the tests follow from these values. A line starts 60 + 10 = 70
        // points below the one before, so line n starts at y = 10 + 70 × n while its items keep
        // this size.
        layout->setItemSize({90, 60});
        layout->setMinimumInteritemSpacing(10);
        layout->setMinimumLineSpacing(10);
        layout->setSectionInset({10, 10, 10, 10});
        collection = create<CollectionView>(fnd::Rect(0, 0, 320, 400), layout);
        // Keeps the safe area out of the content insets, so that scroll offsets depend on the
        // content and the 400-point height alone.
        collection->setContentInsetAdjustmentBehavior(
            ScrollViewContentInsetAdjustmentBehavior::Never);
        collection->registerCellClass<TileCell>("Tile");
        collection->registerSupplementaryViewClass<SectionHeader>(
            kCollectionElementKindSectionHeader, "Header");
        window->addSubview(collection);
        tiles = std::make_shared<Tiles>();
        tiles->sections = {numberedTiles(30)};
    }
    // Kept apart from SetUp so that a test can change the sections or the layout before the
    // collection first asks for data.
    void attach() {
        collection->setDataSource(tiles);
        collection->setDelegate(tiles);
        collection->layoutIfNeeded();
    }
    // Reads the layout's attributes and not a cell, so it also works for items scrolled out of
    // view. A path without attributes makes value() throw, which fails the test.
    fnd::Rect frameOf(const IndexPath& path) {
        return collection->layoutAttributesForItemAtIndexPath(path).value().frame;
    }

    // Declared first, so it is built before the window and views and destroyed after them.
    testing::EnvironmentScope scope;
    std::shared_ptr<Window> window;
    std::shared_ptr<CollectionViewFlowLayout> layout;
    std::shared_ptr<CollectionView> collection;
    std::shared_ptr<Tiles> tiles;
};

TEST_F(CollectionViewTest, FlowLayoutFillsLinesAndSpreadsTheSpareRoom) {
    attach();
    // 300 points between the insets take three 90-point items with 15
    // points between them (more than the minimum of 10).
    EXPECT_EQ(frameOf({0, 0}), fnd::Rect(10, 10, 90, 60));
    EXPECT_EQ(frameOf({0, 1}), fnd::Rect(115, 10, 90, 60));
    EXPECT_EQ(frameOf({0, 2}), fnd::Rect(220, 10, 90, 60));
    EXPECT_EQ(frameOf({0, 3}), fnd::Rect(10, 80, 90, 60));
    // Ten lines: 10 + 10 × 60 + 9 × 10 + 10.
    EXPECT_EQ(collection->contentSize(), (fnd::Size{320, 710}));

    // The last line keeps the minimum spacing.
    tiles->sections = {numberedTiles(5)};
    collection->reloadData();
    // Items 3 and 4 share the second line. Spread like a full line, item 4 would start at 115;
    // with the minimum gap it starts at 10 + 90 + 10 = 110.
    EXPECT_EQ(frameOf({0, 4}), fnd::Rect(110, 80, 90, 60));

    // A taller item makes its line taller; the others centre across it.
    tiles->firstItemSize = fnd::Size{90, 100};
    collection->reloadData();
    EXPECT_EQ(frameOf({0, 0}), fnd::Rect(10, 10, 90, 100));
    // The line is 100 high, so a 60-point item starts at 10 + (100 − 60) / 2 = 30, and the next
    // line at 10 + 100 + 10 = 120.
    EXPECT_EQ(frameOf({0, 1}).origin.y, 30);
    EXPECT_EQ(frameOf({0, 3}).origin.y, 120);
    // An item wider than the line sits alone on it.
    tiles->firstItemSize = fnd::Size{400, 40};
    collection->reloadData();
    EXPECT_EQ(frameOf({0, 0}), fnd::Rect(10, 10, 400, 40));
    EXPECT_EQ(frameOf({0, 1}).origin, (fnd::Point{10, 60}));
}

TEST_F(CollectionViewTest, HorizontalFlowAndHeaders) {
    tiles->sections = {numberedTiles(4), numberedTiles(2)};
    layout->setHeaderReferenceSize({0, 30});
    attach();
    // Section 0: header 0–30, items from 40 in two lines (three, then one),
    // to 180 with the bottom inset.
    EXPECT_EQ(frameOf({0, 0}), fnd::Rect(10, 40, 90, 60));
    auto header =
        collection->supplementaryViewForElementKind(kCollectionElementKindSectionHeader, {1, 0});
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->frame(), fnd::Rect(0, 180, 320, 30));
    EXPECT_EQ(header->elementKind(), kCollectionElementKindSectionHeader);
    EXPECT_EQ(std::static_pointer_cast<SectionHeader>(header)->title->text(), "Section 1");
    // Section 1's header ends at 210 and the top inset brings the items to 220. With two items
    // this is a last line, hence x = 110.
    EXPECT_EQ(frameOf({1, 1}), fnd::Rect(110, 220, 90, 60));

    layout->setScrollDirection(CollectionViewScrollDirection::Horizontal);
    layout->setHeaderReferenceSize({0, 0});
    collection->layoutIfNeeded();
    // Columns down the 400-point height: five 60-point items fit (with the
    // insets, 380 points of 400), then the next column.
    tiles->sections = {numberedTiles(7)};
    collection->reloadData();
    EXPECT_EQ(frameOf({0, 0}).origin, (fnd::Point{10, 10}));
    EXPECT_EQ(frameOf({0, 1}).origin.x, 10);
    // A sixth item would need 6 × 60 + 5 × 10 = 410 points in the 380 between the insets, so item
    // 5 opens the second column at x = 10 + 90 + 10.
    EXPECT_EQ(frameOf({0, 5}).origin, (fnd::Point{110, 10}));
    EXPECT_EQ(collection->contentSize().height, 400);
    EXPECT_EQ(collection->contentSize().width, 10 + 90 + 10 + 90 + 10);
}

TEST_F(CollectionViewTest, ShowsVisibleItemsOnlyAndReusesCellsOfTheRightClass) {
    attach();
    // 400 points show lines 0 to 5 (the sixth starts at 360): 18 items.
    EXPECT_EQ(collection->indexPathsForVisibleItems().size(), 18u);
    auto first = std::dynamic_pointer_cast<TileCell>(collection->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "Tile");
    collection->setContentOffset({0, 310});
    EXPECT_EQ(collection->cellForItemAtIndexPath({0, 0}), nullptr);
    ASSERT_NE(collection->cellForItemAtIndexPath({0, 29}), nullptr);
    EXPECT_EQ(first->reused, 1) << "the first tile came back for a later item";
    EXPECT_EQ(first->superview(), collection);
    EXPECT_EQ(collection->indexPathForItemAtPoint({150, 340}), (IndexPath{0, 13}));
    EXPECT_EQ(collection->indexPathForItemAtPoint({105, 340}), std::nullopt) << "a gap";

    EXPECT_THROW(collection->dequeueReusableCellWithReuseIdentifier("Nobody", {0, 0}),
                 InternalInconsistencyError);
    // The identifier is registered, but for another kind, so a lookup by identifier alone would
    // wrongly succeed here.
    EXPECT_THROW(collection->dequeueReusableSupplementaryViewOfKind(
                     kCollectionElementKindSectionFooter, "Header", {0, 0}),
                 InternalInconsistencyError);
}

TEST_F(CollectionViewTest, BatchUpdatesAreCheckedAndKeepCellsOfSurvivingItems) {
    tiles->sections = {{"a", "b", "c"}};
    attach();
    auto b = collection->cellForItemAtIndexPath({0, 1});
    collection->selectItemAtIndexPath(IndexPath{0, 2}, false, CollectionViewScrollPosition::None);

    tiles->sections = {{"a", "b", "c", "d"}};
    // Deleting when one was added does not add up: refused, nothing changes.
    EXPECT_THROW(collection->deleteItemsAtIndexPaths({{0, 0}}), InternalInconsistencyError);
    EXPECT_EQ(collection->numberOfItemsInSection(0), 3);
    EXPECT_EQ(collection->cellForItemAtIndexPath({0, 1}), b);

    tiles->sections = {{"new", "a", "b", "c"}};
    bool finished = false;
    collection->performBatchUpdates(
        [&] {
            collection->insertItemsAtIndexPaths({{0, 0}});
        },
        [&](bool done) { finished = done; });
    // The same cell object must follow "b" from item 1 to item 2, and the selection of "c" must
    // move from item 2 to item 3. A plain reload in place of the update would not have to keep
    // either.
    EXPECT_EQ(collection->cellForItemAtIndexPath({0, 2}), b);
    EXPECT_EQ(b->frame(), fnd::Rect(220, 10, 90, 60));
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 3}}));
    // The completion block runs from the event loop and not inside performBatchUpdates. It
    // captures finished by reference, so the loop has to run before this test returns.
    EXPECT_FALSE(finished);
    testing::runUntilIdle();
    EXPECT_TRUE(finished);
}

// Unlike a table view, a collection view keeps its selection through
// reloadData, less the items the new data no longer has. Selecting from code
// with single selection leaves one item; deselecting an item that is not
// selected still sets its cell unselected (a screen may have selected it).
TEST_F(CollectionViewTest, SelectionFromCodeAndThroughReloadData) {
    attach();
    collection->setAllowsMultipleSelection(true);
    // Items 20 and 25 lie below the 18 visible ones, so their selection has to be kept by path,
    // without a cell to hold it.
    for (int64_t item : {2, 20, 25}) {
        collection->selectItemAtIndexPath(IndexPath{0, item}, false,
                                          CollectionViewScrollPosition::None);
    }
    collection->selectItemAtIndexPath(IndexPath{0, 30}, false, CollectionViewScrollPosition::None);
    EXPECT_EQ(collection->indexPathsForSelectedItems(),
              (std::vector<IndexPath>{{0, 2}, {0, 20}, {0, 25}}))
        << "a path outside the data is not selected";

    tiles->sections = {numberedTiles(21)};
    collection->reloadData();
    collection->layoutIfNeeded();
    // With 21 items the last path is item 20, so 25 is dropped and 20 just survives.
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 2}, {0, 20}}));
    auto two = collection->cellForItemAtIndexPath({0, 2});
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->isSelected());
    EXPECT_FALSE(collection->cellForItemAtIndexPath({0, 3})->isSelected());

    collection->setAllowsMultipleSelection(false);
    collection->selectItemAtIndexPath(IndexPath{0, 4}, false, CollectionViewScrollPosition::None);
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}));
    EXPECT_FALSE(two->isSelected());
    EXPECT_TRUE(collection->cellForItemAtIndexPath({0, 4})->isSelected());

    auto five = collection->cellForItemAtIndexPath({0, 5});
    // Sets the flag on the cell behind the collection's back, so the cell says selected while the
    // collection's own list does not.
    five->setSelected(true);
    collection->deselectItemAtIndexPath({0, 5}, false);
    EXPECT_FALSE(five->isSelected());
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}));

    collection->setAllowsSelection(false);
    collection->selectItemAtIndexPath(IndexPath{0, 6}, false, CollectionViewScrollPosition::None);
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 4}}))
        << "turning selection off keeps what was selected, but selects nothing more";
    // An empty path clears the selection, and does so even while selection is turned off.
    collection->selectItemAtIndexPath(std::nullopt, false, CollectionViewScrollPosition::None);
    EXPECT_TRUE(collection->indexPathsForSelectedItems().empty());
    EXPECT_FALSE(collection->cellForItemAtIndexPath({0, 4})->isSelected());
}

TEST_F(CollectionViewTest, TappingItemsSelectsThemThroughTheDelegate) {
    attach();
    testing::tapItem(collection, {0, 4});
    EXPECT_EQ(tiles->calls, (std::vector<std::string>{"shouldSelect [0, 4]", "didSelect [0, 4]"}));
    EXPECT_TRUE(collection->cellForItemAtIndexPath({0, 4})->isSelected());
    tiles->calls.clear();
    testing::tapItem(collection, {0, 5});
    // The new item is approved before the old one is given up, so a refusal can leave the old
    // selection untouched.
    EXPECT_EQ(tiles->calls, (std::vector<std::string>{"shouldSelect [0, 5]", "didDeselect [0, 4]",
                                                      "didSelect [0, 5]"}));
    // Tapping the selected item again changes nothing with single selection.
    tiles->calls.clear();
    testing::tapItem(collection, {0, 5});
    EXPECT_TRUE(tiles->calls.empty());

    tiles->refuseSelection = true;
    testing::tapItem(collection, {0, 6});
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 5}}));

    // Multiple selection toggles.
    tiles->refuseSelection = false;
    collection->setAllowsMultipleSelection(true);
    testing::tapItem(collection, {0, 7});
    testing::tapItem(collection, {0, 5});
    EXPECT_EQ(collection->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 7}}));

    // Scrolling to an item far down brings its cell.
    collection->scrollToItemAtIndexPath({0, 28}, CollectionViewScrollPosition::Top, false);
    EXPECT_EQ(collection->contentOffset().y, 310) << "clamped to the end of the content";
    EXPECT_NE(collection->cellForItemAtIndexPath({0, 28}), nullptr);
}

TEST(CollectionViewGoldenTest, GridWithHeaders) {
    // Built with arguments, which is why this test stands outside the fixture. Declared before the
    // window, so it outlives the views.
    testing::EnvironmentScope scope(Environment::phone(),
                                    testing::EnvironmentScope::Measurer::Drawing);
    registerClasses();
    auto window = create<Window>(fnd::Rect(0, 0, 320, 260));
    window->setBackgroundColor(cg::Color::white());
    window->makeKeyAndVisible();
    auto layout = create<CollectionViewFlowLayout>();
    layout->setItemSize({90, 50});
    layout->setSectionInset({8, 10, 8, 10});
    layout->setHeaderReferenceSize({0, 28});
    auto collection = create<CollectionView>(fnd::Rect(0, 0, 320, 260), layout);
    collection->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
    collection->registerCellClass<TileCell>("Tile");
    collection->registerSupplementaryViewClass<SectionHeader>(kCollectionElementKindSectionHeader,
                                                              "Header");
    window->addSubview(collection);
    auto tiles = std::make_shared<Tiles>();
    tiles->sections = {{"Food", "Rent", "Travel", "Fuel"}, {"Salary", "Gifts"}};
    collection->setDataSource(tiles);
    collection->setDelegate(tiles);
    collection->selectItemAtIndexPath(IndexPath{0, 1}, false, CollectionViewScrollPosition::None);
    // Colours the cell directly to make the selected tile stand out in the picture. The cell must
    // already exist here, since the result is used without a null check.
    collection->cellForItemAtIndexPath({0, 1})->setBackgroundColor(cg::Color(0.6, 0.75, 1));

    auto image = Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("platform/ui/testing/goldens/CollectionView.png")));
}

}  // namespace
}  // namespace ui
