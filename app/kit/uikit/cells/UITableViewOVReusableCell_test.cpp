/*
 * Runs the form table helpers against a table and reads the outcome back from that table. Most
 * tests give the table a form, call a helper, and compare the rows, insets, alphas or layers that
 * result. The data source takes its sections and rows from the same form the helpers edit, so a
 * form and a table that drift apart show up as wrong rows. Keyboard, deselection and batch update
 * work finishes later, so those tests drive time with `runUntilIdle` or `advance` before checking
 * the end state.
 */
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"

#include <cmath>

#include <gtest/gtest.h>

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/testing/CellTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

using Form = UITableViewOVReusableCell;

// A screen's data source over the form: each row shows its identifier; the
// row "field" holds a text field.
class FormScreenSource : public testing::FormTableDataSource {
public:
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                        const ui::IndexPath& path) override {
        // A path outside the form gives the title "?", so a table that asks for a row the form
        // lacks shows it in the compared rows.
        auto identifier = Form::cellIdentifierForIndexPath(table, path).value_or("?");
        auto cell = table.dequeueReusableCellWithIdentifier("row", path);
        cell->textLabel()->setText(identifier);
        // Cells are reused, so a dequeued one may still hold the text field from an earlier load.
        // Without this check a reload of the "field" row would stack a second field over the
        // first.
        auto& subviews = cell->contentView()->subviews();
        bool hasField = std::any_of(subviews.begin(), subviews.end(), [](const auto& view) {
            return std::dynamic_pointer_cast<ui::TextField>(view) != nullptr;
        });
        if (identifier == "field" && !hasField) {
            auto field = ui::create<ui::TextField>(fnd::Rect(100, 5, 200, 40));
            // The keyboard test finds the field by this identifier.
            field->setAccessibilityIdentifier("field");
            cell->contentView()->addSubview(field);
        }
        return cell;
    }
};

// Holds a window and one table that fills it. The table gets its rows and its row height from the
// one source object, which serves as data source and delegate alike.
class FormTableTest : public testing::UIKitTest {
protected:
    FormTableTest() {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
        table_ = ui::create<ui::TableView>(fnd::Rect(0, 0, 375, 667));
        // The source dequeues under "row" with no fallback, so the class has to be registered
        // before the table first loads.
        table_->registerCellClass<ui::TableViewCell>("row");
        table_->setDataSource(source_);
        table_->setDelegate(source_);
        window_->addSubview(table_);
    }
    // Keyboard notifications go through the shared default center, so a table left observing would
    // still be registered when the next test posts one. The body runs before the members are
    // destroyed, so `table_` is still valid here. Tests that added no observer pass through here
    // too.
    ~FormTableTest() override { Form::removeKeyboardObserver(*table_); }

    // The reload makes the table ask the source for the new counts, and the layout pass then
    // creates the visible cells, so a test can look them up straight away.
    void useForm(FormCellArray cells) {
        Form::setCellArray(*table_, std::move(cells));
        table_->reloadData();
        table_->layoutIfNeeded();
    }
    // The rows as the table shows them, section by section.
    std::vector<std::vector<std::string>> shownRows() {
        // Counts and titles come from the table rather than from the form, so an edit that reached
        // just one of the two is noticed. A row without a cell, such as one scrolled out of view,
        // reads as "-".
        std::vector<std::vector<std::string>> rows;
        table_->layoutIfNeeded();
        for (int64_t section = 0; section < table_->numberOfSections(); ++section) {
            // Added before the rows are walked, so an empty section still appears as an empty list
            // and later sections keep their index.
            rows.emplace_back();
            for (int64_t row = 0; row < table_->numberOfRowsInSection(section); ++row) {
                auto cell = table_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section));
                rows.back().push_back(cell ? cell->textLabel()->text() : "-");
            }
        }
        return rows;
    }

    std::shared_ptr<FormScreenSource> source_ = std::make_shared<FormScreenSource>();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::TableView> table_;
};

TEST_F(FormTableTest, LookupsByIdentifier) {
    useForm({{"name", "date", "name"}, {}, {"note", "name"}});
    EXPECT_EQ(Form::indexPathForIdentifier(*table_, "name"), ui::IndexPath::forRow(0, 0));
    // `forRow` takes the row first and the section second. Matches come in form order: rows 0 and
    // 2 of section 0, then row 1 of section 2; the empty section 1 adds nothing but still counts
    // as an index.
    EXPECT_EQ(Form::arrayIndexPathsForIdentifier(*table_, "name"),
              (std::vector<ui::IndexPath>{ui::IndexPath::forRow(0, 0), ui::IndexPath::forRow(2, 0),
                                          ui::IndexPath::forRow(1, 2)}));
    EXPECT_EQ(Form::indexPathForIdentifier(*table_, "missing"), std::nullopt);
    EXPECT_TRUE(Form::arrayIndexPathsForIdentifier(*table_, "missing").empty());
    EXPECT_EQ(Form::cellIdentifierForIndexPath(*table_, ui::IndexPath::forRow(0, 2)), "note");
    // One past the last row of section 0, a row in the empty section, a section past the end, and
    // a negative row.
    for (auto path : {ui::IndexPath::forRow(3, 0), ui::IndexPath::forRow(0, 1),
                      ui::IndexPath::forRow(0, 3), ui::IndexPath::forRow(-1, 0)}) {
        EXPECT_EQ(Form::cellIdentifierForIndexPath(*table_, path), std::nullopt)
            << path.description();
    }
}

TEST_F(FormTableTest, FillHandlerRunsOnceOnFirstUse) {
    // A new table without a data source, so nothing has asked for its form before the handler is
    // set.
    auto table = ui::create<ui::TableView>();
    int calls = 0;
    Form::setFillCellArrayHandler(*table, [&](FormCellArray& cells) {
        ++calls;
        // Appends rather than assigns, so a second run would leave two sections and fail the size
        // check as well as the call count.
        cells.push_back({"a", "b"});
    });
    EXPECT_EQ(Form::cellArray(*table).size(), 1u);
    EXPECT_EQ(Form::cellArray(*table).size(), 1u);
    EXPECT_EQ(calls, 1);
}

TEST_F(FormTableTest, ShowingARowInsertsOnceThenReloads) {
    useForm({{"amount", "note"}});
    // With no row to follow, an absent identifier has no place to go, so the answer is none and
    // the form stays at two rows.
    EXPECT_EQ(Form::showCellWithIdentifier(*table_, "check", std::nullopt), std::nullopt);
    auto shown = Form::showCellWithIdentifier(*table_, "check", ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(shown, ui::IndexPath::forRow(1, 0));
    // "check" is already at row 1, so the given path is not used for placing it. A second
    // insertion after row 1 would have answered row 2 and shown the identifier twice.
    auto again = Form::showCellWithIdentifier(*table_, "check", ui::IndexPath::forRow(1, 0));
    EXPECT_EQ(again, ui::IndexPath::forRow(1, 0));
    EXPECT_EQ(shownRows(), (std::vector<std::vector<std::string>>{{"amount", "check", "note"}}));

    // The first two calls must change nothing: one has no path, the other names row 7 of a section
    // with three rows. The third takes out "check" at row 1.
    Form::deleteCellIdentifierAtIndexPath(*table_, std::nullopt, ui::TableViewRowAnimation::Fade);
    Form::deleteCellIdentifierAtIndexPath(*table_, ui::IndexPath::forRow(7, 0),
                                          ui::TableViewRowAnimation::Fade);
    Form::deleteCellIdentifierAtIndexPath(*table_, ui::IndexPath::forRow(1, 0),
                                          ui::TableViewRowAnimation::Fade);
    EXPECT_EQ(shownRows(), (std::vector<std::vector<std::string>>{{"amount", "note"}}));
}

TEST_F(FormTableTest, RemovesEverySectionFromAnIndexOn) {
    useForm({{"a"}, {"b"}, {"c"}, {"d"}, {"e"}});
    Form::removeAllSectionAfterIndex(*table_, 2);
    EXPECT_EQ(shownRows(), (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
    // Two sections are left, so none stands at index 2 or beyond and the repeated call is
    // harmless.
    Form::removeAllSectionAfterIndex(*table_, 2);
    EXPECT_EQ(table_->numberOfSections(), 2);
}

// Opening picker A, then B, then closing B; a picker above its owner's row
// puts the next one right under the owner.
TEST_F(FormTableTest, InlinePickersOpenMoveAndToggleShut) {
    useForm({{"name", "date", "note"}, {"amount"}});
    using Rows = std::vector<std::vector<std::string>>;

    // The owner is row 0, so the picker goes in at row 1 and pushes "date" to row 2.
    Form::displayInlinePickerForRowAtIndexPath(*table_, ui::IndexPath::forRow(0, 0), "namePicker");
    EXPECT_EQ(shownRows(), (Rows{{"name", "namePicker", "date", "note"}, {"amount"}}));
    EXPECT_EQ(Form::pickerIndexPath(*table_), ui::IndexPath::forRow(1, 0));
    EXPECT_TRUE(Form::hasInlineAccountPicker(*table_));

    // The date row is at 2 while the name picker is open.
    Form::displayInlinePickerForRowAtIndexPath(*table_, ui::IndexPath::forRow(2, 0), "datePicker");
    // Closing the name picker at row 1 shifts the owner from 2 to 1, so the date picker lands at
    // row 2. Using the path as passed in would have put it at row 3, under "note".
    EXPECT_EQ(shownRows(), (Rows{{"name", "date", "datePicker", "note"}, {"amount"}}));
    EXPECT_EQ(Form::pickerIndexPath(*table_), ui::IndexPath::forRow(2, 0));

    // A picker in another section leaves the owner where it is.
    Form::displayInlinePickerForRowAtIndexPath(*table_, ui::IndexPath::forRow(0, 1),
                                               "amountPicker");
    EXPECT_EQ(shownRows(), (Rows{{"name", "date", "note"}, {"amount", "amountPicker"}}));

    // Asking for the open picker again closes it.
    Form::displayInlinePickerForRowAtIndexPath(*table_, ui::IndexPath::forRow(0, 1),
                                               "amountPicker");
    EXPECT_EQ(shownRows(), (Rows{{"name", "date", "note"}, {"amount"}}));
    EXPECT_FALSE(Form::hasInlineAccountPicker(*table_));

    Form::displayInlinePickerForRowAtIndexPath(*table_, ui::IndexPath::forRow(1, 0), "datePicker");
    // Closing by identifier must also forget the open picker, or the check below would still
    // report one.
    Form::hideInlinePicker(*table_, "datePicker");
    EXPECT_EQ(shownRows(), (Rows{{"name", "date", "note"}, {"amount"}}));
    EXPECT_FALSE(Form::hasInlineAccountPicker(*table_));
}

TEST_F(FormTableTest, KeyboardInsetsTheTableAndFindsTheEditedRow) {
    useForm({{"name", "field"}});
    Form::addKeyboardObserver(*table_);
    Form::addKeyboardObserver(*table_);  // observes once
    int shown = 0;
    int hidden = 0;
    Form::setShowKeyboardHandler(*table_, [&] { ++shown; });
    Form::setHideKeyboardHandler(*table_, [&] { ++hidden; });

    auto cell = table_->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0));
    ASSERT_NE(cell, nullptr);
    std::shared_ptr<ui::View> field;
    // The content view may hold other views, such as the title label, so the field is picked out
    // by its identifier.
    for (const auto& view : cell->contentView()->subviews()) {
        if (view->accessibilityIdentifier() == "field") {
            field = view;
        }
    }
    ASSERT_NE(field, nullptr);
    // Making the field first responder is what brings the keyboard up; the test posts no
    // notification itself.
    ASSERT_TRUE(field->becomeFirstResponder());
    ui::testing::runUntilIdle();
    // The observer was added twice, so a double registration would have counted 2 here.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Form::firstResponderIndexPath(*table_), ui::IndexPath::forRow(1, 0));
    const double keyboardHeight = ui::Keyboard::shared().frame().height();
    EXPECT_GT(keyboardHeight, 0);
    // Here the inset is the whole keyboard height, unlike the fixed 5 points expected in the
    // tablet test below. The scroll indicators get the same inset, so they end above the keyboard
    // too.
    EXPECT_DOUBLE_EQ(table_->contentInset().bottom, keyboardHeight);
    EXPECT_DOUBLE_EQ(table_->scrollIndicatorInsets().bottom, keyboardHeight);

    field->resignFirstResponder();
    EXPECT_EQ(hidden, 0) << "the hide handler waits for the animation's end";
    ui::testing::runUntilIdle();
    EXPECT_EQ(hidden, 1);
    // Hiding the keyboard clears the remembered row along with the inset.
    EXPECT_EQ(Form::firstResponderIndexPath(*table_), std::nullopt);
    EXPECT_DOUBLE_EQ(table_->contentInset().bottom, 0);
}

TEST_F(FormTableTest, KeyboardOnATabletLeavesFivePoints) {
    setEnvironment(ui::Environment::pad());
    useForm({{"name"}});
    Form::addKeyboardObserver(*table_);
    // No field is edited here, so the notification is built and posted by hand. Its frame is 313
    // points high, yet the bottom inset comes out as 5.
    ui::KeyboardTransition transition;
    transition.endFrame = {0, 700, 768, 313};
    fnd::NotificationCenter::defaultCenter().post(ui::kKeyboardWillShowNotification, nullptr,
                                                  transition.userInfo());
    EXPECT_DOUBLE_EQ(table_->contentInset().bottom, 5);
    EXPECT_EQ(Form::firstResponderIndexPath(*table_), std::nullopt) << "no field is editing";
}

TEST_F(FormTableTest, FadingUnderTranslucentBars) {
    // Fourteen rows of 50 points make 700, which is 33 more than the table's 667. The table can
    // therefore scroll by 33 while a part of every row stays in view and has a cell to inspect.
    useForm({{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"}});
    // Scrolled so that the last row ends at the table's bottom edge, where
    // a bar of 10 points covers a fifth of it; the first row is 33 points
    // under the top edge.
    const double height = table_->frame().height();
    Form::setBottomTransparentOffset(*table_, 10);
    table_->setContentOffset({0, 14 * 50 - height});
    table_->layoutIfNeeded();
    for (const auto& cell : table_->visibleCells()) {
        // A base alpha other than 1 shows that fading multiplies the cell's own alpha instead of
        // replacing it.
        UITableViewCellExtensions::setCustomAlpaValue(*cell, 0.5);
    }
    Form::reloadCellsAndSectionsTransparent(*table_);
    // A missing cell gives -1, which matches none of the expected alphas.
    auto alphaOfRow = [&](int64_t row) {
        auto cell = table_->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
        return cell ? cell->alpha() : -1;
    };
    // The bar covers 10 of the last row's 50 points, a visible share of 40 / 50 = 0.8. That value
    // marks the moving row, so 0.81 is used in its place, giving about 0.405 after the base alpha.
    EXPECT_DOUBLE_EQ(alphaOfRow(13), 0.5 * double(0.81f)) << "0.8 is kept for the moving row";
    // 33 of 50 points are above the top edge, so 17 / 50 = 0.34 stays visible and the alpha is
    // about 0.17. The division is done in single precision on purpose: the same sum in doubles
    // differs by more than `EXPECT_DOUBLE_EQ` allows.
    EXPECT_DOUBLE_EQ(alphaOfRow(0), 0.5 * double(float(50 - 33) / 50.0f));
    // Row 6 lies between 267 and 317 points from the top edge, clear of both ends, so it keeps its
    // base alpha.
    EXPECT_DOUBLE_EQ(alphaOfRow(6), 0.5);

    Form::setMovingIndexPath(*table_, ui::IndexPath::forRow(6, 0));
    Form::reloadCellsAndSectionsTransparent(*table_);
    // The moving row gets a flat 0.8, with its base alpha of 0.5 left out.
    EXPECT_DOUBLE_EQ(alphaOfRow(6), 0.8);

    // While editing, a row already at 0.8 keeps it.
    Form::setMovingIndexPath(*table_, std::nullopt);
    table_->setEditing(true, false);
    Form::reloadCellsAndSectionsTransparent(*table_);
    EXPECT_DOUBLE_EQ(alphaOfRow(6), 0.8);
}

TEST_F(FormTableTest, DeselectingPausesInputAndSkipsAScreenThatLeft) {
    useForm({{"a", "b"}});
    auto screen = ui::create<ui::ViewController>();
    auto root = ui::create<ui::ViewController>();
    auto navigation = ui::create<ui::NavigationController>(root);
    window_->setRootViewController(navigation);
    // The screen is pushed over a root so that it can be popped later; popping the root itself
    // would leave it in place.
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();

    int calls = 0;
    table_->selectRowAtIndexPath(ui::IndexPath::forRow(0, 0), false,
                                 ui::TableViewScrollPosition::None);
    Form::animationDeselectRowAtIndexPath(*table_, ui::IndexPath::forRow(0, 0), screen,
                                          [&] { ++calls; });
    // Checked before time moves: input is off for the table and for the whole navigation view,
    // while the selection is already gone.
    EXPECT_FALSE(table_->isUserInteractionEnabled());
    EXPECT_FALSE(navigation->view()->isUserInteractionEnabled());
    EXPECT_EQ(table_->indexPathForSelectedRow(), std::nullopt);
    ui::testing::advance(0.15);
    EXPECT_TRUE(table_->isUserInteractionEnabled());
    EXPECT_TRUE(navigation->view()->isUserInteractionEnabled());
    EXPECT_EQ(calls, 1);

    Form::animationDeselectRowAtIndexPath(*table_, ui::IndexPath::forRow(1, 0), screen,
                                          [&] { ++calls; });
    // Popped while the pause is still running. Input must come back even so, or the navigation
    // view would stay dead; the completion is what gets dropped.
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    ui::testing::advance(0.15);
    EXPECT_TRUE(table_->isUserInteractionEnabled());
    EXPECT_TRUE(navigation->view()->isUserInteractionEnabled());
    EXPECT_EQ(calls, 1) << "the screen left its navigation controller";
}

TEST_F(FormTableTest, BatchUpdateCompletesAfterItsAnimations) {
    useForm({{"a"}});
    int completions = 0;
    // Tells the failures apart: -1 means the completion did not run, 1 that it ran before the row
    // was inserted.
    int64_t rowsAtCompletion = -1;
    Form::update(
        *table_,
        [](ui::TableView& table) {
            Form::showCellWithIdentifier(table, "b", ui::IndexPath::forRow(0, 0));
        },
        [&] {
            ++completions;
            rowsAtCompletion = table_->numberOfRowsInSection(0);
        });
    ui::testing::runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(rowsAtCompletion, 2) << "the completion follows the update";
    EXPECT_EQ(shownRows(), (std::vector<std::vector<std::string>>{{"a", "b"}}));
}

TEST_F(FormTableTest, RoundedShapesFollowTheRowsPlaceInItsSection) {
    // One section with a single row and one with three give the four places a row can have: alone,
    // first, middle and last.
    useForm({{"only"}, {"first", "middle", "last"}});
    // One cell serves all four cases, since the place in the section is taken from the path passed
    // in and the cell supplies the bounds.
    auto cell = table_->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1));
    ASSERT_NE(cell, nullptr);
    const cg::Color fill(1, 1, 1, 1);
    struct Case {
        ui::IndexPath path;
        fnd::Rect bounds;
    };
    const double w = cell->bounds().width();
    // The shape is set in by 10 points on either side, hence `w - 20`. Rows with another row below
    // them are 49.4 high, 0.6 short of the full 50; the last row of a section, or its single one,
    // fills the height.
    const std::vector<Case> cases = {
        {ui::IndexPath::forRow(0, 0), {10, 0, w - 20, 50}},
        {ui::IndexPath::forRow(0, 1), {10, 0, w - 20, 49.4}},
        {ui::IndexPath::forRow(1, 1), {10, 0, w - 20, 49.4}},
        {ui::IndexPath::forRow(2, 1), {10, 0, w - 20, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.description());
        auto layer = Form::roundedLayerForCell(*table_, *cell, fill, c.path);
        ASSERT_TRUE(layer->path().has_value());
        fnd::Rect box = layer->path()->bounds();
        // The box is computed from the path in floating point, so it is compared within a
        // tolerance.
        EXPECT_NEAR(box.origin.x, c.bounds.origin.x, 1e-9);
        EXPECT_NEAR(box.width(), c.bounds.width(), 1e-9);
        EXPECT_NEAR(box.height(), c.bounds.height(), 1e-9);
        EXPECT_EQ(layer->fillColor(), fill);
    }
    // This variant puts the shape in the background view at opacity 0.975. The cell's own colour
    // has to be clear, or it would fill the corners outside the rounding.
    Form::roundActionSheetCell(*table_, *cell, ui::IndexPath::forRow(0, 1));
    ASSERT_NE(cell->backgroundView(), nullptr);
    ASSERT_FALSE(cell->backgroundView()->layer()->sublayers().empty());
    EXPECT_DOUBLE_EQ(cell->backgroundView()->layer()->sublayers().front()->opacity(), 0.975);
    EXPECT_EQ(cell->backgroundColor(), cg::Color::clear());
}

}  // namespace
}  // namespace orv
