/*
 * Lays out real collection views with the paged layout and compares page counts, content sizes,
 * item centres and rect queries with worked numbers. A small data source supplies only section
 * sizes, so each expected position follows from the bounds, the 90 × 110 item and the spacing of
 * 10. Both tests attach the layout, register the cell class, set the data source and call
 * layoutIfNeeded before they read positions.
 */
#include "app/kit/uikit/collections/CollectionViewHorisontalFlowDraggableLayout.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/CollectionView.h"

namespace orv {
namespace {

class Sections : public ui::CollectionViewDataSource {
public:
    // One entry per section, holding its item count; an entry of 0 is an empty section, and an
    // empty vector means no sections.
    std::vector<int64_t> counts;
    int64_t numberOfSectionsInCollectionView(ui::CollectionView&) override {
        return static_cast<int64_t>(counts.size());
    }
    int64_t collectionViewNumberOfItemsInSection(ui::CollectionView&, int64_t section) override {
        // Unchecked index: the section must be below the count returned by
        // numberOfSectionsInCollectionView.
        return counts[static_cast<size_t>(section)];
    }
    ui::CollectionViewCellPtr collectionViewCellForItemAtIndexPath(
        ui::CollectionView& collection, const ui::IndexPath& path) override {
        return collection.dequeueReusableCellWithReuseIdentifier("Cell", path);
    }
};

using HorisontalLayoutTest = testing::UIKitTest;

// The expected centres come from page, column and row. Item {0, 6} is the seventh of a page of
// six, so it opens page 1 at 300 + 45 = 345. Section 1 then starts on page 2 at 600 + 45 = 645,
// and three pages of 300 give the content width of 900.
TEST_F(HorisontalLayoutTest, PagesColumnsAndRows) {
    struct Probe {
        ui::IndexPath path;
        fnd::Point centre;
    };
    struct Case {
        const char* name;
        fnd::Size bounds;
        std::vector<int64_t> counts;
        int64_t pages;
        fnd::Size content;
        std::vector<Probe> probes;
    };
    // Items 90 × 110, spacing 10 both ways, no insets. In 300 × 240: three
    // columns 105 apart, two rows 120 high.
    const Case cases[] = {
        {"seven items then a second section",
         {300, 240},
         {7, 2},
         3,
         {900, 240},
         {{{0, 0}, {45, 60}},
          {{0, 4}, {150, 180}},
          {{0, 5}, {255, 180}},
          {{0, 6}, {345, 60}},
          {{1, 0}, {645, 60}},
          {{1, 1}, {750, 60}}}},
        {"an empty section opens no page of its own",
         {300, 240},
         {2, 0, 3},
         2,
         {600, 240},
         {{{2, 0}, {345, 60}}, {{2, 2}, {555, 60}}}},
        {"a height below one item keeps one row of item height",
         {300, 50},
         {4},
         2,
         {600, 110},
         {{{0, 2}, {255, 55}}, {{0, 3}, {345, 55}}}},
        {"a width below one item keeps one column",
         {60, 240},
         {3},
         2,
         {120, 240},
         {{{0, 1}, {45, 180}}, {{0, 2}, {105, 60}}}},
        {"no sections", {300, 240}, {}, 1, {300, 240}, {}},
        {"sections without items", {300, 240}, {0, 0}, 1, {300, 240}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = ui::create<CollectionViewHorisontalFlowDraggableLayout>();
        layout->setItemSize({90, 110});
        layout->setMinimumInteritemSpacing(10);
        layout->setMinimumLineSpacing(10);
        auto collection = ui::create<ui::CollectionView>(
            fnd::Rect(0, 0, c.bounds.width, c.bounds.height), layout);
        auto source = std::make_shared<Sections>();
        source->counts = c.counts;
        collection->registerCellClass<ui::CollectionViewCell>("Cell");
        collection->setDataSource(source);
        // The test never turns paging on itself.
        EXPECT_TRUE(collection->isPagingEnabled());
        collection->layoutIfNeeded();
        EXPECT_EQ(layout->numberOfPages(), c.pages);
        EXPECT_EQ(layout->collectionViewContentSize(), c.content);
        for (const Probe& probe : c.probes) {
            auto attributes = layout->layoutAttributesForItemAtIndexPath(probe.path);
            // Stops the whole test on a missing item, because the lines below dereference the
            // optional.
            ASSERT_TRUE(attributes) << probe.path.description();
            EXPECT_EQ(cg::center(attributes->frame), probe.centre) << probe.path.description();
            EXPECT_EQ(attributes->frame.size, fnd::Size(90, 110));
        }
    }
}

// A query for x 0 to 300 widens to -300 to 600. Item {0, 6} spans 300 to 390 and is found, while
// {1, 0} starts exactly at 600, and touching the edge does not count.
TEST_F(HorisontalLayoutTest, RectQueriesReachOneFrameWidthEachSide) {
    auto layout = ui::create<CollectionViewHorisontalFlowDraggableLayout>();
    layout->setItemSize({90, 110});
    layout->setMinimumInteritemSpacing(10);
    layout->setMinimumLineSpacing(10);
    auto collection = ui::create<ui::CollectionView>(fnd::Rect(0, 0, 300, 240), layout);
    auto source = std::make_shared<Sections>();
    source->counts = {7, 2};
    collection->registerCellClass<ui::CollectionViewCell>("Cell");
    collection->setDataSource(source);
    collection->layoutIfNeeded();
    // Page 0 asked for: pages 0 and 1 answer (the first section), page 2 not.
    const auto first = layout->layoutAttributesForElementsInRect({0, 0, 300, 240});
    EXPECT_EQ(first.size(), 7U);
    // The hidden flag reflects the latest query, so this check has to run before the next one,
    // which asks for that item's page.
    EXPECT_TRUE(layout->layoutAttributes().at({1, 0}).hidden);
    // Page 2 asked for: page 1 and page 2.
    const auto last = layout->layoutAttributesForElementsInRect({600, 0, 300, 240});
    // Here the rect widens to 300 to 1200, which takes in {0, 6}, {1, 0} and {1, 1}.
    EXPECT_EQ(last.size(), 3U);
    EXPECT_TRUE(layout->layoutAttributes().at({0, 0}).hidden);
    EXPECT_FALSE(layout->layoutAttributes().at({0, 6}).hidden);
}

}  // namespace
}  // namespace orv
