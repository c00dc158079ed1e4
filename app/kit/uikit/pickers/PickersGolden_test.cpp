/*
 * Draws pickers and form rows into a window and compares the pictures with stored ones. The base
 * fixture fixes the theme colours, time zone, locale and clock, since each of them can change what
 * is drawn. A test then builds its views, lays them out, runs pending work until idle and renders
 * the window. A second fixture builds on the first and swaps in the environment and theme of each
 * look, for a test that measures where the wheels stand and compares the bar's pixels with and
 * without them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/kit/uikit/pickers/CustomDatePicker.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/pickers/DropDownButton.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/pickers/SelectCell.h"
#include "app/kit/uikit/cells/OVSwitchCellViewModel.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/TimeZone.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

class PickersGoldenTest : public testing::UIKitTest {
protected:
    PickersGoldenTest() : testing::UIKitTest(Measurer::Drawing) {
        // The colours, like the zone, locale and clock below, are set before a test makes its
        // views, so the views are built with them already in force.
        theme().current().namedColors["tintColor"] = cg::Color(0.12, 0.2, 0.35, 1);
        theme().current().colors["dateRangeFocusedTextColor"] = cg::Color(1, 1, 1, 1);
        theme().current().colors["placeholderColor"] = cg::Color(0.9, 0.92, 0.95, 1);
        fnd::TimeZone::setDefaultTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        auto calendar = fnd::Calendar::calendarWithIdentifier("gregorian");
        // The calendar is given its zone explicitly, so the fields below mean 09:30 in Berlin,
        // which is 08:30 UTC in mid-March.
        calendar->setTimeZone(*fnd::TimeZone::timeZoneWithName("Europe/Berlin"));
        fnd::DateComponents fields;
        fields.year = 2023;
        fields.month = 3;
        fields.day = 15;
        fields.hour = 9;
        fields.minute = 30;
        now_ = *calendar->dateFromComponents(fields);
        scope().clock()->setNow(now_);
        // This size fits the first test's wheels exactly; the other tests resize the window before
        // they add their views.
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 216));
        window_->setBackgroundColor(cg::Color(1, 1, 1, 1));
        window_->makeKeyAndVisible();
    }
    ~PickersGoldenTest() override {
        // These defaults are shared by the whole process and must not leak into other tests.
        fnd::TimeZone::resetDefaultTimeZone();
        fnd::Locale::resetCurrentLocale();
    }
    fnd::Date now_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(PickersGoldenTest, DateAndTimeWheels) {
    auto picker = ui::create<CustomDatePicker>(fnd::Rect(0, 0, 375, 216));
    picker->setLocale(fnd::Locale("en_US"));
    // The date is passed with the format, so the wheels stand on the fixed clock's day and time
    // and the picture does not depend on when the test runs.
    picker->setFormat(CustomDatePicker::kDateAndTimeFormat, now_);
    window_->addSubview(picker);
    window_->layoutIfNeeded();
    ui::testing::runUntilIdle();
    // Two pixels a point: the 375 by 216 window gives a picture of 750 by 432.
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/pickers/testing/goldens/DateTimeWheels.png")));
}

TEST_F(PickersGoldenTest, RangeBarWithTheBeginFocused) {
    window_->setFrame(fnd::Rect(0, 0, 375, 60));
    auto bar = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    bar->setFrame(fnd::Rect(0, 8, 375, DateRangeView::kBarHeight));
    window_->addSubview(bar);
    // Fourteen days before 15 March 09:30 is 1 March 09:30, which is taken back to midnight. The
    // bar therefore shows 1 to 15 March.
    bar->setStartDate(OVDateBounds::startOfDay(now_.addingTimeInterval(-14 * 86400)));
    bar->setEndDate(OVDateBounds::endOfDay(now_));
    bar->setShowMore(true);
    window_->layoutIfNeeded();
    // A touch near the left end lands on the begin date, which focuses it and opens the wheels.
    bar->handleTouch({60, 22}, 1);
    ui::testing::runUntilIdle();
    // The wheels are hidden after the touch, so the picture holds the bar alone while the begin
    // date stays focused.
    bar->datePicker()->setHidden(true);
    window_->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/pickers/testing/goldens/RangeBar.png")));
}

class GoldenPeriods : public DropDownButtonDataSource {
public:
    // Must match the number of titles below, which are indexed without a bounds check.
    int64_t numberOfItemsInDropDownButton(DropDownButton&) override { return 3; }
    std::string dropDownButtonTitleForItemAtIndex(DropDownButton&, int64_t index) override {
        static const char* titles[] = {"Daily", "Weekly", "Monthly"};
        return titles[index];
    }
    cg::ImagePtr dropDownButtonImageForItemAtIndex(DropDownButton&, int64_t) override {
        // No picture, so the items are drawn with their titles only.
        return nullptr;
    }
};

TEST_F(PickersGoldenTest, DropDownListOpenOverItsContent) {
    window_->setFrame(fnd::Rect(0, 0, 375, 260));
    auto button = ui::create<DropDownButton>(fnd::Rect(15, 8, 120, 30));
    // Starts 8 points under the button (8 + 30 + 8 = 46) and reaches the window's bottom at 260,
    // so the open list has content to cover.
    auto content = ui::create<ui::View>(fnd::Rect(0, 46, 375, 214));
    auto behind = ui::create<ui::Label>(fnd::Rect(15, 10, 345, 30));
    behind->setText("Everything under the list is dimmed");
    content->addSubview(behind);
    window_->addSubview(button);
    window_->addSubview(content);
    // The test holds the data source itself, so it stays alive until the picture has been taken.
    auto periods = std::make_shared<GoldenPeriods>();
    button->setDataSource(periods);
    button->setContentView(content);
    button->setSelectedIndex(1);
    button->reloadData();
    button->setDropDownListHidden(false, false);
    window_->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/pickers/testing/goldens/DropDownList.png")));
}

TEST_F(PickersGoldenTest, SelectionAndViewModelRows) {
    window_->setFrame(fnd::Rect(0, 0, 375, 420));
    double y = 0;
    // Places each row where the previous one ended, by way of the shared offset. An open date row
    // of 266 points puts the account row at 266, the segments at 316 and the switch at 366, ending
    // at 416 inside the 420-point window.
    const auto stack = [&](const std::shared_ptr<ui::View>& row, double height) {
        row->setFrame(fnd::Rect(0, y, 375, height));
        window_->addSubview(row);
        row->layoutIfNeeded();
        y += height;
    };
    auto date = ui::Layouts::firstOfClass<SelectDateCell>(SelectDateCell::kClassName);
    date->setPlaceholder("Date");
    date->setCellTintColor(cg::Color(0.12, 0.2, 0.35, 1));
    date->setDate(now_);
    // Opened before it is stacked, because the height asked for below depends on whether the
    // picker is open.
    date->showPicker();
    ui::testing::runUntilIdle();
    stack(date, date->cellHeight());
    auto account = ui::Layouts::firstOfClass<SelectPickerCell>(SelectPickerCell::kClassName);
    account->setPlaceholder("Account");
    account->setItemsArray({{"Cash", 1}, {"Bank", 2}});
    account->setObject(fnd::Value(2));
    // The text is written directly and has to agree with the selected value: 2 is "Bank" in the
    // list above.
    account->textField()->setText("Bank");
    stack(account, account->cellHeight());
    auto segments =
        ui::Layouts::firstOfClass<OVSegmentedTableViewCell>(OVSegmentedTableViewCell::kClassName);
    segments->configureForViewModel(std::make_shared<OVSegmentedTableCellViewModel>(
        std::vector<std::shared_ptr<OVSegmentedControlItem>>{
            std::make_shared<OVSegmentedControlItem>("Expense", ""),
            std::make_shared<OVSegmentedControlItem>("Income", "")},
        0));
    segments->segmentedControl()->setSelectedSegmentIndex(0);
    stack(segments, 50);
    auto toggle = ui::Layouts::firstOfClass<OVSwitchCell>(OVSwitchCell::kClassName);
    toggle->configureForViewModel(std::make_shared<OVSwitchCellViewModel>("Sync", true));
    stack(toggle, 50);
    window_->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window_, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/pickers/testing/goldens/SelectionRows.png")));
}

// How people see the range bar with its date wheels open: on a phone (drawn at 3 pixels a
// point) or a tablet (at 2), in a light or a dark theme.
struct PickerLook {
    // Ends up in the name of the written picture and, without its hyphen, in the test's name, so
    // it must be unique among the looks.
    const char* name;
    bool pad;
    testing::LookTheme theme;
};
// GoogleTest finds this function by its name and uses it in messages; otherwise it would print the
// structure's raw bytes.
void PrintTo(const PickerLook& look, std::ostream* out) {
    *out << look.name;
}

class DateWheelsLookTest : public PickersGoldenTest,
                           public ::testing::WithParamInterface<PickerLook> {
protected:
    // The base fixture has already run, so its theme and window exist by now. The look replaces
    // the theme, and the window's background is set again because the base made it white.
    DateWheelsLookTest() {
        const PickerLook& look = GetParam();
        if (look.pad) {
            // A phone look keeps the environment that the base fixture set up.
            setEnvironment(ui::Environment::pad());
        }
        auto lookTheme = testing::lookTheme(look.theme);
        // The focused segment's text stands on the tint.
        lookTheme.colors["dateRangeFocusedTextColor"] = look.theme == testing::LookTheme::Dark
                                                            ? cg::Color(0.08, 0.16, 0.13)
                                                            : cg::Color::white();
        theme().setTheme("theme_0", lookTheme);
        window_->setBackgroundColor(look.theme == testing::LookTheme::Dark
                                        ? cg::Color(0.08, 0.16, 0.13)
                                        : cg::Color(0.97, 0.976, 0.984));
    }
    double scale() const { return GetParam().pad ? 2 : 3; }
    // The window drawn at the device's scale, also written to the tests' output for people
    // to look at.
    std::shared_ptr<cg::Image> render(const std::string& name) {
        window_->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window_, scale(), true);
        // A failed drawing is not written but still returned, so that the caller's assertion
        // reports it.
        if (image) {
            // For the first look the file is called "DateWheelsUnderTheBar-phone-light.png". The
            // result of writing it is ignored: the picture is for viewing, and a failed write by
            // itself does not fail the test.
            const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) /
                             (name + "-" + GetParam().name + ".png");
            std::filesystem::create_directories(out.parent_path());
            (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        }
        return image;
    }
};

// The wheels opened under the range bar stand in the middle of the picker as one group, and
// the rows turned past the picker's top and bottom are cut off there: none shows over the
// bar's dates above it.
TEST_P(DateWheelsLookTest, TheWheelsUnderTheBarSitInTheMiddleAndStayUnderIt) {
    const double width = GetParam().pad ? 540 : 375;
    // Room for the bar, the opened picker and 8 points above and below, so that the window's edge
    // does not cut the wheels.
    window_->setFrame(fnd::Rect(0, 0, width, 8 + DateRangeView::kBarHeight + 217 + 8));
    auto bar = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
    bar->setFrame(fnd::Rect(0, 8, width, DateRangeView::kBarHeight));
    window_->addSubview(bar);
    bar->setStartDate(OVDateBounds::startOfDay(now_.addingTimeInterval(-14 * 86400)));
    bar->setEndDate(OVDateBounds::endOfDay(now_));
    bar->setShowMore(true);
    window_->layoutIfNeeded();
    bar->handleTouch({60, 22}, 1);
    ui::testing::runUntilIdle();
    window_->layoutIfNeeded();
    auto date = bar->datePicker();
    ASSERT_TRUE(date->isHidden() == false);
    auto wheels = date->picker();
    ASSERT_NE(wheels, nullptr);
    // Measured in the bar's own coordinates, where a top at or beyond the bar's height means that
    // the wheels begin below the dates.
    const fnd::Rect inBar = wheels->convertRectToView(wheels->bounds(), bar.get());
    EXPECT_GE(inBar.origin.y, DateRangeView::kBarHeight);

    // Where the wheels' rows stand: the left edge of the first and the right of the last.
    const int64_t count = wheels->numberOfComponents();
    ASSERT_GE(count, 3);
    // The edges start at the opposite extremes, so the first row examined replaces both.
    double left = wheels->bounds().width();
    double right = 0;
    for (int64_t component = 0; component < count; ++component) {
        // The selected row is taken because it is the one standing in the middle of its wheel. A
        // missing view stops the test and names the wheel.
        auto row = wheels->viewForRow(wheels->selectedRowInComponent(component), component);
        ASSERT_NE(row, nullptr) << component;
        left = std::min(left, cg::minX(row->frame()));
        right = std::max(right, cg::maxX(row->frame()));
    }
    // There has to be a real margin. Rows filling the whole width would pass the symmetry check
    // below with zero on both sides.
    EXPECT_GT(left, 1);
    // The two outer margins may differ by a point at most: at a width of 375, rows from 40 to 335
    // leave 40 on each side.
    EXPECT_NEAR(left, wheels->bounds().width() - right, 1.0);
    EXPECT_TRUE(wheels->clipsToBounds());

    // Nothing of the wheels shows over the bar: its pixels are those of the bar alone.
    auto image = render("DateWheelsUnderTheBar");
    ASSERT_NE(image, nullptr);
    // The second drawing differs only in the hidden wheels, since the begin date stays focused, so
    // a difference in the bar's area must come from the wheels. They are shown again afterwards.
    date->setHidden(true);
    const auto barAlone = ui::Renderer::imageOfView(*window_, scale(), true);
    date->setHidden(false);
    ASSERT_NE(barAlone, nullptr);
    auto barImage = [&](const cg::Image& whole) {
        // The strip to compare is the margin above the bar plus the bar itself, converted from
        // points to pixels by the look's scale.
        const int rows = static_cast<int>((8 + DateRangeView::kBarHeight) * scale());
        std::vector<cg::Pixel> pixels;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < whole.pixelWidth(); ++x) {
                // Pixels are collected row by row from the top, matching the width and row count
                // given to the new image.
                pixels.push_back(whole.pixelAt(x, y));
            }
        }
        return cg::Image::imageWithPixels(whole.pixelWidth(), rows, pixels);
    };
    const auto difference = cg::testing::compareImages(*barImage(*image), *barImage(*barAlone), 8);
    EXPECT_EQ(difference.differingPixels, 0);
    // Only the light phone look has a stored picture; the other three rely on the measurements and
    // the pixel comparison above.
    if (!GetParam().pad && GetParam().theme == testing::LookTheme::Light) {
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image,
            cg::testing::sourcePath("app/kit/uikit/pickers/testing/goldens/DateWheelsUnderTheBar.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, DateWheelsLookTest,
    ::testing::Values(PickerLook{"phone-light", false, testing::LookTheme::Light},
                      PickerLook{"phone-dark", false, testing::LookTheme::Dark},
                      PickerLook{"pad-light", true, testing::LookTheme::Light},
                      PickerLook{"pad-dark", true, testing::LookTheme::Dark}),
    [](const ::testing::TestParamInfo<PickerLook>& info) {
        std::string name = info.param.name;
        // GoogleTest allows only letters, digits and underscores in these names, so "phone-light"
        // becomes "phonelight". The four names remain distinct without the hyphen.
        std::erase(name, '-');
        return name;
    });

}  // namespace
}  // namespace orv
