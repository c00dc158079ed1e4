/*
 * Gives each logic test a fresh container and suite, and helpers that write and read the shared
 * files in the application's format. Set-up finds both through TodayWidgetAddLogic, as the logic
 * under test does, so a test and the logic work on the same data.
 */
#pragma once

// A data folder of its own for each test of the extension's logic, with the app group's
// container and suite the logic finds through the extension's bundle.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "extensions/today/logic/TodayWidgetLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

class TodayLogicTest : public fnd::testing::SandboxTest {
protected:
    // The sandbox comes first, then the cached values are dropped, and only then are the container
    // and suite looked up; in another order they could belong to the previous test's folder.
    void SetUp() override {
        SandboxTest::SetUp();
        TodayWidgetAddLogic::resetCachedValues();
        container = TodayWidgetAddLogic::applicationGroupContainerURL();
        ASSERT_FALSE(container.empty());
        suite = TodayWidgetAddLogic::suite();
        ASSERT_TRUE(suite);
    }
    void TearDown() override {
        TodayWidgetAddLogic::resetCachedValues();
        SandboxTest::TearDown();
    }

    // Midnight of the day `days` after today, plus `seconds`.
    static double dayAfter(int64_t days, double seconds = 0) {
        // Days are added through the calendar and not as 86400 seconds each, so a day of 23 or 25
        // hours still leads to the right midnight. dayAfter(1) - 1 is the last second of today.
        auto calendar = fnd::Calendar::currentCalendar();
        const auto shifted = calendar->dateByAddingUnit(fnd::CalendarUnitDay, days, fnd::Date::now());
        return calendar->startOfDayForDate(shifted.value_or(fnd::Date::now())).timeIntervalSince1970() +
               seconds;
    }
    static TodayReminderEntry reminder(const std::string& name, const std::string& plan,
                                       double date) {
        TodayReminderEntry entry;
        entry.name = name;
        entry.date = date;
        entry.image = "rent";
        entry.amount = "$40.00";
        entry.expense = true;
        entry.planpk = plan;
        return entry;
    }
    // A failed ASSERT in here ends this helper only; the calling test goes on.
    void writeReminders(const std::vector<TodayReminderEntry>& entries) {
        ASSERT_TRUE(TodayFiles::writeArray(encodeTodayEntries(entries),
                                           container / TodayContract::kNotificationsFile));
    }
    std::vector<TodayReminderEntry> reminders() const {
        return decodeTodayEntries<TodayReminderEntry>(
            TodayFiles::readArray(container / TodayContract::kNotificationsFile), "test");
    }
    // Follows the account key at the time of the call; without one the folder is "-".
    std::filesystem::path profileFolder() const {
        return container / TodayWidgetAddLogic::accountPK();
    }

    std::filesystem::path container;
    std::shared_ptr<fnd::UserDefaults> suite;
};

}  // namespace orv::testing
