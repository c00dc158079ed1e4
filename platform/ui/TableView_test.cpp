/*
 * Runs a TableView against a data source and delegate that log what the table asks and tells them,
 * and checks row placement, cell reuse, selection, swiping, editing, updates and reloads. A
 * fixture test usually fills or replaces the rows object, then calls attach(), which hands it to
 * the table and lays the table out so that cells exist before the test acts. The table keeps its
 * own row counts apart from the source's, so a test changes rows->sections first and then tells
 * the table. The log keeps its order, and tests clear it before the step they want to look at.
 * Tests outside the fixture build their own environment, because they check bare cells or compare
 * a whole picture.
 */
#include "platform/ui/TableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/HeaderFooterView.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/UIClasses.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Colors.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/TreeDump.h"

namespace ui {
namespace {

// A cell class of its own, to check that reuse hands back the right class.
class AmountCell : public TableViewCell {
public:
    // A style other than the plain default lets a test see that a dequeued cell was really built
    // by this constructor.
    AmountCell() : TableViewCell(TableViewCellStyle::Value1) {}
    // Counts the times the cell was made ready for another row, which tells a cell that came back
    // from the queue from one just made.
    int reused = 0;
    void prepareForReuse() override {
        // The base version must still run, or the cell would miss the standard reset and the count
        // would stand for less than a real reuse.
        TableViewCell::prepareForReuse();
        ++reused;
    }
};

// A cell as tall as its text is long (ten points a character), for rows of
// automatic height.
class TallCell : public TableViewCell {
public:
    fnd::Size sizeThatFits(const fnd::Size& size) const override {
        // The width is passed through and the height follows the text alone: "aaaaa" gives 50
        // points, and an empty text gives 0.
        return {size.width, 10.0 * static_cast<double>(textLabel()->text().size())};
    }
};

// Rows in sections, as a screen keeps them, and every call the table makes
// on its data source and delegate, in order.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    // Starts as one section without rows, not as no sections at all. The table learns of a change
    // here only when a test tells it through an update, a reload or a new attach().
    std::vector<std::vector<std::string>> sections{{}};
    // Titles by section index. The list may be shorter than the sections: those past its end have
    // no title, while an empty string still counts as one.
    std::vector<std::string> headers;
    // One log for source and delegate calls together, so a test can compare the order across both.
    std::vector<std::string> calls;
    // Must be registered with the table before layout, since cells are dequeued with a path, and
    // that form throws for an unknown identifier.
    std::string identifier = "Cell";
    // Off by default, so that tests comparing the log for taps and edits do not find cell requests
    // in between.
    bool recordCells = false;
    bool deleteOnCommit = true;
    // Answered for every row alike. No value leaves the height to the table, which then uses 44
    // points a row in these tests.
    std::optional<double> rowHeight;
    // When set, the row selected in place of whichever row was tapped.
    std::optional<IndexPath> redirectSelection;
    // Checked before the redirection, so a refusal wins if both are set.
    bool refuseSelection = false;
    // Null leaves the table to its default Delete button; a configuration with an empty list of
    // actions turns swiping off instead.
    std::shared_ptr<SwipeActionsConfiguration> trailing;

    // Gives count texts numbered from 0, so numbered(3) is "Row 0", "Row 1", "Row 2" and a text
    // names its own index. A count of 0 gives an empty section.
    static std::vector<std::string> numbered(int count, const std::string& prefix = "Row ") {
        std::vector<std::string> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back(prefix + std::to_string(i));
        }
        return rows;
    }

    int64_t numberOfSectionsInTableView(TableView&) override {
        return static_cast<int64_t>(sections.size());
    }
    int64_t tableViewNumberOfRowsInSection(TableView&, int64_t section) override {
        // The index is not checked, so the table must ask only about sections it was told of by
        // numberOfSectionsInTableView.
        return static_cast<int64_t>(sections[static_cast<size_t>(section)].size());
    }
    TableViewCellPtr tableViewCellForRowAtIndexPath(TableView& table,
                                                    const IndexPath& path) override {
        if (recordCells) {
            calls.push_back("cell " + path.description());
        }
        auto cell = table.dequeueReusableCellWithIdentifier(identifier, path);
        // Set on each request, because a reused cell still carries the text of the row it showed
        // before.
        cell->textLabel()->setText(
            sections[static_cast<size_t>(path.section)][static_cast<size_t>(path.row)]);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&,
                                                                int64_t section) override {
        // Only the length of the list decides whether there is a title: with one entry, section 0
        // has a title and section 1 gets none.
        if (static_cast<size_t>(section) < headers.size()) {
            return headers[static_cast<size_t>(section)];
        }
        return std::nullopt;
    }
    void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style,
                                     const IndexPath& path) override {
        calls.push_back(std::string("commit ") +
                        (style == TableViewCellEditingStyle::Delete ? "delete " : "insert ") +
                        path.description());
        if (style == TableViewCellEditingStyle::Delete && deleteOnCommit) {
            auto& rows = sections[static_cast<size_t>(path.section)];
            // The row leaves the source before the table is told, because the table checks its own
            // count less the deletion against what the source now answers. With three rows, 3 - 1
            // must meet a source that already says 2.
            rows.erase(rows.begin() + path.row);
            table.deleteRowsAtIndexPaths({path}, TableViewRowAnimation::Automatic);
        }
    }
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath&) override { return true; }
    void tableViewMoveRowAtIndexPath(TableView&, const IndexPath& from,
                                     const IndexPath& to) override {
        calls.push_back("move " + from.description() + " " + to.description());
        // Source and target may be the same section. Both references stay valid, as only the inner
        // lists change and the outer list keeps its size.
        auto& source = sections[static_cast<size_t>(from.section)];
        // A copy, not a reference, because the erase below shifts or destroys the element.
        const std::string moved = source[static_cast<size_t>(from.row)];
        source.erase(source.begin() + from.row);
        auto& target = sections[static_cast<size_t>(to.section)];
        // The target index counts the rows after the removal. Moving row 0 to row 2 within {a, b,
        // c} first leaves {b, c}, and inserting at 2 gives {b, c, a}.
        target.insert(target.begin() + to.row, moved);
    }

    std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath&) override {
        return rowHeight;
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&,
                                                               const IndexPath& path) override {
        // Logged before the answer is chosen, so a refused tap still leaves a willSelect entry.
        calls.push_back("willSelect " + path.description());
        if (refuseSelection) {
            return std::nullopt;
        }
        return redirectSelection.value_or(path);
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& path) override {
        calls.push_back("didSelect " + path.description());
    }
    std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView&,
                                                                 const IndexPath& path) override {
        calls.push_back("willDeselect " + path.description());
        // Returning the same path lets the deselection go ahead.
        return path;
    }
    void tableViewDidDeselectRowAtIndexPath(TableView&, const IndexPath& path) override {
        calls.push_back("didDeselect " + path.description());
    }
    void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView&,
                                                           const IndexPath& path) override {
        calls.push_back("accessory " + path.description());
    }
    std::shared_ptr<SwipeActionsConfiguration>
    tableViewTrailingSwipeActionsConfigurationForRowAtIndexPath(TableView&,
                                                                const IndexPath&) override {
        return trailing;
    }
    void tableViewWillBeginEditingRowAtIndexPath(TableView&, const IndexPath& path) override {
        calls.push_back("willBeginEditing " + path.description());
    }
    void tableViewDidEndEditingRowAtIndexPath(TableView&,
                                              const std::optional<IndexPath>& path) override {
        // The table may have no path to give for the row that ended editing; the log then says
        // "none" instead of reading an empty optional.
        calls.push_back("didEndEditing " + (path ? path->description() : std::string("none")));
    }
};

// Keeps the order of the cells given, so front() and back() of the result are the texts of the
// first and last cell.
std::vector<std::string> textsOf(const std::vector<TableViewCellPtr>& cells) {
    std::vector<std::string> texts;
    for (const auto& cell : cells) {
        texts.push_back(cell->textLabel()->text());
    }
    return texts;
}

class TableViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        window = create<Window>(fnd::Rect(0, 0, 320, 480));
        window->makeKeyAndVisible();
        // 440 points hold exactly ten rows of 44, so the expected counts come out whole when the
        // offset is a multiple of 44.
        table = create<TableView>(fnd::Rect(0, 0, 320, 440));
        // Without this the scroll view could add insets of its own, and content offset 0 would no
        // longer put row 0 at the table's top edge.
        table->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
        table->registerCellClass<TableViewCell>("Cell");
        window->addSubview(table);
        // Only a default: a test that needs a subclass puts its own object here before calling
        // attach().
        rows = std::make_shared<Rows>();
        rows->sections = {Rows::numbered(100)};
    }
    // Hands over whatever rows points to at this moment, so replacing rows later has no effect on
    // the table until the next call. The layout at the end is what brings the cells in.
    void attach() {
        table->setDataSource(rows);
        table->setDelegate(rows);
        table->layoutIfNeeded();
    }

    // Declared first and so destroyed last, which keeps the environment in place while the window,
    // the table and the rows go away.
    testing::EnvironmentScope scope;
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Rows> rows;
};

TEST_F(TableViewTest, AsksForTheVisibleRowsOnlyAndReusesCellsThatScrollOut) {
    rows->recordCells = true;
    // Only the source is set here. Without a delegate the rows take the table's own height of 44
    // points.
    table->setDataSource(rows);
    EXPECT_TRUE(rows->calls.empty()) << "cells are asked for at layout, not when the source is set";
    table->layoutIfNeeded();
    // 440 points of 44-point rows: rows 0 to 9.
    ASSERT_EQ(rows->calls.size(), 10u);
    EXPECT_EQ(rows->calls.front(), "cell [0, 0]");
    EXPECT_EQ(rows->calls.back(), "cell [0, 9]");
    // The content covers all 100 rows, 100 × 44 = 4400, although just ten of them have cells.
    EXPECT_EQ(table->contentSize().height, 4400);

    // Plain pointers are enough, as they are compared for identity and never followed.
    std::set<TableViewCell*> first;
    for (const auto& cell : table->visibleCells()) {
        first.insert(cell.get());
    }
    // Moves by exactly ten rows, so the first ten all leave and their cells can serve rows 10 to
    // 19 without a new one being made.
    table->setContentOffset({0, 440});
    const auto shown = table->visibleCells();
    EXPECT_EQ(textsOf(shown).front(), "Row 10");
    EXPECT_EQ(textsOf(shown).back(), "Row 19");
    for (const auto& cell : shown) {
        EXPECT_EQ(first.count(cell.get()), 1u) << "a cell was made although ten waited";
    }
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0}), nullptr);
    ASSERT_NE(table->cellForRowAtIndexPath({0, 12}), nullptr);
    // Frames are in content coordinates: 12 × 44 = 528, whatever the scroll offset is.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 12})->frame(), fnd::Rect(0, 528, 320, 44));
    EXPECT_EQ(table->indexPathForCell(*table->cellForRowAtIndexPath({0, 12})), (IndexPath{0, 12}));

    // A row half in view has a cell.
    table->setContentOffset({0, 20});
    // The window of 20 to 460 touches row 0 (0 to 44) at its top and row 10 (440 to 484) at its
    // bottom, which makes eleven rows.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 11u);
}

TEST_F(TableViewTest, ReuseHandsBackACellOfTheRegisteredClass) {
    table->registerCellClass<AmountCell>("Amount");
    // Works before any data source is set: a registered identifier with nothing waiting makes a
    // new cell.
    auto made = table->dequeueReusableCellWithIdentifier("Amount", {0, 0});
    ASSERT_TRUE(std::dynamic_pointer_cast<AmountCell>(made));
    EXPECT_EQ(made->reuseIdentifier(), "Amount");
    EXPECT_EQ(made->style(), TableViewCellStyle::Value1);

    // Through the table: the cells of rows that scroll out come back
    // prepared, each to its own identifier.
    rows->identifier = "Amount";
    attach();
    auto cell = std::dynamic_pointer_cast<AmountCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    // Twenty rows down, so none of the rows shown at first remains and row 0's cell has to come
    // back for a later row.
    table->setContentOffset({0, 880});
    table->layoutIfNeeded();
    // Prepared once for its one reuse; a second call here would mean the table resets a cell more
    // often than it hands it out.
    EXPECT_EQ(cell->reused, 1);
    EXPECT_EQ(cell->superview(), table);
}

TEST_F(TableViewTest, DequeueingAnUnknownIdentifier) {
    // The two forms differ on an unknown identifier: without a path the answer is null, for
    // callers that then make the cell themselves, and with a path it is an exception.
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Nobody"), nullptr);
    EXPECT_THROW(table->dequeueReusableCellWithIdentifier("Nobody", {0, 0}),
                 InternalInconsistencyError);

    // By class name and by layout.
    EXPECT_FALSE(table->registerCellClassNamed("Label", "Label"));
    EXPECT_FALSE(table->registerCellClassNamed("NoSuchClass", "X"));
    ASSERT_TRUE(table->registerCellClassNamed("TableViewCell", "Named"));
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier("Named", {0, 0})->reuseIdentifier(),
              "Named");
    // The layouts are registered globally under a name, not in the table, so the entry is removed
    // below to keep it from later tests.
    Layouts::add("SubtitleRowForTest", [](LayoutContext& context) {
        return Layouts::TopLevelObjects{context.make<TableViewCell>(TableViewCellStyle::Subtitle)};
    });
    table->registerCellLayout("SubtitleRowForTest", "Subtitle");
    auto fromLayout = table->dequeueReusableCellWithIdentifier("Subtitle", {0, 0});
    ASSERT_NE(fromLayout, nullptr);
    EXPECT_EQ(fromLayout->style(), TableViewCellStyle::Subtitle);
    EXPECT_EQ(fromLayout->reuseIdentifier(), "Subtitle");
    EXPECT_TRUE(fromLayout->isFromLayout());
    Layouts::remove("SubtitleRowForTest");

    // Headers by layout: the layout's header view, with the identifier, waiting views first.
    EXPECT_EQ(table->dequeueReusableHeaderFooterViewWithIdentifier("Band"), nullptr);
    Layouts::add("BandHeaderForTest", [](LayoutContext& context) {
        // A plain view comes first on purpose: the table has to pick the top-level object that is
        // a header view, not simply the first one.
        return Layouts::TopLevelObjects{context.make<View>(), context.make<HeaderFooterView>()};
    });
    table->registerHeaderFooterLayout("BandHeaderForTest", "Band");
    auto band = table->dequeueReusableHeaderFooterViewWithIdentifier("Band");
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->reuseIdentifier(), "Band");
    EXPECT_TRUE(band->isFromLayout());
    Layouts::remove("BandHeaderForTest");
}

TEST_F(TableViewTest, ADataSourceThatGivesNoCellIsAnError) {
    class NoCells : public Rows {
        TableViewCellPtr tableViewCellForRowAtIndexPath(TableView&, const IndexPath&) override {
            // A null cell is an error even though the row count is right, since the table has
            // nothing to place at that row.
            return nullptr;
        }
    };
    auto source = std::make_shared<NoCells>();
    source->sections = {{"a"}};
    table->setDataSource(source);
    // The exception comes at layout, where cells are asked for; setting the source above does not
    // raise it.
    EXPECT_THROW(table->layoutIfNeeded(), InternalInconsistencyError);
}

TEST_F(TableViewTest, SectionsHeadersFootersAndTheTableHeaderPlaceTheRows) {
    rows->sections = {{"a", "b"}, {"c"}, {"d"}};
    rows->headers = {"First", "", "Third"};
    // Only the height of 60 matters. The width of 10 is there to show that the table stretches its
    // header view to its own 320 points.
    auto header = create<View>(fnd::Rect(0, 0, 10, 60));
    table->setTableHeaderView(header);
    attach();
    // Section 1 has an empty title: a title all the same. Section heights:
    // 28 + 2 × 44, 28 + 44, 28 + 44.
    EXPECT_EQ(table->rectForHeaderInSection(0), fnd::Rect(0, 60, 320, 28));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), fnd::Rect(0, 132, 320, 44));
    EXPECT_EQ(table->rectForSection(1), fnd::Rect(0, 176, 320, 72));
    EXPECT_EQ(table->rectForRowAtIndexPath({2, 0}), fnd::Rect(0, 276, 320, 44));
    EXPECT_EQ(table->contentSize().height, 320);
    EXPECT_EQ(header->frame(), fnd::Rect(0, 0, 320, 60));
    // The height 150 falls into row 1, which covers 132 to 176, while 70 falls into the section
    // header, which covers 60 to 88.
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 150}), (IndexPath{0, 1}));
    EXPECT_EQ(table->indexPathForRowAtPoint({10, 70}), std::nullopt) << "a header is no row";
    // A path beyond the last section gives an empty rectangle rather than an exception.
    EXPECT_EQ(table->rectForRowAtIndexPath({3, 0}), fnd::Rect());

    auto third = std::dynamic_pointer_cast<HeaderFooterView>(table->headerViewForSection(2));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->textLabel()->text(), "Third");
    EXPECT_EQ(third->frame(), fnd::Rect(0, 248, 320, 28));
    EXPECT_EQ(table->footerViewForSection(0), nullptr);

    // The delegate's heights win over the automatic ones.
    class Sized : public Rows {
    public:
        std::optional<double> tableViewHeightForHeaderInSection(TableView&, int64_t s) override {
            // No value means that the delegate has no opinion on this section, and the table falls
            // back to its automatic height.
            return s == 0 ? std::optional<double>(50) : std::nullopt;
        }
        std::optional<double> tableViewHeightForFooterInSection(TableView&, int64_t) override {
            return 10;
        }
    };
    auto sized = std::make_shared<Sized>();
    // Only the rows are copied, not the titles, so section 1 has no title and its automatic header
    // height is 0.
    sized->sections = rows->sections;
    // Taken away so that section 0 starts at 0 in the sums below.
    table->setTableHeaderView(nullptr);
    table->setDataSource(sized);
    table->setDelegate(sized);
    EXPECT_EQ(table->rectForHeaderInSection(0).height(), 50);
    EXPECT_EQ(table->rectForHeaderInSection(1).height(), 0) << "plain style, no title";
    // Section 0 takes 50 + 2 × 44 + 10 = 148 points. Section 1 has no header, its one row ends at
    // 148 + 44 = 192, and its footer begins there.
    EXPECT_EQ(table->rectForFooterInSection(1), fnd::Rect(0, 192, 320, 10));
}

// Rows of their own heights, none among them, in sections with headers: the rows a rectangle
// holds are exactly those whose own rectangle reaches into it (a row that only touches its
// edge, or of no height at the edge, is outside), wherever the rectangle lies.
TEST_F(TableViewTest, TheRowsInARectAreThoseThatReachIntoIt) {
    struct Heights : Rows {
        std::vector<std::vector<double>> heights;
        std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, const IndexPath& path) override {
            return heights[static_cast<size_t>(path.section)][static_cast<size_t>(path.row)];
        }
    };
    auto heights = std::make_shared<Heights>();
    // Rows of no height stand first, last, alone and next to each other, and one section has no
    // rows. These are the places where a search by position could stop a row too early or too
    // late.
    heights->heights = {{0, 10, 0, 0, 25, 10, 0}, {}, {0, 40, 5, 0}, {30, 30}};
    heights->headers = {"First", "Empty", "Third", "Fourth"};
    // The sections are built from the heights so that both always have the same shape; the height
    // lookup above does not check its indexes.
    heights->sections.clear();
    for (const auto& section : heights->heights) {
        heights->sections.push_back(Rows::numbered(static_cast<int>(section.size())));
    }
    rows = heights;
    attach();
    // The slow but plain answer to compare with: it goes through every row and keeps those that
    // overlap.
    const auto byRect = [&](const fnd::Rect& rect) {
        std::vector<IndexPath> paths;
        for (int64_t s = 0; s < table->numberOfSections(); ++s) {
            for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
                const auto row = table->rectForRowAtIndexPath({s, r});
                // Both comparisons are strict, so touching is not enough. A row from 28 to 38 is
                // outside a rectangle that starts at 38, but inside one of no height at 30. A row
                // of no height at 28 is inside 20 to 40 and outside a rectangle starting at 28.
                if (row.origin.y < cg::maxY(rect) && cg::maxY(row) > cg::minY(rect)) {
                    paths.push_back({s, r});
                }
            }
        }
        return paths;
    };
    // Rectangles that begin or end at every row's edges, a point before or after them, and
    // beyond the rows.
    const double end = table->contentSize().height;
    // One position before the content and one after its end, so that rectangles that miss every
    // row are tried too.
    std::vector<double> edges{-10, end + 10};
    for (int64_t s = 0; s < table->numberOfSections(); ++s) {
        for (int64_t r = 0; r < table->numberOfRowsInSection(s); ++r) {
            const auto row = table->rectForRowAtIndexPath({s, r});
            edges.push_back(row.origin.y);
            edges.push_back(cg::maxY(row));
        }
    }
    std::vector<fnd::Rect> rects{fnd::Rect(0, 0, 320, end)};
    for (double edge : edges) {
        // Each edge gives 3 positions × 4 heights × 2 directions = 24 rectangles. The 13 rows give
        // 26 edges, and with the two outer positions that makes 28 × 24 = 672, plus the one over
        // the whole content.
        for (double y : {edge - 1, edge, edge + 1}) {
            for (double h : {0.0, 1.0, 10.0, 40.0}) {
                rects.push_back(fnd::Rect(0, y, 320, h));
                // The same rectangle ending at y instead of beginning there, which tests the other
                // edge of the search.
                rects.push_back(fnd::Rect(0, y - h, 320, h));
            }
        }
    }
    for (const auto& rect : rects) {
        SCOPED_TRACE(std::to_string(rect.origin.y) + " + " + std::to_string(rect.size.height));
        EXPECT_EQ(table->indexPathsForRowsInRect(rect), byRect(rect));
    }
}

TEST_F(TableViewTest, AutomaticRowsTakeTheHeightOfTheirCells) {
    table->registerCellClass<TallCell>("Tall");
    rows->identifier = "Tall";
    rows->sections = {{"aaaaa", "aaaaaaaaaa", "aaa"}};
    // This value asks the table to measure each row by its cell's sizeThatFits instead of taking
    // the delegate's number as the height.
    rows->rowHeight = TableView::kAutomaticDimension;
    // The estimate differs from every real height here, 50, 100 and 30, so a row left at its
    // estimate would show up in the rectangles below.
    table->setEstimatedRowHeight(44);
    attach();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}), fnd::Rect(0, 0, 320, 50));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), fnd::Rect(0, 50, 320, 100));
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), fnd::Rect(0, 150, 320, 30));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->frame().origin.y, 150);
    // The sum of the measured heights, 50 + 100 + 30; three estimates would have given 132.
    EXPECT_EQ(table->contentSize().height, 180);
}

// Batch updates: what the table accepts and refuses, given the rows per
// section before and after the data source changed.
struct BatchCase {
    const char* name;
    // Rows per section at the time the table last counted them.
    std::vector<int> before;
    std::vector<int> after;
    // Runs after the source has already changed to the counts in after, as the table expects of a
    // screen.
    std::function<void(TableView&)> update;
    // False means that the update must throw and leave the table as it was before.
    bool accepted;
};

TEST_F(TableViewTest, BatchUpdatesWhoseCountsDoNotAddUpAreRefused) {
    const std::vector<BatchCase> cases = {
        {"insert a row",
         {3},
         {4},
         [](TableView& t) {
             // 3 rows and 1 inserted make 4, which is what the source now answers.
             t.insertRowsAtIndexPaths({{0, 1}}, {});
         },
         true},
        {"insert without a new row",
         {3},
         {3},
         [](TableView& t) {
             // The table expects 3 + 1 = 4 rows, but the source still has 3.
             t.insertRowsAtIndexPaths({{0, 1}}, {});
         },
         false},
        {"delete two rows",
         {3},
         {1},
         [](TableView& t) {
             // Both paths count the rows as they were before the update: row 2 is the last of
             // three, and deleting row 0 alongside it does not shift it.
             t.deleteRowsAtIndexPaths({{0, 0}, {0, 2}}, {});
         },
         true},
        {"delete a row that is not there",
         {3},
         {2},
         [](TableView& t) {
             // The sum would fit, 3 - 1 = 2. The refusal comes from the path, since the old rows
             // run from 0 to 2.
             t.deleteRowsAtIndexPaths({{0, 3}}, {});
         },
         false},
        {"the count changed with nothing said",
         {3},
         {4},
         [](TableView& t) {
             // A reload exchanges a row and does not change the count, so the fourth row of the
             // source remains unexplained.
             t.reloadRowsAtIndexPaths({{0, 0}}, {});
         },
         false},
        {"move between sections",
         {2, 2},
         {1, 3},
         [](TableView& t) {
             // The start is a path among the old rows and the target one among the new: section 1
             // grows from 2 rows to 3, and index 2 is its new last place.
             t.moveRowAtIndexPath({0, 0}, {1, 2});
         },
         true},
        {"insert a section", {2}, {2, 5}, [](TableView& t) { t.insertSections({1}, {}); }, true},
        {"delete a section and insert in the other",
         {2, 2},
         {3},
         [](TableView& t) {
             // Grouped because the two steps add up only together. The deletion alone would leave
             // one section of 2 rows, while the source already answers 3.
             t.beginUpdates();
             t.deleteSections({0}, {});
             // Section 0 here is a new index. The old section 0 is gone, so this is the old
             // section 1, which grows from 2 rows to 3.
             t.insertRowsAtIndexPaths({{0, 0}}, {});
             t.endUpdates();
         },
         true},
        {"a section count off by one",
         {2, 2},
         {2},
         [](TableView& t) {
             // The source has lost a whole section, which a row insertion cannot account for.
             t.insertRowsAtIndexPaths({{0, 2}}, {});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rows->sections.clear();
        for (int count : c.before) {
            rows->sections.push_back(Rows::numbered(count));
        }
        // Attaching again makes the table count afresh, so each case starts from its own before
        // counts and not from what the last one left.
        attach();
        // The cells are kept as pointers, so the comparison after a refused update is about
        // identity and order, not about texts.
        const auto cellsBefore = table->visibleCells();
        rows->sections.clear();
        for (int count : c.after) {
            rows->sections.push_back(Rows::numbered(count, "New "));
        }
        if (c.accepted) {
            EXPECT_NO_THROW(c.update(*table));
            ASSERT_EQ(table->numberOfSections(), static_cast<int64_t>(c.after.size()));
            for (size_t s = 0; s < c.after.size(); ++s) {
                EXPECT_EQ(table->numberOfRowsInSection(static_cast<int64_t>(s)), c.after[s]);
            }
            // The largest case has 2 + 5 = 7 rows, or 308 points, and no section has a header.
            // Every row therefore fits into the 440 points and has a cell.
            EXPECT_EQ(table->visibleCells().size(),
                      static_cast<size_t>(std::accumulate(c.after.begin(), c.after.end(), 0)));
        } else {
            EXPECT_THROW(c.update(*table), InternalInconsistencyError);
            // Nothing changed: the old counts and the old cells.
            ASSERT_EQ(table->numberOfSections(), static_cast<int64_t>(c.before.size()));
            for (size_t s = 0; s < c.before.size(); ++s) {
                EXPECT_EQ(table->numberOfRowsInSection(static_cast<int64_t>(s)), c.before[s]);
            }
            EXPECT_EQ(table->visibleCells(), cellsBefore);
        }
    }
}

TEST_F(TableViewTest, SurvivingRowsKeepTheirCellsAndSelectionThroughAnUpdate) {
    rows->sections = {{"a", "b", "c"}};
    attach();
    // The cells are held here so that they can be recognised after the update, wherever their rows
    // have moved.
    auto b = table->cellForRowAtIndexPath({0, 1});
    auto c = table->cellForRowAtIndexPath({0, 2});
    table->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);

    rows->sections = {{"new", "a", "b*", "c"}};
    table->beginUpdates();
    // An insertion names a place among the new rows, whereas the reload below names an old row.
    // Old row 1 is "b", which the insertion at 0 pushes to row 2.
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Automatic);
    table->reloadRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Automatic);
    table->endUpdates();

    // The reloaded row (old 1) has a new cell with the new text; old 2
    // moved to 3 with its cell and its selection.
    EXPECT_NE(table->cellForRowAtIndexPath({0, 2}), b);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel()->text(), "b*");
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3}), c);
    // Row 3 begins at 3 × 44 = 132, so the kept cell has been moved and not merely assigned to
    // another path.
    EXPECT_EQ(c->frame().origin.y, 132);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3}));
    EXPECT_TRUE(c->isSelected());
    EXPECT_EQ(textsOf(table->visibleCells()), (std::vector<std::string>{"new", "a", "b*", "c"}));

    // A deleted selected row takes its selection with it.
    rows->sections = {{"new", "a", "b*"}};
    table->deleteRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Fade);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_FALSE(c->isSelected()) << "a cell waiting for reuse shows no selection";
}

TEST_F(TableViewTest, AnEmptyBatchTakesTheRowHeightsAgain) {
    rows->sections = {{"a", "b"}};
    rows->rowHeight = 44;
    attach();
    auto b = table->cellForRowAtIndexPath({0, 1});
    rows->rowHeight = 100;
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 44) << "until asked again";
    // A batch with nothing in it changes no counts, but it makes the table ask for the heights
    // again without giving up cells as a reload may.
    table->beginUpdates();
    table->endUpdates();
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 0}).height(), 100);
    // The row rectangles are right as soon as the batch ends; the layout pass brings the cells'
    // frames in line with them.
    table->layoutIfNeeded();
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), b) << "the rows keep their cells";
    EXPECT_EQ(b->frame().origin.y, 100);
}

TEST_F(TableViewTest, PerformBatchUpdatesCompletesOnTheNextTurn) {
    rows->sections = {{"a"}};
    attach();
    bool finished = false;
    table->performBatchUpdates(
        [&] {
            // The source changes inside the block, together with the call that explains it, so
            // that the counts agree when the batch closes.
            rows->sections[0].push_back("b");
            table->insertRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::None);
        },
        [&](bool done) { finished = done; });
    // The completion is not called from within performBatchUpdates, even though the animation is
    // None; it needs a turn of the run loop.
    EXPECT_FALSE(finished);
    testing::runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);

    // An update that throws inside the block leaves the table able to take
    // the next one.
    EXPECT_THROW(table->performBatchUpdates([&] { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    rows->sections[0].push_back("c");
    EXPECT_NO_THROW(table->insertRowsAtIndexPaths({{0, 2}}, TableViewRowAnimation::None));
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
}

TEST_F(TableViewTest, TappingRowsSelectsThemThroughTheDelegate) {
    attach();
    testing::tapRow(table, {0, 2});
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"willSelect [0, 2]", "didSelect [0, 2]"}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 2})->isHighlighted());

    rows->calls.clear();
    testing::tapRow(table, {0, 4});
    // The delegate is asked about the new row before the old one is given up, so a refusal can
    // leave the old selection untouched. didSelect comes last, when the change is complete.
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"willSelect [0, 4]", "willDeselect [0, 2]",
                                                     "didDeselect [0, 2]", "didSelect [0, 4]"}));
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 4}}));

    // The delegate may move the selection elsewhere or refuse it.
    rows->calls.clear();
    rows->redirectSelection = IndexPath{0, 5};
    testing::tapRow(table, {0, 1});
    // Row 1 was tapped, but the row the delegate named is the selected one.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));
    rows->redirectSelection.reset();
    rows->refuseSelection = true;
    testing::tapRow(table, {0, 7});
    // A refused tap does not clear what was selected before.
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 5}));

    // From code: no delegate calls.
    rows->refuseSelection = false;
    rows->calls.clear();
    // Row 30 begins at 30 × 44 = 1320. The furthest offset is 4400 - 440 = 3960, so the row can
    // reach the top without being held back by the content's end.
    table->selectRowAtIndexPath(IndexPath{0, 30}, false, TableViewScrollPosition::Top);
    table->deselectRowAtIndexPath({0, 30}, false);
    EXPECT_TRUE(rows->calls.empty());
    EXPECT_EQ(table->contentOffset().y, 30 * 44) << "scrolled the row to the top";
    // Row 5 is not selected any more either: selecting row 30 from code replaced it, and then row
    // 30 was deselected.
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(TableViewTest, SelectionSettings) {
    attach();
    table->setAllowsMultipleSelection(true);
    testing::tapRow(table, {0, 1});
    testing::tapRow(table, {0, 3});
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}, {0, 3}}));
    rows->calls.clear();
    // With multiple selection a tap on a selected row takes it out again, and the delegate is
    // asked with the deselect calls only, without willSelect.
    testing::tapRow(table, {0, 1});
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"willDeselect [0, 1]", "didDeselect [0, 1]"}));
    EXPECT_NE(testing::dumpTree(*window).find("selectedRows=[0, 3]"), std::string::npos)
        << testing::dumpTree(*window);

    table->setAllowsMultipleSelection(false);
    // Leaves open whether one selected row is kept or none; the rule is that more than one cannot
    // remain.
    EXPECT_TRUE(table->indexPathsForSelectedRows().size() <= 1);
    table->setAllowsSelection(false);
    rows->calls.clear();
    testing::tapRow(table, {0, 2});
    EXPECT_TRUE(rows->calls.empty());
    // Row 3 was selected before both settings changed, so this also shows that no old selection
    // outlives them.
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    // A drag that scrolls is no tap: nothing is selected.
    table->setAllowsSelection(true);
    // The finger moves up by 200 points, which moves the content offset down the table, to a value
    // above 0.
    testing::pan(table, {0, -200}, {.holdAtEnd = true});
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_GT(table->contentOffset().y, 0);
}

TEST_F(TableViewTest, TheDetailButtonTellsTheDelegateInsteadOfSelecting) {
    attach();
    // Set on the cell itself, as the data source gives its cells no accessory. The layout that
    // follows gives the button its place.
    table->cellForRowAtIndexPath({0, 1})->setAccessoryType(
        TableViewCellAccessoryType::DetailButton);
    table->layoutIfNeeded();
    // The point is relative to the row: 310 of 320 points is on the button at the trailing edge,
    // and 22 is the middle of a 44-point row. The second tap, at 100, is on the row's body.
    testing::tapRow(table, {0, 1}, {310, 22});
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"accessory [0, 1]"}));
    testing::tapRow(table, {0, 1}, {100, 22});
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));
}

TEST_F(TableViewTest, SwipingUncoversTheDefaultDeleteWhichCommitsThroughTheDataSource) {
    rows->sections = {{"a", "b", "c"}};
    attach();
    // The source has no trailing configuration set, so the table falls back to its own Delete
    // action.
    testing::swipeRow(table, {0, 1});
    ASSERT_EQ(table->indexPathOfSwipedRow(), (IndexPath{0, 1}));
    ASSERT_NE(table->shownSwipeActions(), nullptr);
    ASSERT_EQ(table->shownSwipeActions()->actions().size(), 1u);
    EXPECT_EQ(table->shownSwipeActions()->actions()[0]->title(), "Delete");
    EXPECT_EQ(table->shownSwipeActions()->actions()[0]->style(),
              ContextualAction::Style::Destructive);
    auto cell = table->cellForRowAtIndexPath({0, 1});
    EXPECT_TRUE(cell->isShowingSwipeActions());
    // The content moves left by one button's width, which uncovers exactly the one button at the
    // trailing edge.
    EXPECT_EQ(cell->contentView()->frame().origin.x, -TableViewCell::kSwipeButtonWidth);

    // The tap lands on the uncovered button at the trailing edge.
    rows->calls.clear();
    testing::tapRow(table, {0, 1}, {300, 22});
    // The commit comes first, and the path given afterwards is the one the row had when it was
    // swiped, although by then another row, "c", stands there.
    EXPECT_EQ(rows->calls,
              (std::vector<std::string>{"commit delete [0, 1]", "didEndEditing [0, 1]"}));
    EXPECT_EQ(textsOf(table->visibleCells()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(table->indexPathOfSwipedRow(), std::nullopt);
    // The cell has lost its row, but it can be used again, so it must not keep its buttons
    // uncovered.
    EXPECT_FALSE(cell->isShowingSwipeActions());
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt) << "the tap selected nothing";
}

TEST_F(TableViewTest, SwipeActionsOfTheDelegate) {
    rows->sections = {{"a", "b"}};
    std::vector<std::string> chosen;
    auto flag = ContextualAction::contextualActionWithStyle(
        ContextualAction::Style::Normal, "Flag",
        [&](ContextualAction& action, View& source, const ContextualAction::Completion& done) {
            // The cast relies on the table passing the row's cell as the source view; the expected
            // text "Flag on a" shows that it is the cell of row 0.
            chosen.push_back(action.title() + " on " +
                             static_cast<TableViewCell&>(source).textLabel()->text());
            // Calling the completion at once lets the buttons close right after the action. The
            // Archive action below never calls it, so its buttons stay.
            done(true);
        });
    auto archive = ContextualAction::contextualActionWithStyle(
        ContextualAction::Style::Normal, "Archive",
        [&](ContextualAction& action, View&, const ContextualAction::Completion&) {
            chosen.push_back(action.title());
        });
    // The first action sits at the trailing edge. With buttons 74 points wide Flag covers 246 to
    // 320, and the tap at 320 - 74 - 10 = 236 lands on Archive beside it.
    rows->trailing = SwipeActionsConfiguration::configurationWithActions({flag, archive});
    attach();

    testing::swipeRow(table, {0, 0});
    ASSERT_EQ(table->indexPathOfSwipedRow(), (IndexPath{0, 0}));
    // Archive sits second from the edge, and leaves the buttons showing
    // until its completion is called.
    testing::tapRow(table, {0, 0}, {320 - 74 - 10, 22});
    EXPECT_EQ(chosen, (std::vector<std::string>{"Archive"}));
    EXPECT_EQ(table->indexPathOfSwipedRow(), (IndexPath{0, 0}));
    // The index counts the actions as configured, so 0 is Flag. Its completion closes the buttons,
    // and the same call then answers false.
    EXPECT_TRUE(table->performSwipeAction(0));
    EXPECT_EQ(chosen, (std::vector<std::string>{"Archive", "Flag on a"}));
    EXPECT_EQ(table->indexPathOfSwipedRow(), std::nullopt);
    EXPECT_FALSE(table->performSwipeAction(0)) << "nothing shows any more";

    // A tap elsewhere covers the buttons again, without selecting.
    testing::swipeRow(table, {0, 1});
    testing::tapRow(table, {0, 0});
    EXPECT_EQ(table->indexPathOfSwipedRow(), std::nullopt);
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);

    // A configuration without actions turns swiping off; so does a row the
    // data source does not let edit, for the default.
    rows->trailing = SwipeActionsConfiguration::configurationWithActions({});
    testing::swipeRow(table, {0, 1});
    EXPECT_EQ(table->indexPathOfSwipedRow(), std::nullopt);
    // The leading edge has no default action, so without a configuration from the delegate there
    // is none at all.
    EXPECT_EQ(table->swipeActionsConfigurationForRowAtIndexPath({0, 1}, SwipeEdge::Leading),
              nullptr);
}

// An action with a picture shows the picture in its button, at its own size over the button's
// colour; the screens give a nearly clear action a picture of its title in their tint.
TEST_F(TableViewTest, ASwipeButtonShowsItsActionsPictureOverItsColour) {
    rows->sections = {{"a", "b"}};
    // 10 × 10 opaque green pixels, a colour found neither in the button's blue nor in the cell.
    const std::vector<cg::Pixel> square(100, cg::Pixel{0, 255, 0, 255});
    auto picture = cg::Image::imageWithPixels(10, 10, square);
    ASSERT_TRUE(picture);
    // The empty title keeps letters out of the places where pixels are read.
    auto hide = ContextualAction::contextualActionWithStyle(
        ContextualAction::Style::Normal, "", [](ContextualAction&, View&, const ContextualAction::Completion&) {});
    hide->setImage(picture);
    hide->setBackgroundColor(testing::kBlue);
    rows->trailing = SwipeActionsConfiguration::configurationWithActions({hide});
    attach();
    testing::swipeRow(table, {0, 0});
    ASSERT_EQ(table->indexPathOfSwipedRow(), (IndexPath{0, 0}));
    // At scale 1 a pixel is a point, so frame coordinates can be used directly to read the image.
    auto image = Renderer::imageOfView(*window, 1, true);
    ASSERT_TRUE(image);
    auto cell = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(cell);
    const int middleY = int(cell->frame().origin.y + cell->frame().height() / 2);
    // The middle of the single button, which is uncovered at the trailing edge of the 320-point
    // row.
    const int middleX = int(320 - TableViewCell::kSwipeButtonWidth / 2);
    struct Case {
        const char* what;
        // Distance from the button's middle. The picture reaches 5 points to each side and the
        // button 37, so 15 is beside the picture and still on the button.
        int dx;
        cg::Pixel expected;
    };
    const Case cases[] = {
        {"the picture in the button's middle", 0, {0, 255, 0, 255}},
        {"the button's colour beside it", 15, {0, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cg::Pixel pixel = image->pixelAt(middleX + c.dx, middleY);
        EXPECT_EQ(int(pixel.red), int(c.expected.red));
        EXPECT_EQ(int(pixel.green), int(c.expected.green));
        EXPECT_EQ(int(pixel.blue), int(c.expected.blue));
    }
}

TEST_F(TableViewTest, EditingShowsControlsThatDeleteOrInsert) {
    class Editable : public Rows {
    public:
        std::optional<TableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(
            TableView&, const IndexPath& path) override {
            // Row 2 gets the answer Delete here too, but since it may not be edited its cell must
            // end with the style None.
            return path.row == 0 ? TableViewCellEditingStyle::Insert
                                 : TableViewCellEditingStyle::Delete;
        }
        bool tableViewCanEditRowAtIndexPath(TableView&, const IndexPath& path) override {
            return path.row != 2;
        }
    };
    auto editable = std::make_shared<Editable>();
    editable->sections = {{"add", "b", "fixed"}};
    rows = editable;
    attach();
    table->setEditing(true, false);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->isEditing());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->editingStyle(),
              TableViewCellEditingStyle::Insert);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->editingStyle(),
              TableViewCellEditingStyle::Delete);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->editingStyle(),
              TableViewCellEditingStyle::None);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->contentView()->frame().origin.x,
              TableViewCell::kEditingIndent);

    // 15 points from the left is on the control that the shifted content uncovers. An insert
    // control commits at once, without a second step.
    testing::tapRow(table, {0, 0}, {15, 22});
    EXPECT_EQ(editable->calls, (std::vector<std::string>{"commit insert [0, 0]"}));
    // A delete control uncovers the Delete button first.
    editable->calls.clear();
    testing::tapRow(table, {0, 1}, {15, 22});
    EXPECT_EQ(table->indexPathOfSwipedRow(), (IndexPath{0, 1}));
    // Whether the table announces the start of editing here is left open; what must not have
    // happened yet is a commit.
    EXPECT_TRUE(editable->calls.empty() ||
                editable->calls == std::vector<std::string>{"willBeginEditing [0, 1]"});
    // Presses the uncovered Delete from code. The commit removes "b", so "fixed" becomes row 1,
    // the row tapped below.
    EXPECT_TRUE(table->performSwipeAction(0));
    EXPECT_EQ(editable->sections[0], (std::vector<std::string>{"add", "fixed"}));
    // Rows do not select while editing unless allowed.
    testing::tapRow(table, {0, 1}, {200, 22});
    // The tap at 200 is on the row's body, away from the control, so only the editing mode can
    // have kept it from selecting.
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    table->setAllowsSelectionDuringEditing(true);
    testing::tapRow(table, {0, 1}, {200, 22});
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 1}));

    // Swiping is for rows out of editing mode.
    table->setEditing(false);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0})->isEditing());
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->contentView()->frame().origin.x, 0);
}

TEST_F(TableViewTest, MovingARowByHandKeepsItsCell) {
    rows->sections = {{"a", "b"}, {"c"}};
    attach();
    auto a = table->cellForRowAtIndexPath({0, 0});
    // Section 1 has one row, so the target index 1 means its end. The table has the source move
    // its data and adjusts its own counts without an insert or delete from the test.
    ASSERT_TRUE(table->moveRowByUser({0, 0}, {1, 1}));
    EXPECT_EQ(rows->calls, (std::vector<std::string>{"move [0, 0] [1, 1]"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({1, 1}), a);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(table->numberOfRowsInSection(1), 2);
    EXPECT_EQ(rows->sections, (std::vector<std::vector<std::string>>{{"b"}, {"c", "a"}}));
    // A target or start that does not exist is refused with false rather than an exception.
    // Section 1 has two rows by now, and section 4 was never there.
    EXPECT_FALSE(table->moveRowByUser({0, 0}, {1, 5})) << "beyond the section's end";
    EXPECT_FALSE(table->moveRowByUser({4, 0}, {1, 0}));
}

TEST_F(TableViewTest, ReloadDataAsksAgainAndClearsTheSelection) {
    attach();
    // Row 50 is out of view and has no cell, so the table must remember selections by path and not
    // by looking at its cells.
    table->selectRowAtIndexPath(IndexPath{0, 50}, false, TableViewScrollPosition::None);
    table->selectRowAtIndexPath(IndexPath{0, 3}, false, TableViewScrollPosition::None);
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 3}}))
        << "one selection at a time";
    table->selectRowAtIndexPath(IndexPath{0, 5}, false, TableViewScrollPosition::None);
    // Held so that its state can be checked after the reload has taken it from its row.
    auto five = table->cellForRowAtIndexPath({0, 5});
    rows->sections = {Rows::numbered(20, "Other ")};
    // The count falls from 100 to 20 with nothing announced. Unlike a batch update, a reload takes
    // the source's new counts without comparing them.
    table->reloadData();
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
    EXPECT_EQ(textsOf(table->visibleCells()).front(), "Other 0");
    EXPECT_FALSE(five->isSelected());
    EXPECT_EQ(table->contentSize().height, 20 * 44);
}

// A table that keeps its cells across a reload hands each row that shows again the cell it had,
// unselected and told it ended displaying; a kept cell that no row takes leaves the table at the
// next layout, and one that scrolls out later waits in the queue as any other.
TEST_F(TableViewTest, AReloadThatKeepsItsCellsHandsEachRowItsOwnCellAgain) {
    struct Ended : Rows {
        std::vector<std::string> ended;
        void tableViewDidEndDisplayingCell(TableView&, TableViewCell& cell,
                                           const IndexPath& path) override {
            ended.push_back(path.description() + " " + cell.textLabel()->text());
        }
    };
    auto ended = std::make_shared<Ended>();
    ended->sections = {Rows::numbered(100)};
    rows = ended;
    // Set before attaching, so that the mode already holds for the first cells.
    table->setKeepsCellsAcrossReload(true);
    attach();
    const auto before = table->visibleCells();
    ASSERT_EQ(before.size(), 10u);
    table->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
    // Stands in for a finger still down on the row, to see that the reload clears a highlight as
    // well as a selection.
    before[3]->setHighlighted(true, false);

    struct Case {
        int rows;
        // How many of the cells shown before show again (each at its own row).
        size_t again;
    };
    // The cases build on each other. 100 rows give all ten cells back, 4 rows the first four, and
    // 0 rows leave none. At 30 rows no cell was shown just before, so there is none to compare
    // with.
    const std::vector<Case> cases = {{100, 10}, {4, 4}, {0, 0}, {30, 0}};
    std::vector<TableViewCellPtr> shown = before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        ended->sections = {Rows::numbered(c.rows, "Other ")};
        ended->ended.clear();
        // Read before the reload, since each cell shown at that moment must be reported: 10, 10, 4
        // and then 0.
        const size_t wereShown = table->visibleCells().size();
        table->reloadData();
        EXPECT_EQ(ended->ended.size(), wereShown) << "every shown cell ended displaying";
        EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
        const auto now = table->visibleCells();
        // Ten rows fill the table, so the cells number the rows of the source but at most ten.
        ASSERT_EQ(now.size(), std::min<size_t>(10, size_t(c.rows)));
        for (size_t row = 0; row < now.size(); ++row) {
            EXPECT_EQ(now[row]->textLabel()->text(), "Other " + std::to_string(row));
            EXPECT_FALSE(now[row]->isSelected());
            EXPECT_FALSE(now[row]->isHighlighted());
            EXPECT_EQ(now[row]->frame(), fnd::Rect(0, 44.0 * double(row), 320, 44));
            if (row < c.again) {
                EXPECT_EQ(now[row], shown[row]) << "row " << row << " was given another cell";
            }
        }
        // Only the rows' cells stay on the table.
        size_t onTable = 0;
        for (const auto& subview : table->subviews()) {
            // The table may have other subviews, so only cells are counted. A kept cell that found
            // no row would make the count too high.
            if (std::dynamic_pointer_cast<TableViewCell>(subview)) {
                ++onTable;
            }
        }
        EXPECT_EQ(onTable, now.size());
        shown = now;
    }
    // Scrolling still hands the cells that scroll out to the rows that come in.
    table->setContentOffset({0, 440});
    const auto scrolled = table->visibleCells();
    EXPECT_EQ(textsOf(scrolled).front(), "Other 10");
    for (const auto& cell : scrolled) {
        EXPECT_NE(std::find(shown.begin(), shown.end(), cell), shown.end()) << "a cell was made";
    }
}

// Deselecting a row that is not selected changes no selection, but still
// sets its cell unselected: a screen may have selected the cell itself.
TEST_F(TableViewTest, DeselectingARowThatIsNotSelected) {
    attach();
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, TableViewScrollPosition::None);
    auto four = table->cellForRowAtIndexPath({0, 4});
    // Set on the cell behind the table's back: the table's own selection still names row 1 only.
    four->setSelected(true, false);
    table->deselectRowAtIndexPath({0, 4}, false);
    EXPECT_FALSE(four->isSelected());
    EXPECT_EQ(table->indexPathsForSelectedRows(), (std::vector<IndexPath>{{0, 1}}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected());
}

// A cell's content view takes the cell's size as soon as the cell is given one, before any
// layout pass, as do those of headers and collection cells: a row built in code and sized
// there places its parts from the content's width, and they follow it later.
TEST(TableViewCellTest, TheContentViewTakesTheCellsSizeAtOnce) {
    testing::EnvironmentScope scope;
    struct Case {
        const char* name;
        // The maker hands out both as plain views, so that cells and headers, which have different
        // classes, can go through the same checks.
        std::function<std::pair<ViewPtr, ViewPtr>()> make;  // the cell and its content view
    };
    const Case cases[] = {
        {"table cell",
         [] {
             auto cell = create<TableViewCell>(TableViewCellStyle::Default, "Cell");
             return std::pair<ViewPtr, ViewPtr>(cell, cell->contentView());
         }},
        {"table cell with an accessory",
         [] {
             auto cell = create<TableViewCell>(TableViewCellStyle::Value1, "Cell");
             // An accessory may take room from the content at layout, but not when the frame is
             // set: the first size check expects the full 320 points here too.
             cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
             return std::pair<ViewPtr, ViewPtr>(cell, cell->contentView());
         }},
        {"header",
         [] {
             auto header = create<HeaderFooterView>("Header");
             return std::pair<ViewPtr, ViewPtr>(header, header->contentView());
         }},
        {"collection cell",
         [] {
             auto cell = create<CollectionViewCell>();
             return std::pair<ViewPtr, ViewPtr>(cell, cell->contentView());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [cell, content] = c.make();
        cell->setFrame(fnd::Rect(0, 0, 320, 100));
        // No layout has run yet, so the size can only come from setFrame itself. A content view
        // still of no size would make the part below -30 points wide.
        ASSERT_EQ(content->bounds().size, (fnd::Size{320, 100}));
        // A part 15 points in from each side, as wide as the content then.
        auto part = create<View>(fnd::Rect(15, 20, content->bounds().width() - 30, 46));
        // Only the width gives way, so both side margins and the height stay fixed as the content
        // grows.
        part->setAutoresizingMask(Autoresizing::FlexibleWidth);
        content->addSubview(part);
        // Placed in a wider table, the part keeps its margins.
        cell->setFrame(fnd::Rect(0, 0, 345, 100));
        cell->layoutIfNeeded();
        // Read after the layout instead of assumed, because an accessory may narrow the content.
        // At the full 345 points the part is 315 wide, up from 290.
        const double width = content->bounds().width();
        EXPECT_LE(width, 345);
        EXPECT_EQ(part->frame(), fnd::Rect(15, 20, width - 30, 46));
    }
}

// A plain table as screens show it: titled sections, the standard cell
// styles with accessories, a selected row, a row in the middle of a swipe,
// and the separators.
TEST(TableViewGoldenTest, SectionsCellsAndSwipeButtons) {
    // The picture is compared as a whole, so this test names its environment and the way text is
    // measured instead of taking the defaults.
    testing::EnvironmentScope scope(Environment::phone(),
                                    testing::EnvironmentScope::Measurer::Drawing);
    registerClasses();
    auto window = create<Window>(fnd::Rect(0, 0, 320, 400));
    window->makeKeyAndVisible();
    auto table = create<TableView>(fnd::Rect(0, 0, 320, 400));
    table->setContentInsetAdjustmentBehavior(ScrollViewContentInsetAdjustmentBehavior::Never);
    window->addSubview(table);

    class Accounts : public TableViewDataSource {
    public:
        int64_t numberOfSectionsInTableView(TableView&) override { return 2; }
        int64_t tableViewNumberOfRowsInSection(TableView&, int64_t section) override {
            return section == 0 ? 3 : 3;
        }
        std::optional<std::string> tableViewTitleForHeaderInSection(TableView&,
                                                                    int64_t section) override {
            return section == 0 ? "Accounts" : "Categories";
        }
        TableViewCellPtr tableViewCellForRowAtIndexPath(TableView& table,
                                                        const IndexPath& path) override {
            // Indexed by section and then row, so the shape has to match the counts answered
            // above: two sections of three rows.
            static const char* names[2][3] = {{"Checking", "Savings", "Credit card"},
                                              {"Groceries", "Rent", "Travel and holidays abroad"}};
            static const char* details[2][3] = {{"1,204.50", "8,000.00", "-312.75"},
                                                {"Weekly shop", "Monthly", "Summer"}};
            const std::string id = path.section == 0 ? "Value" : "Subtitle";
            auto cell = table.dequeueReusableCellWithIdentifier(id);
            // No class is registered for either identifier, so the queue answers null until a cell
            // waits in it. The cell is made with the same identifier, which is what lets it be
            // found there later.
            if (!cell) {
                cell = create<TableViewCell>(
                    path.section == 0 ? TableViewCellStyle::Value1 : TableViewCellStyle::Subtitle,
                    id);
            }
            cell->textLabel()->setText(names[path.section][path.row]);
            cell->detailTextLabel()->setText(details[path.section][path.row]);
            // Set for each request, as a reused cell would otherwise keep its last row's
            // accessory. In section 1 the middle row gets the checkmark and the other two the
            // detail button.
            cell->setAccessoryType(
                path.section == 0 ? TableViewCellAccessoryType::DisclosureIndicator
                                  : (path.row == 1 ? TableViewCellAccessoryType::Checkmark
                                                   : TableViewCellAccessoryType::DetailButton));
            return cell;
        }
    };
    auto accounts = std::make_shared<Accounts>();
    table->setDataSource(accounts);
    table->selectRowAtIndexPath(IndexPath{0, 1}, false, TableViewScrollPosition::None);
    // Opened from code, without a gesture. If the buttons did not show, the comparison with the
    // stored picture would be pointless, so the test stops here.
    ASSERT_TRUE(table->showSwipeActionsForRowAtIndexPath({1, 2}, SwipeEdge::Trailing));
    // Puts the cells, the selection and the buttons in place before the window is drawn.
    window->layoutIfNeeded();

    auto image = Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("platform/ui/testing/goldens/TableView.png")));
}

// Rows of which some stay put while the table edits.
class PinnedRows : public Rows {
public:
    std::set<int64_t> pinned;
    bool tableViewCanMoveRowAtIndexPath(TableView&, const IndexPath& path) override {
        // Only the row index is looked at, so a pinned index holds in each section; the test uses
        // just one.
        return !pinned.contains(path.row);
    }
};

TEST_F(TableViewTest, TheReorderControlShowsOnMovableRowsInItsLook) {
    auto pinned = std::make_shared<PinnedRows>();
    pinned->sections = {Rows::numbered(4)};
    pinned->pinned = {1};
    rows = pinned;
    attach();
    // The image is red, a colour that no case expects. If it showed, the table would be drawing
    // the image's own colours rather than using it as a shape for the tint.
    const std::vector<cg::Pixel> square(100, cg::Pixel{255, 0, 0, 255});
    auto shape = cg::Image::imageWithPixels(10, 10, square);
    ASSERT_TRUE(shape);
    const cg::Pixel white{255, 255, 255, 255};
    const cg::Pixel grey{199, 199, 204, 255};

    struct Case {
        const char* what;
        bool editing;
        int64_t row;
        // No value asks for the platform's grey.
        std::optional<cg::Color> tint;
        bool image;
        int dy;  // from the row's middle: 0 on the middle grip line, -3 between two lines
        cg::Pixel expected;
    };
    const Case cases[] = {
        {"not editing", false, 0, testing::kBlue, false, 0, white},
        {"a row that cannot move", true, 1, testing::kBlue, false, 0, white},
        {"the grip in the platform's grey", true, 0, std::nullopt, false, 0, grey},
        {"the grip in the tint", true, 2, testing::kBlue, false, 0, {0, 0, 255, 255}},
        {"between the grip lines", true, 2, testing::kBlue, false, -3, white},
        {"an image filled with the tint", true, 3, testing::kGreen, true, -3, {0, 255, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table->setEditing(c.editing, false);
        // Makes the table ask again which rows may move and bring its cells into line with the
        // editing mode of this case.
        table->reloadData();
        table->layoutIfNeeded();
        auto cell = table->cellForRowAtIndexPath(IndexPath::forRow(c.row, 0));
        ASSERT_TRUE(cell);
        cell->setShowsReorderControl(true);
        // All three settings are written in every case, because the cell may be one that an
        // earlier case gave a tint or an image.
        cell->setReorderControlTintColor(c.tint);
        cell->setReorderControlImage(c.image ? shape : nullptr);
        // Asking for the control is not enough: the table must be editing and the source must let
        // the row move.
        EXPECT_EQ(cell->isShowingReorderControl(), c.editing && !pinned->pinned.contains(c.row));
        auto image = Renderer::imageOfView(*window, 1, true);
        ASSERT_TRUE(image);
        const double middle = cell->frame().origin.y + cell->frame().height() / 2;
        // Reads in the middle of the control at the trailing edge. For row 2 the row's middle is
        // 88 + 22 = 110. Three points above it is a gap between grip lines, but still inside the
        // 10-point image, which is why the last case expects the tint there.
        const cg::Pixel pixel = image->pixelAt(320 - int(TableViewCell::kAccessoryWidth / 2),
                                               int(middle) + c.dy);
        EXPECT_EQ(int(pixel.red), int(c.expected.red));
        EXPECT_EQ(int(pixel.green), int(c.expected.green));
        EXPECT_EQ(int(pixel.blue), int(c.expected.blue));
    }
}

}  // namespace
}  // namespace ui
