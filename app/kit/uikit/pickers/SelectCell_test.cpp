/*
 * Tests the picker rows as loaded from their layouts: opening and closing with handler order, row
 * height and alpha, date reporting, list selection, and the related date picker and period rows.
 * The fixture pins time zone, locale and clock, so date texts can be compared exactly. A toggle
 * finishes when runUntilIdle is called, so checks made before it see the row in the middle of an
 * animation and those after it see the settled state.
 */
#include "app/kit/uikit/pickers/SelectCell.h"

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/kit/uikit/pickers/DatePickerCell.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// The default time zone and current locale are global settings, so the destructor resets both;
// otherwise they would leak into later tests. At the pinned instant it is 09:00 in Berlin, still
// the 15th.
class SelectCellTest : public testing::UIKitTest {
protected:
    SelectCellTest() {
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        scope().clock()->setNow(fnd::Date(1678867200));  // 2023-03-15 08:00 UTC
    }
    ~SelectCellTest() override {
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }

    template <typename Cell>
    std::shared_ptr<Cell> make() {
        // Loading by class name is what gives a cell its field and picker, as the tests set
        // neither themselves.
        return ui::Layouts::firstOfClass<Cell>(Cell::kClassName);
    }

    // Installs every handler of `cell`, recording into log_.
    void record(SelectCell& cell) {
        cell.setWillBeginAnimationHandler([this] { log_.push_back("willBegin"); });
        cell.setStartSelectHandler([this] { log_.push_back("startSelect"); });
        cell.setFinishBeginAnimationHandler([this] { log_.push_back("finishBegin"); });
        cell.setEndSelectHandler([this] { log_.push_back("endSelect"); });
        cell.setFinishEndAnimationHandler([this] { log_.push_back("finishEnd"); });
    }

    std::vector<std::string> log_;
};

TEST_F(SelectCellTest, EachHighlightTogglesThePickerWithTheHandlersInOrder) {
    auto cell = make<SelectCell>();
    ASSERT_NE(cell, nullptr);
    record(*cell);
    auto picker = cell->pickerView();
    EXPECT_FLOAT_EQ(cell->cellHeight(), 50);

    cell->setHighlighted(true, false);
    EXPECT_TRUE(cell->isOpened());
    EXPECT_DOUBLE_EQ(cell->alpha(), SelectCell::kToggleAlpha) << "until the animation ends";
    ui::testing::runUntilIdle();
    EXPECT_EQ(log_, (std::vector<std::string>{"willBegin", "startSelect", "finishBegin"}));
    EXPECT_FALSE(picker->isHidden());
    EXPECT_DOUBLE_EQ(picker->alpha(), 1);
    EXPECT_DOUBLE_EQ(cell->alpha(), 1);
    // The picker lies directly under the closed row, so its bottom edge is at 50 plus its own
    // height.
    EXPECT_FLOAT_EQ(cell->cellHeight(), float(50 + CustomDatePicker::kHeight));
    EXPECT_TRUE(cell->textField()->isHighlighted());

    // Letting go of the row changes nothing; the next tap closes.
    cell->setHighlighted(false, false);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(cell->isOpened());
    log_.clear();
    cell->setHighlighted(true, false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(log_, (std::vector<std::string>{"endSelect", "finishEnd"}));
    EXPECT_FALSE(cell->isOpened());
    EXPECT_TRUE(picker->isHidden());
    EXPECT_FLOAT_EQ(cell->cellHeight(), 50);
    EXPECT_FALSE(cell->textField()->isHighlighted());
    EXPECT_EQ(cell->textField()->textColor(), cg::Color::white()) << "no cell tint set";
    EXPECT_DOUBLE_EQ(cell->alpha(), 1);
}

TEST_F(SelectCellTest, ADateRowOpenedWithoutADateShowsNowAtOnce) {
    auto cell = make<SelectDateCell>();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->datePicker(), nullptr);
    EXPECT_EQ(cell->textField()->text(), "");
    cell->showPicker();
    ASSERT_TRUE(cell->date().has_value());
    // Read before the animation is driven: the text has to be there as soon as showPicker returns.
    EXPECT_EQ(cell->textField()->text(), "Mar 15, 2023");
    ui::testing::runUntilIdle();
    EXPECT_TRUE(cell->isOpened());
}

TEST_F(SelectCellTest, ADateRowReportsAPickedDateThenShowsIt) {
    auto cell = make<SelectDateCell>();
    cell->setNeedShowClearButton(true);
    // Takes the field's text at the moment of the report, which is how the order of reporting and
    // showing is checked.
    std::vector<std::string> shownWhenReported;
    std::vector<fnd::Value> reported;
    cell->setValueChangedHandler([&](const fnd::Value& value) {
        reported.push_back(value);
        shownWhenReported.push_back(cell->textField()->text());
    });
    cell->setDate(fnd::Date(1678867200));
    EXPECT_TRUE(cell->showClearButton());
    // Midnight UTC is 02:00 in Berlin, where summer time began the day before, so the day shown is
    // the 27th. A zone west of UTC would show the 26th.
    const fnd::Date picked(1679875200);  // 2023-03-27 00:00 UTC
    cell->datePicker()->setDate(picked);
    // Setting the picker's date sends no action by itself, so the event is sent by hand in place
    // of a user's pick.
    cell->datePicker()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], fnd::Value(*cell->datePicker()->date()));
    EXPECT_EQ(shownWhenReported[0], "Mar 15, 2023") << "reported before shown";
    EXPECT_EQ(cell->textField()->text(), "Mar 27, 2023");

    // Clearing hides the clear button although the row may show one.
    cell->setDate(std::nullopt);
    EXPECT_EQ(cell->textField()->text(), "");
    EXPECT_FALSE(cell->showClearButton());
    EXPECT_FALSE(cell->date().has_value());
}

TEST_F(SelectCellTest, AListRowSelectsItsObjectsRow) {
    auto cell = make<SelectPickerCell>();
    ASSERT_NE(cell, nullptr);
    auto picker = cell->listPicker();
    ASSERT_NE(picker, nullptr);
    const std::vector<PickerItem> items = {{"Cash", 10}, {"Bank", 20}, {"Card", 30}};

    struct Case {
        const char* name;
        bool objectFirst;
        std::optional<fnd::Value> object;
        int64_t row;
    };
    // Object 20 set on an empty list must be matched when the list arrives, while 99 is looked up
    // in a full list and matches nothing, which row -1 stands for.
    const Case cases[] = {
        {"object then list", true, fnd::Value(20), 1},
        {"list then object", false, fnd::Value(30), 2},
        {"an object no item carries", false, fnd::Value(99), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh row for each case, so neither the wheel's position nor the missing mark carries
        // over.
        auto row = make<SelectPickerCell>();
        if (c.objectFirst) {
            row->setObject(c.object);
            row->setItemsArray(items);
        } else {
            row->setItemsArray(items);
            row->setObject(c.object);
        }
        const auto selected = row->selectedObject();
        if (c.row < 0) {
            EXPECT_FALSE(selected.has_value());
        } else {
            ASSERT_TRUE(selected.has_value());
            EXPECT_EQ(*selected, items[size_t(c.row)].object);
        }
    }

    // Picking a row makes its value the row's object, then reports it.
    cell->setItemsArray(items);
    std::vector<std::optional<fnd::Value>> objectWhenReported;
    // Records the row's stored object instead of the argument: finding 30 there proves it was
    // stored before the report.
    cell->setValueChangedHandler(
        [&](const fnd::Value&) { objectWhenReported.push_back(cell->objectValue()); });
    picker->spinToRow(2, 0);
    ASSERT_EQ(objectWhenReported.size(), 1u);
    EXPECT_EQ(objectWhenReported[0], std::optional<fnd::Value>(30));
    auto shown = std::dynamic_pointer_cast<ui::Label>(picker->viewForRow(2, 0));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), "Card");
    EXPECT_EQ(picker->dataSource()->pickerViewNumberOfRowsInComponent(*picker, 0), 3);
}

TEST_F(SelectCellTest, APickerRowMapsModesOntoFormats) {
    auto cell = make<DatePickerCell>();
    ASSERT_NE(cell, nullptr);
    struct Case {
        int64_t mode;
        int64_t format;
        int64_t readBack;
    };
    // Four modes share two formats: date and time has its own, the other three use the date
    // format. The mode read back matches the format, so time and countdown come back as 1, like
    // date.
    const Case cases[] = {
        {DatePickerCell::kModeTime, CustomDatePicker::kDateFormat, 1},
        {DatePickerCell::kModeDate, CustomDatePicker::kDateFormat, 1},
        {DatePickerCell::kModeDateAndTime, CustomDatePicker::kDateAndTimeFormat, 2},
        {DatePickerCell::kModeCountDownTimer, CustomDatePicker::kDateFormat, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        cell->setDatePickerMode(c.mode, fnd::Date(1678867200));
        EXPECT_EQ(cell->datePicker()->format(), c.format);
        EXPECT_EQ(cell->datePickerMode(), c.readBack);
    }
    std::vector<fnd::Date> returned;
    cell->setReturnHandler([&](const fnd::Date& date) { returned.push_back(date); });
    cell->datePicker()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned[0], *cell->datePicker()->date());
}

TEST_F(SelectCellTest, APeriodRowNeitherSelectsNorHighlights) {
    auto cell = make<CustomDatePeriodCell>();
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->customDatePeriod(), nullptr);
    // Both states are asked to switch on and both must still read off, so a tap leaves no mark on
    // this row.
    cell->setHighlighted(true, false);
    cell->setSelected(true, false);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->isSelected());
}

}  // namespace
}  // namespace orv
