#include "app/kit/uikit/pickers/DatePeriodSource.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/pickers/DatePeriodViewController.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "app/kit/uikit/pickers/testing/BerlinDates.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

// Periods of its own: type 7 is the first week of May 2023, every other type
// has no range; names are "P" and the number.
class FixedPeriods final : public DatePeriodSource {
public:
    Bounds rangeWithStartDate(std::optional<fnd::Date> startDate,
                              std::optional<fnd::Date> endDate) const override {
        return {startDate, endDate};
    }
    Bounds rangeWithPeriodType(int64_t type) const override {
        if (type == 7) {
            return {testing::berlinTime(2023, 5, 1), testing::berlinTime(2023, 5, 7)};
        }
        return {};
    }
    std::string periodTypeName(int64_t type) const override { return "P" + std::to_string(type); }
    std::vector<int64_t> factPeriodTypes() const override { return {7, 3, 0}; }
};

class DatePeriodSourceTest : public testing::UIKitTest {
protected:
    DatePeriodSourceTest() : previous_(DatePeriodSource::shared()) {}
    ~DatePeriodSourceTest() override { DatePeriodSource::setShared(previous_); }

    std::shared_ptr<DateRangeView> makeBar() {
        auto bar = ui::Layouts::firstOfClass<DateRangeView>(DateRangeView::kClassName);
        bar->setStartDate(testing::berlinTime(2023, 3, 1));
        bar->setEndDate(testing::berlinTime(2023, 3, 31));
        return bar;
    }

private:
    std::shared_ptr<const DatePeriodSource> previous_;
};

// The range bar and the period list show the registered periods; without a
// source a chosen type moves no date and the list is empty.
TEST_F(DatePeriodSourceTest, TheBarAndTheListShowTheRegisteredPeriods) {
    DatePeriodSource::setShared(std::make_shared<FixedPeriods>());
    auto bar = makeBar();
    bar->selectPeriodWithType(7);
    EXPECT_EQ(bar->periodType(), 7);
    EXPECT_EQ(bar->startDate(), testing::berlinTime(2023, 5, 1));
    EXPECT_EQ(bar->endDate(), testing::berlinTime(2023, 5, 7));
    bar->selectPeriodWithType(3);
    EXPECT_EQ(bar->startDate(), testing::berlinTime(2023, 5, 1));

    auto list = ui::create<DatePeriodViewController>();
    list->loadViewIfNeeded();
    EXPECT_EQ(list->dataArray(), (std::vector<int64_t>{7, 3, 0}));

    DatePeriodSource::setShared(nullptr);
    auto plain = makeBar();
    plain->selectPeriodWithType(7);
    EXPECT_EQ(plain->startDate(), testing::berlinTime(2023, 3, 1));
    EXPECT_EQ(plain->endDate(), testing::berlinTime(2023, 3, 31));
    auto empty = ui::create<DatePeriodViewController>();
    empty->loadViewIfNeeded();
    EXPECT_TRUE(empty->dataArray().empty());
}

}  // namespace
}  // namespace orv
