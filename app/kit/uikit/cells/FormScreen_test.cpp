/*
 * Drives a whole payment form through taps, typing and a pan, then compares its view tree and its
 * picture with stored goldens. The screen keeps its rows as identifiers stored with the table
 * through the Form helpers; the same identifiers pick the height, the cell and the reaction to a
 * tap. The test reads that stored state back after each step, so it checks the row list, the
 * picker's path and the editing row as well as what is drawn. All steps share one window, and the
 * goldens show the state they leave behind together.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TextViewCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/cells/testing/CellTestSupport.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

using Form = UITableViewOVReusableCell;

// The months a payment is due in, for the inline picker.
class DueMonthPicker : public ui::PickerViewDataSource, public ui::PickerViewDelegate {
public:
    int64_t numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
    // The count must stay equal to the number of titles below, because the title lookup indexes
    // its array with the row as given: rows 0 to 4 for five months.
    int64_t pickerViewNumberOfRowsInComponent(ui::PickerView&, int64_t) override { return 5; }
    std::optional<std::string> pickerViewTitleForRow(ui::PickerView&, int64_t row,
                                                     int64_t) override {
        static const char* months[] = {"January", "February", "March", "April", "May"};
        return months[row];
    }
};

// A payment form built the way the editing screens build theirs: rows are
// identifiers, the due-date row opens an inline month picker, the payee
// field raises the keyboard, and the bill row swipes open to its actions.
class PaymentFormScreen : public ui::ViewController, public testing::FormTableDataSource {
public:
    // Null until viewDidLoad has run. It is public because the test and the fixture's clean-up
    // both reach the table through it.
    std::shared_ptr<CustomTableView> table;

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        view()->setBackgroundColor(cg::Color(0.94, 0.94, 0.96, 1));
        table = ui::create<CustomTableView>(view()->bounds(), ui::TableViewStyle::Grouped);
        table->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
        table->setContentInsetAdjustmentBehavior(
            ui::ScrollViewContentInsetAdjustmentBehavior::Never);
        // Each identifier is registered before the rows that use it are stored, and the spelling
        // must agree in both places and in the delegate methods below.
        Form::ov_registerReusableCellClass<TextFieldCell>(*table, "payee");
        Form::ov_registerReusableCellClass<TitleTextCell>(*table, "due");
        Form::ov_registerReusableCellClass<SwitchCell>(*table, "repeat");
        Form::ov_registerReusableCellClass<SubtitleDetailsCell>(*table, "bill");
        Form::ov_registerReusableCellClass<TextViewCell>(*table, "note");
        Form::ov_registerReusableCellClass<ButtonCell>(*table, "delete");
        // The picker row is registered but left out of the starting rows: it joins them when the
        // due row is tapped, and its cell must be available by then.
        table->registerCellClass<ui::TableViewCell>("duePicker");
        Form::setCellArray(*table, {{"payee", "due", "repeat"}, {"bill", "note"}, {"delete"}});
        auto self = this->self<PaymentFormScreen>();
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        // Paired with removeKeyboardObserver in the fixture's destructor.
        Form::addKeyboardObserver(*table);
        view()->addSubview(table);
    }

    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& t,
                                                           const ui::IndexPath& path) override {
        auto identifier = Form::cellIdentifierForIndexPath(t, path).value_or("");
        // The picker row's 120 matches the height of the picker's frame built below; change the
        // two together.
        return identifier == "duePicker" ? 120 : Form::defaultRowHeight();
    }
    // The identifier selects the cell, and the cell's class then selects how it is filled. The
    // picker row uses the plain cell class, so it matches none of the casts and is recognised by
    // its identifier in the last branch.
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& t,
                                                        const ui::IndexPath& path) override {
        auto identifier = Form::cellIdentifierForIndexPath(t, path).value_or("");
        auto cell = t.dequeueReusableCellWithIdentifier(identifier, path);
        if (auto field = std::dynamic_pointer_cast<TextFieldCell>(cell)) {
            field->setPlaceholder("Payee");
            field->textField()->setAccessibilityIdentifier("payeeField");
        } else if (auto due = std::dynamic_pointer_cast<TitleTextCell>(cell)) {
            due->titleLabel()->setText("Due");
            due->setDetailText("March");
            due->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
        } else if (auto toggle = std::dynamic_pointer_cast<SwitchCell>(cell)) {
            toggle->textLabel()->setText("Repeat every month");
            toggle->switchControl()->setOn(true);
        } else if (auto bill = std::dynamic_pointer_cast<SubtitleDetailsCell>(cell)) {
            bill->titleLabel()->setText("Electricity");
            bill->detailLabel->setText("Due in 3 days");
            // A reused cell may still carry its buttons. Without clearing them, a second fill
            // would leave four instead of two and the open width would no longer be 2 * 50 + 8.
            bill->rightButtonsPanel->removeAllButtons();
            bill->rightButtonsPanel->addImageButtonWithType(ButtonsPanelButtonTypePaid);
            bill->rightButtonsPanel->addImageButtonWithType(ButtonsPanelButtonTypeDelete);
        } else if (auto note = std::dynamic_pointer_cast<TextViewCell>(cell)) {
            note->textView()->setPlaceholder("Note");
        } else if (auto remove = std::dynamic_pointer_cast<ButtonCell>(cell)) {
            remove->setStyle(0);
            remove->setButtonWidth(160);
        } else if (identifier == "duePicker" && cell->contentView()->subviews().empty()) {
            auto picker = ui::create<ui::PickerView>(fnd::Rect(0, 0, 375, 120));
            picker->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
            picker->setDataSource(months_);
            picker->setDelegate(months_);
            // Row 2 counts from zero, so it is March, the month the due row shows as its detail
            // text. The data source is set first, so the row exists when it is selected.
            picker->selectRow(2, 0, false);
            cell->contentView()->addSubview(picker);
        }
        return cell;
    }
    void tableViewWillDisplayCell(ui::TableView& t, ui::TableViewCell& cell,
                                  const ui::IndexPath& path) override {
        Form::roundCell(t, cell, path);
    }
    void tableViewDidSelectRowAtIndexPath(ui::TableView& t, const ui::IndexPath& path) override {
        // A path without an identifier gives an empty optional, which compares unequal to "due",
        // so no picker opens. The deselection after this runs for all rows, and the path still
        // fits then because the picker goes in below the tapped row.
        if (Form::cellIdentifierForIndexPath(t, path) == "due") {
            Form::displayInlinePickerForRowAtIndexPath(t, path, "duePicker");
        }
        t.deselectRowAtIndexPath(path, false);
    }

private:
    // Owned by the screen and shared by whatever picker cells it fills, so the source lives at
    // least as long as the screen does.
    std::shared_ptr<DueMonthPicker> months_ = std::make_shared<DueMonthPicker>();
};

// A file that can't be opened yields empty text instead of an error, so a missing golden shows up
// as a mismatch in the comparison.
std::string formScreenGoldenText(const std::string& name) {
    std::ifstream in(cg::testing::sourcePath("app/kit/uikit/cells/testing/goldens") / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FormScreenTest : public testing::UIKitTest {
protected:
    FormScreenTest() : testing::UIKitTest(Measurer::Drawing) {
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        current.colors["budgetLightTextColor"] = cg::Color(0.55, 0.57, 0.6, 1);
        current.colors["deleteButtonColor"] = cg::Color(0.92, 0.25, 0.22, 1);
        current.colors["deleteButtonTextColor"] = cg::Color::white();
        current.colors["transactionStateRegisteredColor"] = cg::Color(0.1, 0.7, 0.45, 1);
        current.colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.85, 0.87, 1);
        current.placeholderAlpha = 0.45;
    }
    // The table is absent if the test stopped before the screen loaded its view, hence both
    // checks. The screen itself is still alive here, since members are destroyed after this body
    // has run.
    ~FormScreenTest() override {
        if (screen_ && screen_->table) {
            Form::removeKeyboardObserver(*screen_->table);
        }
    }

    // Needs a loaded screen: the table is dereferenced without a check, so call it after the
    // window has been shown.
    std::vector<std::vector<std::string>> rows() const { return Form::cellArray(*screen_->table); }

    std::shared_ptr<PaymentFormScreen> screen_;
};

// The order of the steps matters for the goldens: they are taken with the picker closed again, the
// payee typed in, the keyboard dismissed and the bill row open.
TEST_F(FormScreenTest, PickerKeyboardAndSwipeOnAPaymentForm) {
    auto window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 560));
    screen_ = ui::create<PaymentFormScreen>();
    window->setRootViewController(screen_);
    window->makeKeyAndVisible();
    ui::testing::runUntilIdle();
    auto table = screen_->table;
    using Rows = std::vector<std::vector<std::string>>;

    // The due-date row opens its month picker under it; a second tap closes it.
    auto due = ui::IndexPath::forRow(1, 0);
    // Opening puts the picker at row 2 and moves "repeat" from row 2 to row 3, while the due row
    // stays at row 1. That is why the same path serves for the second tap.
    ui::testing::tapRow(table, due);
    EXPECT_EQ(rows(),
              (Rows{{"payee", "due", "duePicker", "repeat"}, {"bill", "note"}, {"delete"}}));
    EXPECT_EQ(Form::pickerIndexPath(*table), ui::IndexPath::forRow(2, 0));
    ui::testing::tapRow(table, due);
    EXPECT_EQ(rows(), (Rows{{"payee", "due", "repeat"}, {"bill", "note"}, {"delete"}}));
    EXPECT_FALSE(Form::hasInlineAccountPicker(*table));

    // The payee field raises the keyboard: the table makes room under it and
    // knows which row edits.
    ASSERT_TRUE(ui::testing::type("payeeField", "Power Co"));
    const double keyboard = ui::Keyboard::shared().frame().height();
    // Rules out a height of zero, with which the inset check after it would pass even if the table
    // had made no room.
    EXPECT_GT(keyboard, 0);
    EXPECT_DOUBLE_EQ(table->contentInset().bottom, keyboard);
    EXPECT_EQ(Form::firstResponderIndexPath(*table), ui::IndexPath::forRow(0, 0));
    ui::testing::pressReturn();
    ui::testing::runUntilIdle();
    EXPECT_DOUBLE_EQ(table->contentInset().bottom, 0);
    EXPECT_EQ(Form::firstResponderIndexPath(*table), std::nullopt);

    // The bill row swipes open to its two actions.
    auto bill = std::dynamic_pointer_cast<SubtitleDetailsCell>(
        table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1)));
    ASSERT_NE(bill, nullptr);
    // The pan goes 150 to the left, past the open width of 108, and the row is expected to settle
    // at 108 and not where the finger stopped.
    ui::testing::pan(bill->cellContentView, {-150, 0});
    ui::testing::runUntilIdle();
    EXPECT_EQ(bill->currentState(), 1);
    EXPECT_DOUBLE_EQ(bill->cellContentViewRightSpaceConstraint->constant(), 2 * 50 + 8);
    window->layoutIfNeeded();

    const std::string dump = ui::testing::dumpTree(*window);
    const auto dumpGolden =
        cg::testing::sourcePath("app/kit/uikit/cells/testing/goldens/PaymentForm.txt");
    // With the variable set, the dump replaces the golden before it is read, so the comparison
    // then checks the new file against itself. The temporary stream closes at the end of its
    // statement, so the read below sees the full text.
    if (std::getenv("ORVANE_UPDATE_GOLDENS")) {
        std::ofstream(dumpGolden) << dump;
    }
    EXPECT_EQ(dump, formScreenGoldenText("PaymentForm.txt"));

    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/cells/testing/goldens/PaymentForm.png")));
}

}  // namespace
}  // namespace orv
