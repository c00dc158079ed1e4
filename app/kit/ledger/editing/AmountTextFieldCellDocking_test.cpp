#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/ledger/editing/AmountTextFieldCell.h"
#include "app/kit/ledger/editing/UICalculatorKeyboard.h"
#include "app/kit/ledger/editing/testing/AmountRowFixture.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// A tablet screen's table of amount rows made once and kept, as an editor keeps its rows.
class RowsSource : public ui::TableViewDataSource {
public:
    std::vector<std::shared_ptr<AmountTextFieldCell>> rows;
    int64_t tableViewNumberOfRowsInSection(ui::TableView&, int64_t) override {
        return static_cast<int64_t>(rows.size());
    }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView&,
                                                        const ui::IndexPath& path) override {
        return rows[size_t(path.row)];
    }
};

class Refusing : public AmountTextFieldCellDelegate {
public:
    bool canEdit = false;
    int asked = 0;
    bool canEditAmmountTextFiledOnCell(AmountTextFieldCell&) override {
        ++asked;
        return canEdit;
    }
};

class AmountDockingTest : public testing::AmountRowTest {
protected:
    AmountDockingTest() : AmountRowTest(Measurer::FixedWidth, ui::Environment::pad()) {
        keyboard_ = UICalculatorKeyboard::loadFromNib();
        shell().setCalculatorKeyboard(keyboard_);
        container_ = ui::create<ui::View>(window_->bounds());
        window_->addSubview(container_);
        table_ = ui::create<ui::TableView>(container_->bounds());
        container_->addSubview(table_);
        source_ = std::make_shared<RowsSource>();
        for (int i = 0; i < 2; ++i) {
            auto row =
                ui::Layouts::firstOfClass<AmountTextFieldCell>(AmountTextFieldCell::kClassName);
            row->setContainerForKeyboardView(container_);
            record(*row, i == 0 ? "first" : "second");
            source_->rows.push_back(row);
        }
        table_->setDataSource(source_);
        table_->reloadData();
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        ui::AnimationLog::shared().clear();
    }

    std::shared_ptr<AmountTextFieldCell> row(size_t index) const { return source_->rows[index]; }

    // The view animations since the last look ("kind duration curve delay"), and the log
    // cleared. The system keyboard's own moves (for the row's empty input view) are left out.
    std::vector<std::string> animations() {
        std::vector<std::string> out;
        for (const auto& record : ui::AnimationLog::shared().entries()) {
            if (record.kind == "keyboard") {
                continue;
            }
            out.push_back(record.kind + " " + testing::AmountRowTest::text(record.duration) + " " +
                          std::to_string(record.curve) + " delay " +
                          testing::AmountRowTest::text(record.delay));
        }
        ui::AnimationLog::shared().clear();
        return out;
    }

    fnd::Rect docked() const {
        const double height = keyboard_->frame().height();
        return fnd::Rect(0, container_->bounds().height() - height, container_->bounds().width(),
                         height);
    }

    std::shared_ptr<UICalculatorKeyboard> keyboard_;
    std::shared_ptr<ui::View> container_;
    std::shared_ptr<ui::TableView> table_;
    std::shared_ptr<RowsSource> source_;
};

// One keypad for two rows: the first tap slides it up, the second row takes it over where it
// stands (no slide) while the first ends its editing and reports; resigning slides it down.
TEST_F(AmountDockingTest, OneKeypadIsHandedFromRowToRowWithoutASlide) {
    ASSERT_TRUE(ui::testing::tap(row(0)->textFieldbutton()));
    EXPECT_EQ(keyboard_->superview(), container_);
    EXPECT_EQ(keyboard_->frame(), docked());
    EXPECT_TRUE(row(0)->isFirstResponder());
    EXPECT_TRUE(row(0)->isEditing());
    EXPECT_FALSE(row(0)->cursor()->isHidden());
    EXPECT_FALSE(keyboard_->currencyKeyboard());
    EXPECT_EQ(animations(),
              (std::vector<std::string>{"animate 0.5 0 delay 0.6", "animate 0.25 2 delay 0"}));
    for (const char* key : {"calc.7", "calc.14", "calc.2"}) {
        ASSERT_TRUE(ui::testing::tap(key)) << key;
    }
    // Docked: the editing form, without a symbol.
    EXPECT_EQ(row(0)->textField()->text(), "2");
    reported_.clear();

    ASSERT_TRUE(ui::testing::tap(row(1)->textFieldbutton()));
    EXPECT_EQ(keyboard_->superview(), container_);
    EXPECT_EQ(keyboard_->frame(), docked());
    EXPECT_FALSE(keyboard_->blocked());
    EXPECT_TRUE(row(1)->isFirstResponder());
    EXPECT_FALSE(row(0)->isEditing());
    EXPECT_TRUE(row(0)->stopEdit());
    EXPECT_TRUE(row(0)->cursor()->isHidden());
    EXPECT_EQ(row(0)->keyboard(), nullptr);
    EXPECT_DOUBLE_EQ(row(0)->value(), 9);
    EXPECT_EQ(reported_, (std::vector<std::string>{"first end 9"}));
    // Only the second row's cursor starts and the table scrolls that row up (its own 0.3 s):
    // the keypad does not slide.
    EXPECT_EQ(animations(),
              (std::vector<std::string>{"animate 0.5 0 delay 0.6", "animate 0.3 0 delay 0"}));

    ASSERT_TRUE(ui::testing::tap("calc.4"));
    EXPECT_DOUBLE_EQ(row(1)->value(), 4);
    EXPECT_DOUBLE_EQ(row(0)->value(), 9);

    reported_.clear();
    ASSERT_TRUE(row(1)->resignFirstResponder());
    ui::testing::runUntilIdle();
    EXPECT_EQ(keyboard_->frame().origin.y, container_->bounds().height());
    EXPECT_EQ(animations(), (std::vector<std::string>{"animate 0.25 2 delay 0"}));
    EXPECT_EQ(reported_, (std::vector<std::string>{"second end 4"}));
    EXPECT_EQ(row(1)->textField()->text(), "4");
}

// Taps that must not dock: the same row again, a disabled row, a row without a container and
// a row its screen refuses.
TEST_F(AmountDockingTest, TapsThatDoNotDock) {
    // The same row twice: the second tap changes nothing.
    ASSERT_TRUE(ui::testing::tap(row(0)->textFieldbutton()));
    animations();
    ASSERT_TRUE(ui::testing::tap(row(0)->textFieldbutton()));
    EXPECT_TRUE(row(0)->isEditing());
    EXPECT_EQ(animations(), (std::vector<std::string>{"animate 0.5 0 delay 0.6"}));
    ASSERT_TRUE(row(0)->resignFirstResponder());
    ui::testing::runUntilIdle();
    animations();

    // Disabled: the cursor shows, nothing docks.
    row(1)->setDisableKeyboard(true);
    row(1)->textFieldButtonTap();
    EXPECT_FALSE(row(1)->isEditing());
    EXPECT_FALSE(row(1)->cursor()->isHidden());
    EXPECT_FALSE(row(1)->isFirstResponder());
    EXPECT_EQ(animations(), (std::vector<std::string>{"animate 0.5 0 delay 0.6"}));
    row(1)->setShowCursor(false);
    row(1)->setDisableKeyboard(false);

    // No container: the cursor shows and whatever was first responder resigns.
    auto other = ui::create<ui::TextField>(fnd::Rect(0, 0, 100, 30));
    window_->addSubview(other);
    ASSERT_TRUE(other->becomeFirstResponder());
    row(1)->setContainerForKeyboardView(nullptr);
    row(1)->textFieldButtonTap();
    EXPECT_FALSE(other->isFirstResponder());
    EXPECT_FALSE(row(1)->isEditing());
    EXPECT_FALSE(row(1)->cursor()->isHidden());
    EXPECT_NE(keyboard_->frame(), docked());
    row(1)->setShowCursor(false);
    animations();

    // Refused by the screen: nothing at all, not even the cursor.
    auto refusing = std::make_shared<Refusing>();
    row(0)->setEditDelegate(refusing);
    ASSERT_TRUE(ui::testing::tap(row(0)->textFieldbutton()));
    EXPECT_EQ(refusing->asked, 1);
    EXPECT_FALSE(row(0)->isEditing());
    EXPECT_TRUE(row(0)->cursor()->isHidden());
    EXPECT_TRUE(animations().empty());
    refusing->canEdit = true;
    ASSERT_TRUE(ui::testing::tap(row(0)->textFieldbutton()));
    EXPECT_TRUE(row(0)->isEditing());
}

// A resign sent to a row that does not hold the keypad (one that never docked, or one that has
// handed it over) leaves the keypad docked for the row that holds it, without a slide.
TEST_F(AmountDockingTest, AStrayResignLeavesTheKeypadWithItsRow) {
    struct Case {
        const char* name;
        size_t holder;
        size_t stray;
        bool handOver;  // the stray row held the keypad first and handed it to the holder
    };
    const Case cases[] = {
        {"a row that never docked", 0, 1, false},
        {"the row that handed the keypad over", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.handOver) {
            ASSERT_TRUE(ui::testing::tap(row(c.stray)->textFieldbutton()));
        }
        ASSERT_TRUE(ui::testing::tap(row(c.holder)->textFieldbutton()));
        ui::testing::runUntilIdle();
        animations();

        row(c.stray)->resignFirstResponder();
        ui::testing::runUntilIdle();
        EXPECT_EQ(keyboard_->superview(), container_);
        EXPECT_EQ(keyboard_->frame(), docked());
        EXPECT_TRUE(animations().empty());
        EXPECT_TRUE(row(c.holder)->isEditing());
        EXPECT_TRUE(row(c.holder)->isFirstResponder());
        EXPECT_EQ(row(c.holder)->keyboard(), keyboard_);
        EXPECT_FALSE(row(c.holder)->cursor()->isHidden());
        const double strayValue = row(c.stray)->value();
        ASSERT_TRUE(ui::testing::tap("calc.6"));
        EXPECT_DOUBLE_EQ(row(c.holder)->value(), 6);
        EXPECT_DOUBLE_EQ(row(c.stray)->value(), strayValue);

        ASSERT_TRUE(row(c.holder)->resignFirstResponder());
        ui::testing::runUntilIdle();
        EXPECT_EQ(keyboard_->frame().origin.y, container_->bounds().height());
        row(c.holder)->setValue(0);
        row(c.stray)->setValue(0);
        animations();
    }
}

// While docked the row itself takes hardware-keyboard text (its input view is empty, so no
// system keyboard covers the screen).
TEST_F(AmountDockingTest, HardwareTypingReachesTheDockedRow) {
    ASSERT_TRUE(ui::testing::tap(row(0)->textFieldbutton()));
    EXPECT_DOUBLE_EQ(row(0)->inputView()->frame().height(), 0);
    EXPECT_DOUBLE_EQ(ui::Keyboard::shared().frame().height(), 0);
    EXPECT_FALSE(row(0)->textField()->isUserInteractionEnabled());
    ASSERT_TRUE(ui::testing::type("12*3\n"));
    EXPECT_DOUBLE_EQ(row(0)->value(), 36);
    ASSERT_TRUE(ui::testing::deleteBackward());
    EXPECT_DOUBLE_EQ(row(0)->value(), 3);
    // The done key of the plain layout asks the screen to close.
    int closes = 0;
    row(0)->setReturnCloseHandler([&closes] { ++closes; });
    ASSERT_TRUE(ui::testing::tap("calc.11"));
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace orv
