/*
 * Drives a small filter screen through simulated taps and wheel turns, then checks its row
 * heights, its field text and the values its controls report. The screen builds a range bar and a
 * two-row table when its view loads, and each value handler appends to one shared event list and
 * stores what it received. The fixture sets the time zone, locale and clock before it creates the
 * screen, because the days and texts depend on them. After each tap the pending work is run until
 * idle, so the checks see the settled state.
 */
#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"
#include "app/kit/uikit/cells/CustomTableView.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/cells/testing/CellTestSupport.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/pickers/testing/BerlinDates.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

using Form = UITableViewOVReusableCell;

// Uses the same zone that the fixture makes the default, so expected days compare equal to the
// days the controls pick.
fnd::Date pickerFormDay(int64_t year, int64_t month, int64_t day) {
    return testing::berlinTime(year, month, day);
}

// A report filter screen: the range bar above a form with a date row and
// an account row, each opening its picker inline. The screen keeps what
// the controls report.
class ReportFilterScreen : public ui::ViewController, public testing::FormTableDataSource {
public:
    // Both controls are null until the view has loaded; the handlers and the test use them only
    // after that.
    std::shared_ptr<DateRangeView> range;
    std::shared_ptr<CustomTableView> table;

    // What the handlers received, in order.
    std::vector<std::string> events;
    // These stay empty until a handler runs, which lets the test tell "never reported" from a
    // wrong value.
    std::optional<fnd::Date> pickedDate;
    std::optional<fnd::Value> pickedAccount;
    // The start, end and period type of the latest report only; earlier ones survive just as lines
    // in the event list.
    std::optional<std::tuple<std::optional<fnd::Date>, std::optional<fnd::Date>, int64_t>>
        lastRange;
    int rangeCompletions = 0;

    void viewDidLoad() override {
        ui::ViewController::viewDidLoad();
        auto self = this->self<ReportFilterScreen>();
        // The screen owns the controls and the controls keep these handlers. A strong capture
        // would close that circle and keep the screen alive for good, so each handler locks a weak
        // pointer and does nothing once the screen is gone.
        std::weak_ptr<ReportFilterScreen> weak = self;
        range = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
        range->setFrame({0, 0, view()->bounds().width(), DateRangeView::kBarHeight});
        range->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
        range->setStartDate(pickerFormDay(2023, 3, 1));
        // The end is the last moment of 31 March, so that the whole day belongs to the range.
        range->setEndDate(OVDateBounds::endOfDay(pickerFormDay(2023, 3, 31)));
        range->setShowMorePeriodTypes(DatePeriodSource::sharedFactPeriodTypes());
        range->setShowMore(true);
        range->setRangeChanged(
            [weak](std::optional<fnd::Date> start, std::optional<fnd::Date> end, int64_t type) {
                if (auto screen = weak.lock()) {
                    screen->events.push_back("range " + std::to_string(type));
                    screen->lastRange = std::make_tuple(start, end, type);
                }
            });
        // Completion arrives through a separate channel from the range change, so it gets its own
        // event line and counter.
        range->addAction(ui::ControlEvent::ValueChanged, [weak] {
            if (auto screen = weak.lock()) {
                screen->events.push_back("range done");
                ++screen->rangeCompletions;
            }
        });
        view()->addSubview(range);

        table = ui::create<CustomTableView>(
            fnd::Rect(0, 300, view()->bounds().width(), view()->bounds().height() - 300),
            ui::TableViewStyle::Plain);
        Form::ov_registerReusableCellClass<SelectDateCell>(*table, "date");
        Form::ov_registerReusableCellClass<SelectPickerCell>(*table, "account");
        // One section whose order fixes the row numbers used by the test: 0 is the date row, 1 the
        // account row. The names must match the identifiers registered just above.
        Form::setCellArray(*table, {{"date", "account"}});
        table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
        table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
        view()->addSubview(table);
    }

    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView& t,
                                                           const ui::IndexPath& path) override {
        // The height comes from the live cell, since only the cell knows whether its picker is
        // open. If there is no cell for the row, or one of another class, the cast gives null and
        // the closed height is used.
        if (auto cell = std::dynamic_pointer_cast<SelectCell>(t.cellForRowAtIndexPath(path))) {
            return cell->cellHeight();
        }
        return SelectCell::kClosedHeight;
    }

    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView& t,
                                                        const ui::IndexPath& path) override {
        auto identifier = Form::cellIdentifierForIndexPath(t, path).value_or("");
        auto cell = t.dequeueReusableCellWithIdentifier(identifier, path);
        auto select = std::dynamic_pointer_cast<SelectCell>(cell);
        if (!select) {
            return cell;
        }
        std::weak_ptr<ReportFilterScreen> weak = self<ReportFilterScreen>();
        // The row grows and shrinks with its picker.
        const auto resize = [weak] {
            if (auto screen = weak.lock()) {
                // An empty update pass makes the table ask for the row heights again without
                // reloading the cells, so the open picker is kept.
                screen->table->beginUpdates();
                screen->table->endUpdates();
            }
        };
        select->setStartSelectHandler(resize);
        select->setEndSelectHandler(resize);
        if (auto date = std::dynamic_pointer_cast<SelectDateCell>(cell)) {
            date->setPlaceholder("Date");
            date->setValueChangedHandler([weak](const fnd::Value& value) {
                if (auto screen = weak.lock()) {
                    screen->events.push_back("date");
                    // The event is recorded before the kind of value is checked, so a report
                    // without a date still shows in the list while the picked date stays as it
                    // was.
                    if (const fnd::Date* picked = value.date()) {
                        screen->pickedDate = *picked;
                    }
                }
            });
        } else if (auto account = std::dynamic_pointer_cast<SelectPickerCell>(cell)) {
            account->setPlaceholder("Account");
            // The titles are what the wheel shows; the numbers are what gets reported. Turning to
            // row 2 shows "Card" and reports 30.
            account->setItemsArray({{"Cash", 10}, {"Bank", 20}, {"Card", 30}});
            account->setObject(fnd::Value(10));
            account->setValueChangedHandler([weak](const fnd::Value& value) {
                if (auto screen = weak.lock()) {
                    screen->events.push_back("account");
                    screen->pickedAccount = value;
                }
            });
        }
        return cell;
    }
};

class PickerFormTest : public testing::UIKitTest {
protected:
    PickerFormTest() {
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        // Midnight plus nine hours is 09:00 in Berlin, as the clocks there change only on 26 March
        // in 2023.
        scope().clock()->setNow(pickerFormDay(2023, 3, 15).addingTimeInterval(9 * 3600));
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 900));
        screen_ = ui::create<ReportFilterScreen>();
        window_->setRootViewController(screen_);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    ~PickerFormTest() override {
        // The zone and locale are shared by the whole process, so they are put back for the tests
        // that follow.
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }

    template <typename Cell>
    std::shared_ptr<Cell> row(int64_t index) {
        // Gives null for a missing cell as well as for a cell of another class, so callers assert
        // on the result before using it.
        return std::dynamic_pointer_cast<Cell>(
            screen_->table->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
    }
    // A tap on the row's field, above an open picker.
    void tapRow(int64_t index) {
        // The point is the middle of a 320-point row and half way down its 50-point closed part,
        // so it hits the field whether or not the picker is open.
        ui::testing::tapRow(screen_->table, ui::IndexPath::forRow(index, 0), {160, 25});
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ReportFilterScreen> screen_;
};

TEST_F(PickerFormTest, PicksADateAListItemAndAPresetPeriod) {
    // The date row opens on today and the user turns it two days on.
    tapRow(0);
    auto date = row<SelectDateCell>(0);
    ASSERT_NE(date, nullptr);
    ASSERT_TRUE(date->isOpened());
    EXPECT_DOUBLE_EQ(screen_->table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(),
                     SelectCell::kClosedHeight + CustomDatePicker::kHeight);
    // From today, 15 March, two days on gives 17 March, the day checked in the field's text and in
    // the reported value.
    date->datePicker()->scrollDateFor(2);
    ui::testing::runUntilIdle();
    tapRow(0);
    EXPECT_FALSE(date->isOpened());
    EXPECT_DOUBLE_EQ(screen_->table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).height(),
                     SelectCell::kClosedHeight);
    EXPECT_EQ(date->textField()->text(), "Mar 17, 2023");

    // The account row's wheel is turned to the third account.
    tapRow(1);
    auto account = row<SelectPickerCell>(1);
    ASSERT_NE(account, nullptr);
    ASSERT_TRUE(account->isOpened());
    EXPECT_EQ(account->selectedObject(), std::optional<fnd::Value>(10));
    account->listPicker()->spinToRow(2, 0);
    tapRow(1);

    // The dots open the ready-made periods; "last 30 days" is chosen and the
    // list closed with a tap outside the bar.
    auto range = screen_->range;
    // The touch lands 20 points from the trailing edge of the 320-point bar, where the dots are.
    range->handleTouch({300, 22}, 1);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(range->isMorePickerShown());
    const auto& types = range->showMorePeriodTypes();
    // The wheel turns to a position, not to a type number, so type 6 is first looked up in the
    // list and its offset used as the row.
    const auto found = std::find(types.begin(), types.end(), 6);
    ASSERT_NE(found, types.end());
    range->morePickerView()->spinToRow(int64_t(found - types.begin()), 0);
    ui::testing::runUntilIdle();
    // The closed rows end near 400 points (300 plus two rows of 50), so a tap at 850 meets no row
    // and only closes the list.
    ui::testing::tapAt(window_, {160, 850});
    ui::testing::runUntilIdle();
    EXPECT_FALSE(range->isMorePickerShown());

    // The last 30 days on the test's day, 15 March 2023, that day included.
    const fnd::Date expectedStart = pickerFormDay(2023, 2, 14);
    const fnd::Date expectedEnd = OVDateBounds::endOfDay(pickerFormDay(2023, 3, 15));
    // The exact list also proves that setting the initial dates and account reported nothing, and
    // that each choice was reported once, with the range change ahead of its completion.
    EXPECT_EQ(screen_->events,
              (std::vector<std::string>{"date", "account", "range 6", "range done"}));
    ASSERT_TRUE(screen_->pickedDate.has_value());
    // The date wheels pick whole days: the midnight starting the day.
    EXPECT_EQ(*screen_->pickedDate, pickerFormDay(2023, 3, 17));
    EXPECT_EQ(screen_->pickedAccount, std::optional<fnd::Value>(30));
    ASSERT_TRUE(screen_->lastRange.has_value());
    // An empty optional never equals a date, so a missing start or end fails here without a check
    // of its own.
    EXPECT_EQ(std::get<0>(*screen_->lastRange), expectedStart);
    EXPECT_EQ(std::get<1>(*screen_->lastRange), expectedEnd);
    EXPECT_EQ(std::get<2>(*screen_->lastRange), 6);
    EXPECT_EQ(screen_->rangeCompletions, 1);
}

}  // namespace
}  // namespace orv
