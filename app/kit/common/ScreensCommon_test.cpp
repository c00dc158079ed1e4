/*
 * Runs the shared start-up twice in a row and checks after each run that the item rows, the
 * ledger's wait view and the date periods are in place. The periods are compared with what the
 * model computes itself, so the test follows the model instead of fixing dates of its own.
 */
#include "app/kit/common/ScreensCommon.h"

#include <gtest/gtest.h>

#include "app/domain/ledger/hooks/LedgerWaitView.h"
#include "app/core/model/BDateRange.h"
#include "app/kit/common/ActivityLedgerWaitView.h"
#include "app/kit/common/ItemCell.h"
#include "app/kit/uikit/pickers/DatePeriodSource.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Layouts.h"

namespace orv {
namespace {

class ScreensCommonTest : public testing::UIKitTest {
protected:
    // Both shared objects outlive the test, so they are cleared here to keep them from reaching
    // tests that run later in the process.
    ~ScreensCommonTest() override {
        LedgerWaitView::setShared(nullptr);
        DatePeriodSource::setShared(nullptr);
    }
};

// The start-up makes the item rows known by name with their layouts and gives
// the ledger the process's wait view and the kit the model's periods; a
// second call changes nothing.
TEST_F(ScreensCommonTest, StartUpRegistersTheItemRowsTheLedgersWaitViewAndThePeriods) {
    // Cleared first, so that finding them set below proves that registerServices did it and not an
    // earlier start-up.
    LedgerWaitView::setShared(nullptr);
    DatePeriodSource::setShared(nullptr);
    for (int call = 0; call < 2; ++call) {
        ScreensCommon::registerServices();
        EXPECT_TRUE(std::dynamic_pointer_cast<ActivityLedgerWaitView>(LedgerWaitView::shared()));
        for (const char* name : {ItemCell::kClassName, DateCell::kClassName}) {
            EXPECT_TRUE(fnd::ClassRegistry::shared().classNamed(name)) << name;
            EXPECT_TRUE(ui::Layouts::contains(name)) << name;
        }
        // Making a row from its layout goes further than the name checks above: the builder must
        // also have given it a title label.
        auto date = ui::Layouts::firstOfClass<DateCell>(DateCell::kClassName);
        ASSERT_TRUE(date);
        EXPECT_TRUE(date->titleLabel());

        auto periods = DatePeriodSource::shared();
        ASSERT_TRUE(periods);
        EXPECT_EQ(periods->factPeriodTypes(), BDateRange::factPeriodTypes());
        for (int64_t type : BDateRange::factPeriodTypes()) {
            EXPECT_EQ(periods->periodTypeName(type), BDateRange::periodTypeName(type)) << type;
            const auto range = BDateRange::dateRangeWithPeriodType(type);
            const auto bounds = periods->rangeWithPeriodType(type);
            // A type without a range must give empty bounds, which is what the source returns for
            // a null range.
            EXPECT_EQ(bounds.startDate, range ? range->startDate() : std::nullopt) << type;
            EXPECT_EQ(bounds.endDate, range ? range->endDate() : std::nullopt) << type;
        }
        const fnd::Date start(1000), end(2000);
        // An explicit start and end take a different path from a period type, so they are checked
        // separately.
        const auto custom = BDateRange::dateRangeWithStartDate(start, end);
        const auto bounds = periods->rangeWithStartDate(start, end);
        EXPECT_EQ(bounds.startDate, custom->startDate());
        EXPECT_EQ(bounds.endDate, custom->endDate());
    }
}

}  // namespace
}  // namespace orv
