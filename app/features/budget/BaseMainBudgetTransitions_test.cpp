/*
 * Checks how the budget screen moves between its main grid, an opened category and an opened
 * section header. The first tests look at the grid alone: it hands out the pieces of a tile or
 * header that are to fly, hides the original and shows it again on request. The flight tests run
 * whole transitions and compare the recorded animations, the overlay halfway through and the state
 * at the end. The placement tests set what is open and read the six layout constants that follow
 * from it. In all of them the record and content type are set before a container is shown or
 * hidden.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>

#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/Categories.h"
#include "app/features/budget/BaseMainBudgetViewController.h"
#include "app/features/budget/BudgetCategoryContainer.h"
#include "app/features/budget/BudgetCollectionHeaderView.h"
#include "app/features/budget/testing/BudgetScreenFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"

namespace orv {
namespace {

using Screen = BaseMainBudgetViewController;

// Reduces the pieces to their names. A missing result becomes an empty set, so use it only where
// "no data" and "no pieces" need not be told apart. The set is sorted, which makes comparisons
// independent of the order in the data.
std::set<std::string> keysOf(const std::optional<BudgetCollectionView::TransitionData>& data) {
    std::set<std::string> keys;
    if (data) {
        for (const auto& [key, view] : *data) {
            keys.insert(key);
        }
    }
    return keys;
}

// Google Test refuses spaces and punctuation in the names of generated tests, so only letters and
// digits are kept: "open the expense header" becomes "opentheexpenseheader". Two descriptions must
// not become equal by this.
std::string testName(const char* what) {
    std::string name;
    for (const char* c = what; *c; ++c) {
        // The cast is needed because isalnum is undefined for negative char values.
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
}

class BudgetTransitionTest : public testing::BudgetScreenTest {
protected:
    // The environment can be passed on so that the placement tests can also run on a pad; the
    // default is a phone.
    explicit BudgetTransitionTest(const ui::Environment& environment = ui::Environment::phone())
        : BudgetScreenTest(environment) {}

    BudgetInfoPtr recordNamed(const std::string& name) {
        auto grid = screen->collectionView();
        // The first match wins, in the order budgeted expenses, budgeted income, then the two
        // lists without a budget. Null means no list has the name.
        for (const auto& list : {grid->budgetArray(), grid->budgetArrayIncome(),
                                 grid->notBudgetArray(), grid->notBudgetArrayIncome()}) {
            for (const auto& record : list) {
                if (record->category() && record->category()->name() == name) {
                    return record;
                }
            }
        }
        return nullptr;
    }

    // The expense header's record, as a header tap makes it.
    BudgetInfoPtr expenseHeaderRecord() {
        // Each call makes a new category and keeps it in the member, so a test can ask the grid
        // for the very object that the latest record holds.
        headerCategory = Categories::create();
        headerCategory->setHidden(true);
        headerCategory->setFlowType(Categories::kExpense);
        headerCategory->setName("OUTCOME");
        auto record = std::make_shared<BudgetInfo>(headerCategory);
        // The header stands for its whole section, so its sums are the grid's expense totals at
        // the time of the call. Call it after the grid has loaded.
        record->setPlanSum(screen->collectionView()->planExpenseSum);
        record->setFactSum(screen->collectionView()->factExpenseSum);
        return record;
    }

    std::shared_ptr<Categories> headerCategory;
};

// MARK: - the grid's side of a flight

TEST_F(BudgetTransitionTest, AShownTileGivesItsPiecesAndStaysInvisibleUntilShownAgain) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    const auto path = grid->indexPathForItem(garden);
    ASSERT_TRUE(path);
    // Asking for the pieces has a side effect: the tile is marked as the one in flight, and its
    // content becomes invisible with the next layout.
    const auto data = grid->transitionDataForCategory(garden);
    EXPECT_EQ(keysOf(data), (std::set<std::string>{"arcView", "fact", "image", "plan", "title"}));
    ASSERT_TRUE(grid->transitionIndexPath());
    EXPECT_EQ(*grid->transitionIndexPath(), *path);
    window->layoutIfNeeded();
    EXPECT_EQ(grid->cellForItemAtIndexPath(*path)->contentView()->alpha(), 0);

    // Ends the flight for the grid: the mark is cleared and the tile's content is visible again
    // after a layout.
    grid->showTransitionObject();
    window->layoutIfNeeded();
    EXPECT_FALSE(grid->transitionIndexPath());
    EXPECT_EQ(grid->cellForItemAtIndexPath(*path)->contentView()->alpha(), 1);

    // A category without a tile and not the opened header's gives nothing and marks nothing.
    auto hobbies =
        named(categories->arrayOutcomeCategory(), "Entertainment")->categoryArray().front();
    // A subcategory has no tile of its own in the main grid. The mark must stay empty, or a tile
    // would be hidden with nothing flying in its place.
    EXPECT_FALSE(grid->transitionDataForCategory(hobbies));
    EXPECT_FALSE(grid->transitionIndexPath());
}

TEST_F(BudgetTransitionTest, AnOpenedHeaderFliesFromItsSectionHeader) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    // The grid recognises the header's category through this record, so it has to be set before
    // the pieces are asked for.
    grid->headerBudget = expenseHeaderRecord();
    auto header = grid->header(ui::IndexPath{grid->indexSectionExpense, 0});
    ASSERT_TRUE(header);
    const auto data = grid->transitionDataForCategory(headerCategory);
    EXPECT_TRUE(keysOf(data).count("title"));
    EXPECT_TRUE(keysOf(data).count("sum"));
    EXPECT_EQ(header->alpha(), 0);
    // A header is no item of the grid, so it is hidden through its own alpha and no index path is
    // marked.
    EXPECT_FALSE(grid->transitionIndexPath());
    grid->showTransitionObject();
    EXPECT_EQ(header->alpha(), 1);
}

// In edit mode every category has a tile; the first ones leave the screen when the grid
// scrolls to its end, and still give their pieces from a tile made for the flight.
TEST_F(BudgetTransitionTest, ATileScrolledOffScreenStillGivesItsPieces) {
    fillMarch();
    showScreen();
    screen->setEditMode(true, false);
    settleScreen();
    auto grid = screen->collectionView();
    const auto& section = grid->dataArray()[static_cast<size_t>(grid->indexSectionIncome)];
    const auto last =
        ui::IndexPath{grid->indexSectionIncome, static_cast<int64_t>(section.size()) - 1};
    grid->scrollToItemAtIndexPath(last, ui::CollectionViewScrollPosition::Bottom, false);
    window->layoutIfNeeded();
    auto first = grid->recordAtIndexPath(ui::IndexPath{grid->indexSectionExpense, 0});
    ASSERT_TRUE(first);
    // Guards the purpose of the test: if the first tile were still on screen, the pieces would
    // come from its live cell.
    ASSERT_FALSE(grid->cellForItemAtIndexPath(ui::IndexPath{grid->indexSectionExpense, 0}))
        << "the grid is too short to hide its first tile";
    const auto data = grid->transitionDataForCategory(first->category());
    EXPECT_TRUE(keysOf(data).count("image"));
    // The tile is marked although it has no cell, so the grid knows which item to keep invisible.
    ASSERT_TRUE(grid->transitionIndexPath());
    EXPECT_EQ(*grid->transitionIndexPath(), (ui::IndexPath{grid->indexSectionExpense, 0}));
}

TEST_F(BudgetTransitionTest, AHiddenGridRestoresTheOldTileAtOnceWithoutAReload) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    const auto path = *grid->indexPathForItem(garden);
    grid->setTransitionIndexPath(path);
    // The mark reaches the cell through a layout pass, so the alpha of 0 can be read only after
    // it.
    window->layoutIfNeeded();
    auto cell = grid->cellForItemAtIndexPath(path);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->contentView()->alpha(), 0);
    grid->setHidden(true);
    // No layout is forced between this line and the check: with the grid hidden, the old cell must
    // be restored within the call itself.
    grid->setTransitionIndexPath(std::nullopt);
    EXPECT_FALSE(grid->transitionIndexPath());
    EXPECT_EQ(cell->contentView()->alpha(), 1);
    // Getting the same cell object back shows that the item was not reloaded.
    EXPECT_EQ(grid->cellForItemAtIndexPath(path), cell);
}

TEST_F(BudgetTransitionTest, ASectionsRectangleSpansItsTiles) {
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    const int64_t section = grid->indexSectionExpense;
    const auto count = static_cast<int64_t>(grid->dataArray()[static_cast<size_t>(section)].size());
    // With a single tile, first and last would be the same and the span between them would go
    // unchecked.
    ASSERT_GT(count, 1);
    const auto first = grid->layoutAttributesForItemAtIndexPath({section, 0})->frame;
    const auto last = grid->layoutAttributesForItemAtIndexPath({section, count - 1})->frame;
    auto flow =
        std::dynamic_pointer_cast<ui::CollectionViewFlowLayout>(grid->collectionViewLayout());
    const fnd::Rect rect = grid->rectForContentSection(section);
    // The rectangle takes its left edge and width from the grid, starts at the top of the first
    // tile and ends below the last one, with the section's top inset added once to the height.
    EXPECT_EQ(rect, fnd::Rect(grid->frame().origin.x, first.origin.y, grid->frame().size.width,
                              last.origin.y + last.size.height - first.origin.y +
                                  flow->sectionInset().top));
    EXPECT_GT(rect.size.height, first.size.height);
    // The empty total section and a section past the end.
    EXPECT_EQ(grid->rectForContentSection(grid->indexSectionTotal), fnd::Rect());
    // Indexes outside the sections, above or below, give an empty rectangle.
    EXPECT_EQ(grid->rectForContentSection(7), fnd::Rect());
    EXPECT_EQ(grid->rectForContentSection(-1), fnd::Rect());
}

// MARK: - flights

enum class Flight { OpenCategory, CloseCategory, OpenHeader, CloseHeader, NoTile };

// One transition and what it must show. The row says what flies, and the test derives the number
// of animations, overlay views and completions seen halfway from it.
struct FlightRow {
    const char* what;
    Flight flight;
    bool opening;
    // A picture of the flow's tiles flies too (the source stays: hide-source off).
    bool picture;
    // The pieces of the tile or header that find a place in the target.
    std::set<std::string> keys;
    // True when the source has no pieces to give. Only the two fades then run, and the completion
    // is called without waiting for them.
    bool missingData;
};

class BudgetFlightTest : public BudgetTransitionTest,
                         public ::testing::WithParamInterface<FlightRow> {};

TEST_P(BudgetFlightTest, PiecesFlyAndTheEndsCrossFade) {
    const FlightRow& row = GetParam();
    fillMarch();
    showScreen();
    auto grid = screen->collectionView();
    auto container = screen->categoryContainer();
    auto header = screen->headerCategoryContainer();
    auto openCategory = [&](const BudgetInfoPtr& record) {
        grid->containerBudget = record;
        screen->setBudgetContentType(Screen::kContentCategory);
        screen->setCategoryContainerHidden(false, nullptr);
    };
    auto openHeader = [&] {
        grid->headerBudget = expenseHeaderRecord();
        screen->setBudgetContentType(Screen::kContentExpenseHeader);
        screen->setHeaderContainerHidden(false, nullptr);
    };
    // A closing flight needs something open first. That opening is settled completely, so that
    // only the closing is measured below.
    if (row.flight == Flight::CloseCategory) {
        openCategory(recordNamed("Garden"));
        settleScreen();
    } else if (row.flight == Flight::CloseHeader) {
        openHeader();
        settleScreen();
    }

    // Drops the animations of the setup; otherwise those of the opening would be counted with the
    // closing.
    ui::AnimationLog::shared().clear();
    int completions = 0;
    const auto done = [&completions] { ++completions; };
    // The view that appears and the view that leaves. The checks at the end are the same for every
    // flight once these two are set.
    std::shared_ptr<ui::View> target;
    std::shared_ptr<ui::View> source;
    switch (row.flight) {
        case Flight::OpenCategory:
            grid->containerBudget = recordNamed("Garden");
            screen->setBudgetContentType(Screen::kContentCategory);
            screen->setCategoryContainerHidden(false, done);
            target = container;
            source = grid;
            break;
        case Flight::NoTile: {
            // A subcategory, which the main grid does not list, so there is no tile to fly from.
            auto hobbies =
                named(categories->arrayOutcomeCategory(), "Entertainment")->categoryArray().front();
            grid->containerBudget = std::make_shared<BudgetInfo>(hobbies);
            screen->setBudgetContentType(Screen::kContentCategory);
            screen->setCategoryContainerHidden(false, done);
            target = container;
            source = grid;
            break;
        }
        case Flight::CloseCategory:
            // The content type is reset first, since hiding the container works with the state
            // that is to follow.
            screen->setBudgetContentType(Screen::kContentNone);
            screen->setCategoryContainerHidden(true, done);
            target = grid;
            source = container;
            break;
        case Flight::OpenHeader:
            grid->headerBudget = expenseHeaderRecord();
            screen->setBudgetContentType(Screen::kContentExpenseHeader);
            screen->setHeaderContainerHidden(false, done);
            target = header;
            source = grid;
            break;
        case Flight::CloseHeader:
            screen->setBudgetContentType(Screen::kContentNone);
            screen->setHeaderContainerHidden(true, done);
            target = grid;
            source = header;
            break;
    }

    // What flies, seen after the flight started and before it ends.
    size_t pieces = 0;
    size_t pictures = 0;
    bool overlayed = false;
    // The values of -1 can come from no real reading, so a probe that never ran makes the checks
    // below fail.
    int completionsMidFlight = -1;
    double targetAlphaMidFlight = -1;
    // Works on the test's locals by reference, which holds because settleScreen runs the queue
    // before the test returns. Where there is no overlay the counts stay at 0.
    const auto probe = [&] {
        completionsMidFlight = completions;
        targetAlphaMidFlight = target->alpha();
        auto overlay = screen->flightOverlay();
        overlayed = overlay && overlay->superview();
        if (!overlay) {
            return;
        }
        pieces = overlay->subviews().size();
        for (const auto& piece : overlay->subviews()) {
            // The section's picture is as wide as its grid; a tile's icon is small.
            auto picture = std::dynamic_pointer_cast<ui::ImageView>(piece);
            // At 200 or more in width a piece counts as the section's picture, so tile pieces have
            // to stay narrower than that.
            if (picture && picture->image() && piece->frame().size.width >= 200) {
                ++pictures;
            }
        }
    };
    // A category container opens on the next turn, the others at once.
    if (row.flight == Flight::OpenCategory || row.flight == Flight::NoTile) {
        // Queued behind the opening that was requested just before, the probe runs after the
        // flight has started and before its animations are finished. A direct call would come
        // before the flight exists.
        dispatchAsyncOnMainQueue(probe);
    } else {
        probe();
    }
    settleScreen();

    const double D = Screen::transtionDuration();
    const double F = Screen::foldAnimationDuration();
    EXPECT_NEAR(D, 0.4, 1e-7);
    EXPECT_NEAR(F, 0.3, 1e-7);
    std::vector<ui::AnimationRecord> flight;
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        // Animations of other lengths are left out. The comparison is exact because the log holds
        // the very values that the screen passed on.
        if (record.duration == D || record.duration == F) {
            flight.push_back(record);
        }
    }
    // Two fades, and the flight of the pieces as a third entry when there are pieces.
    const size_t expected = row.missingData ? 2 : 3;
    ASSERT_EQ(flight.size(), expected);
    EXPECT_EQ(flight[0].duration, F);
    EXPECT_EQ(flight[0].delay, 0);
    EXPECT_EQ(flight[0].curve, static_cast<int64_t>(ui::AnimationCurve::EaseIn));
    EXPECT_EQ(flight[1].duration, F);
    // The second fade starts late, so that it ends together with the pieces: 0.4 less 0.3 is a
    // delay of 0.1, and 0.1 plus 0.3 is 0.4 again.
    EXPECT_DOUBLE_EQ(flight[1].delay, D - F);
    EXPECT_EQ(flight[1].curve, static_cast<int64_t>(row.opening ? ui::AnimationCurve::EaseIn
                                                                : ui::AnimationCurve::EaseOut));
    if (!row.missingData) {
        EXPECT_EQ(flight[2].duration, D);
        EXPECT_EQ(flight[2].delay, 0);
        EXPECT_EQ(flight[2].curve, static_cast<int64_t>(ui::AnimationCurve::EaseOut));
        EXPECT_TRUE(overlayed);
        // Each named piece is one view in the overlay, and the picture is one more: five for a
        // category, three and one for the expense header.
        EXPECT_EQ(pieces, row.keys.size() + (row.picture ? 1 : 0));
        EXPECT_EQ(pictures, row.picture ? 1U : 0U);
        EXPECT_EQ(completionsMidFlight, 0);
    } else {
        // Nothing flies: the target shows at once and the completion does not wait.
        EXPECT_FALSE(overlayed);
        // The probe has already seen the completion, and the target is fully visible, with no
        // overlay to wait for.
        EXPECT_EQ(completionsMidFlight, 1);
        EXPECT_EQ(targetAlphaMidFlight, 1);
    }
    if (row.flight == Flight::CloseHeader) {
        // Closing without hiding the source: the grid shows only when the flight has ended.
        EXPECT_EQ(targetAlphaMidFlight, 0);
    }
    // Checked after everything has settled: the completion must have been called once and not
    // again at the end of a fade.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(screen->flightOverlay());
    EXPECT_FALSE(target->isHidden());
    EXPECT_EQ(target->alpha(), 1);
    EXPECT_TRUE(source->isHidden());
    // The view that left is hidden but has its alpha back at 1, so it can be shown again without
    // being faded in first.
    EXPECT_EQ(source->alpha(), 1);
    // A mark left behind would keep a tile of the grid invisible.
    EXPECT_FALSE(grid->transitionIndexPath());

    // What the flight keeps in step: the plan table with the category container, the parent
    // grid with the header container.
    const bool tableShown = !screen->categoryTableView()->isHidden();
    const bool parentGridShown = !screen->parentCategoryCollectionView()->isHidden();
    switch (row.flight) {
        case Flight::OpenCategory:
        case Flight::NoTile:
            EXPECT_TRUE(tableShown);
            EXPECT_FALSE(parentGridShown);
            break;
        case Flight::OpenHeader:
            EXPECT_FALSE(tableShown);
            EXPECT_TRUE(parentGridShown);
            break;
        case Flight::CloseCategory:
        case Flight::CloseHeader:
            EXPECT_FALSE(tableShown);
            EXPECT_FALSE(parentGridShown);
            // Closing also lets go of the records, so that the grid no longer takes a header or
            // category as open.
            EXPECT_FALSE(grid->headerBudget);
            EXPECT_FALSE(grid->containerBudget);
            break;
    }
}

// A category flight moves five pieces of the tile. The header flights move three and the picture
// of the section. The last row has no keys because its category has no tile, and so expects
// missing data.
INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetFlightTest,
    ::testing::Values(FlightRow{"open a category from the main grid",
                                Flight::OpenCategory,
                                true,
                                false,
                                {"arcView", "fact", "image", "plan", "title"},
                                false},
                      FlightRow{"close a category into the main grid",
                                Flight::CloseCategory,
                                false,
                                false,
                                {"arcView", "fact", "image", "plan", "title"},
                                false},
                      FlightRow{"open the expense header",
                                Flight::OpenHeader,
                                true,
                                true,
                                {"bottomWhiteView", "sum", "title"},
                                false},
                      FlightRow{"close the expense header",
                                Flight::CloseHeader,
                                false,
                                true,
                                {"bottomWhiteView", "sum", "title"},
                                false},
                      FlightRow{
                          "a category without a tile", Flight::NoTile, true, false, {}, true}),
    [](const ::testing::TestParamInfo<FlightRow>& info) { return testName(info.param.what); });

// MARK: - placement

struct PlacementRow {
    // Taken unchanged as the test's name, so letters and digits only.
    const char* what;
    bool pad;
    bool split;
    bool header;
    bool parent;
    // The height given to the header container. The constants depend on it, as the row with 65
    // instead of 64 shows.
    double headerHeight;
    // parent container top and leading, parent grid top and leading, category container top
    // and leading
    double expected[6];
};

class BudgetPlacementTest : public BudgetTransitionTest,
                            public ::testing::WithParamInterface<PlacementRow> {
protected:
    // The environment is needed before the screen exists. Google Test sets the parameter before it
    // builds the fixture, so GetParam may be used in the constructor.
    BudgetPlacementTest()
        : BudgetTransitionTest(GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {
    }
};

TEST_P(BudgetPlacementTest, TheSixConstantsFollowWhatIsOpen) {
    const PlacementRow& row = GetParam();
    fillMarch();
    // Set before the screen is shown, so that it is built with the split setting in place.
    shell().setShowOnSplitScreen(row.split);
    showScreen();
    auto grid = screen->collectionView();
    auto header = screen->headerCategoryContainer();
    auto parent = screen->parentCategoryContainer();
    // The header's holder stands at the top of the grid area.
    auto holder = header->superview();
    const fnd::Rect H = holder->frame();
    // Both the holder and the header get the row's height, and the original frame is read
    // beforehand for its position and width.
    holder->setFrame(fnd::Rect(H.origin.x, H.origin.y, H.size.width, row.headerHeight));
    header->setFrame(fnd::Rect(0, 0, H.size.width, row.headerHeight));
    // The numbers in the rows rest on these two: 120 as the top of the grid area and 64 as the
    // height of the parent container.
    ASSERT_EQ(parent->frame().size.height, 64);
    ASSERT_EQ(H.origin.y, 120);
    if (row.header) {
        // For the placement, open means that the grid holds a record. No container has to be
        // shown, so the constants can be tested without a flight.
        grid->headerBudget = expenseHeaderRecord();
    }
    if (row.parent) {
        grid->parentContainerBudget = recordNamed("Garden");
    }
    screen->setConstraints();
    const double actual[6] = {screen->parentCategoryContainerTopLayoutConstraints()->constant(),
                              screen->parentCategoryContainerLeadingLayoutConstraints()->constant(),
                              screen->parentCollectionTopLayoutConstraints()->constant(),
                              screen->parentCollectionLeadingLayoutConstraints()->constant(),
                              screen->categoryContainerTopLayoutConstraints()->constant(),
                              screen->categoryContainerLeadingLayoutConstraint()->constant()};
    const char* names[6] = {"parent top",          "parent leading", "parent grid top",
                            "parent grid leading", "category top",   "category leading"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(actual[i], row.expected[i]) << names[i];
    }
    // The constraints place the views.
    window->layoutIfNeeded();
    // Reads two of the constants back from the frames, which shows that they belong to constraints
    // that really move the views.
    EXPECT_EQ(parent->superview()->frame().origin.y, row.expected[0]);
    EXPECT_EQ(screen->parentCategoryCollectionViewPlaceholder()->frame().origin.x, row.expected[3]);

    // Nothing changed: no layout pass.
    const int64_t layouts = screen->constraintLayouts();
    screen->setConstraints();
    EXPECT_EQ(screen->constraintLayouts(), layouts);
}

// Tops add up the heights of what is open: in phoneBoth the parent container is at 120 + 64 = 184
// and the category at 184 + 64 = 248. The phone indents the parent container by half the header's
// height, 32, and the full pad by the whole 64. In phoneOddHeader the 32.5 is rounded to 33, and
// the parent grid's 66 is twice that rounded value, where adding the halves first would give 65.
// With both open, phone, full pad and split pad share their tops and differ only in the leading
// values.
INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetPlacementTest,
    ::testing::Values(
        PlacementRow{"phoneNothingOpen", false, false, false, false, 64, {120, 0, 174, 32, 120, 0}},
        PlacementRow{"phoneHeader", false, false, true, false, 64, {184, 32, 174, 32, 184, 64}},
        PlacementRow{"phoneParent", false, false, false, true, 64, {120, 0, 174, 32, 184, 64}},
        PlacementRow{"phoneBoth", false, false, true, true, 64, {184, 32, 238, 64, 248, 64}},
        // 65 / 2 and 65 × 0.5 round half away from zero.
        PlacementRow{"phoneOddHeader", false, false, true, true, 65, {185, 33, 239, 66, 249, 64}},
        PlacementRow{"fullPadBoth", true, false, true, true, 64, {184, 64, 238, 96, 248, 128}},
        PlacementRow{"fullPadHeader", true, false, true, false, 64, {184, 64, 174, 32, 184, 64}},
        PlacementRow{"splitPadBoth", true, true, true, true, 64, {184, 30, 238, 0, 248, 64}},
        PlacementRow{"splitPadParent", true, true, false, true, 64, {120, 15, 174, 0, 184, 64}}),
    [](const ::testing::TestParamInfo<PlacementRow>& info) {
        return std::string(info.param.what);
    });

}  // namespace
}  // namespace orv
