#pragma once

// Test support for the budget period screens (header only): the kit's test
// environment in UTC on 10 March 2025 with a profile settings file of the
// test's own, which the periods read and save.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/testing/DateTesting.h"

namespace orv::testing {

class BudgetPeriodTest : public UIKitTest {
protected:
    explicit BudgetPeriodTest(Measurer measurer = Measurer::FixedWidth,
                              const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {}

    void SetUp() override {
        fnd::TimeZone::setDefaultTimeZone(fnd::TimeZone::utc());
        scope().clock()->setNow(fnd::testing::utc(2025, 3, 10, 12));
        folder = std::filesystem::temp_directory_path() /
                 ("budget-period-screens-" + fnd::makeUUIDString());
        std::filesystem::create_directories(folder);
        settings = SettingsHandler::initWithSettingsFilePath(folder / "SettingsData.plist");
        ASSERT_TRUE(settings);
    }
    void TearDown() override {
        std::filesystem::remove_all(folder);
        fnd::TimeZone::resetDefaultTimeZone();
    }

    BudgetPeriod period(int32_t type, fnd::Date start) {
        BudgetPeriod made(settings);
        made.setPeriodicityType(type);
        made.setStartDate(start);
        return made;
    }

    std::filesystem::path folder;
    std::shared_ptr<SettingsHandler> settings;
};

}  // namespace orv::testing
