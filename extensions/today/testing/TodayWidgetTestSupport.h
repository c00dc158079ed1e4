/*
 * Runs the real widget controller inside the Today host without a display, so that tests can drive
 * it and check its rows, recorded actions and links. A test first writes the shared files, then
 * calls launch, which starts the host and keeps its controller, and then acts on the widget and
 * settles the pending work. The helpers that read recorded files look in the folder of the current
 * account key. The application object is shared by the process, so tear-down detaches this test's
 * host from it.
 */
#pragma once

// The Today widget under the platform's Today host, headless on the virtual clock, on a data
// folder of its own whose shared files the tests write as the application does.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/shared/today/TodayContract.h"
#include "app/shared/today/TodayEntries.h"
#include "app/shared/today/TodayFiles.h"
#include "extensions/today/TodayViewController.h"
#include "extensions/today/logic/TodayWidgetAddLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/today/ExtensionContext.h"
#include "platform/today/TodayHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

namespace fs = std::filesystem;

// A file the host prints its recorded links on.
class LinkLines {
public:
    // The temporary file has no lasting name and disappears when it is closed, so nothing is left
    // to clean up.
    LinkLines() : file_(std::tmpfile()) {}
    ~LinkLines() { std::fclose(file_); }
    std::FILE* file() const { return file_; }
    // Flushes first, because lines the host has printed may still be in the stream's buffer, then
    // reads everything from the start. The closing seek puts the position back at the end, so the
    // host's next line follows the earlier ones. Each call returns the whole text so far and not
    // just the new part.
    std::string text() const {
        std::fflush(file_);
        std::string all;
        std::rewind(file_);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            all.append(buffer, n);
        }
        std::fseek(file_, 0, SEEK_END);
        return all;
    }

private:
    std::FILE* file_;
};

class TodayWidgetTest : public fnd::testing::SandboxTest {
protected:
    // A screen 400 points high lets the list show 3 payments.
    void SetUp() override {
        SandboxTest::SetUp();
        scope_ = std::make_unique<ui::testing::EnvironmentScope>(
            ui::Environment::phone().resized(fnd::Size(375, 400)), measurer_);
        // Has to follow the sandbox's set-up and precede the two lookups below, so that neither
        // returns something cached for an earlier test's folder.
        TodayWidgetAddLogic::resetCachedValues();
        container_ = TodayWidgetAddLogic::applicationGroupContainerURL();
        suite_ = TodayWidgetAddLogic::suite();
        ASSERT_TRUE(suite_);
    }
    // Undoes the set-up in reverse: the shared application lets go of the host before the host is
    // released, then the environment goes, and the sandbox last. Protected data is made available
    // again in case the test had locked it, since that state would carry over to the next test.
    void TearDown() override {
        if (app_) {
            app_->setDelegate(nullptr);
        }
        fnd::ProtectedData::setAvailable(true);
        host_.reset();
        scope_.reset();
        TodayWidgetAddLogic::resetCachedValues();
        SandboxTest::TearDown();
    }
    // A square screen: its longer side is `side`.
    void useSquareScreen(double side) { useEnvironment(ui::Environment::phone().resized({side, side})); }
    void useEnvironment(const ui::Environment& environment) {
        scope_->setEnvironment(environment);
    }

    static double dayAfter(int64_t days, double seconds) {
        // The day is shifted by the calendar, so changes of clock time do not move the midnight;
        // `seconds` is then added as plain elapsed time.
        auto calendar = fnd::Calendar::currentCalendar();
        const auto shifted =
            calendar->dateByAddingUnit(fnd::CalendarUnitDay, days, fnd::Date::now());
        return calendar->startOfDayForDate(shifted.value_or(fnd::Date::now()))
                   .timeIntervalSince1970() +
               seconds;
    }
    // `count` payments "P0", "P1", … today, an hour apart, repeating unless `single`.
    void writePayments(size_t count, bool single = false) {
        std::vector<TodayReminderEntry> entries;
        for (size_t i = 0; i < count; ++i) {
            TodayReminderEntry entry;
            entry.name = "P" + std::to_string(i);
            // The first payment is at 01:00 for $10.00 with plan0, the third at 03:00 for $30.00
            // with plan2. On a day of 24 hours the 24th would fall on midnight of tomorrow, so a
            // count above 23 no longer stays within today.
            entry.date = dayAfter(0, 3600.0 * double(i + 1));
            entry.image = "101";
            entry.amount = "$" + std::to_string(10 * (i + 1)) + ".00";
            entry.expense = true;
            entry.planpk = "plan" + std::to_string(i);
            entry.single = single;
            entries.push_back(entry);
        }
        ASSERT_TRUE(TodayFiles::writeArray(encodeTodayEntries(entries),
                                           container_ / TodayContract::kNotificationsFile));
    }
    // Writes both files the adding screens need: two categories, and two accounts with the keys
    // "acc-Cash" and "acc-Card".
    void writeCategories() {
        TodayCategoryEntry food;
        food.name = "Food";
        food.image = "101";
        food.primaryKey = "cat1";
        food.plan = 100;
        food.fact = 20;
        // A copy, so the two categories differ in name and key only and share the picture, plan
        // and fact.
        TodayCategoryEntry fun = food;
        fun.name = "Fun";
        fun.primaryKey = "cat2";
        ASSERT_TRUE(TodayFiles::writeArray(encodeTodayEntries(std::vector{food, fun}),
                                           container_ / TodayContract::kCategoryFile));
        std::vector<TodayAccountEntry> accounts;
        for (const char* name : {"Cash", "Card"}) {
            TodayAccountEntry account;
            account.name = name;
            account.image = "451";
            account.primaryKey = std::string("acc-") + name;
            account.currencySymbol = "$";
            account.currencyDecimalPlaces = 2;
            accounts.push_back(account);
        }
        ASSERT_TRUE(TodayFiles::writeArray(encodeTodayEntries(accounts),
                                           container_ / TodayContract::kBalanceFile));
    }
    // Call this after the action; the file is read anew each time.
    std::vector<TodayActionEntry> recordedActions() const {
        return decodeTodayEntries<TodayActionEntry>(
            TodayFiles::readArray(container_ / TodayWidgetAddLogic::accountPK() /
                                  TodayContract::kActionsFile),
            "test");
    }
    std::vector<TodayAddActionEntry> recordedAdds() const {
        return decodeTodayEntries<TodayAddActionEntry>(
            TodayFiles::readArray(container_ / TodayWidgetAddLogic::accountPK() /
                                  TodayContract::kAddActionsFile),
            "test");
    }

    // Write the shared files before calling this. The host gets the sandbox's folder as its data
    // folder and prints links to links_. A failed ASSERT ends only this function, so a test that
    // goes on would find widget_ empty.
    void launch(nc::DisplayMode mode = nc::DisplayMode::expanded) {
        nc::ExtensionContext::Host context;
        context.recordLinks = true;
        context.output = links_.file();
        context.dataFolder = root();
        host_ = std::make_shared<nc::TodayHost>(nc::TodayHost::Options{
            TodayViewController::kClassName, "Orvane", std::move(context)});
        // The delegate and the headless host have to be in place before launching is reported as
        // finished, because that call builds the widget.
        app_->setDelegate(host_);
        headless_.prepare(*app_);
        ASSERT_TRUE(host_->applicationDidFinishLaunchingWithOptions(*app_, {}));
        headless_.settle();
        widget_ = std::dynamic_pointer_cast<TodayViewController>(host_->principal());
        ASSERT_TRUE(widget_);
        // Only the expanded mode is asked for explicitly; with any other argument the host stays
        // in the mode it started in.
        if (mode == nc::DisplayMode::expanded) {
            ASSERT_EQ(host_->changeMode(mode), "ok expanded");
        }
        settle();
    }
    void settle() {
        headless_.settle();
        ui::testing::runUntilIdle();
    }
    // The host's update, waiting for the background load on the real global queue.
    std::optional<nc::UpdateResult> update() {
        return host_->performUpdate(
            [this] {
                // Each round first runs the work waiting on the main side, then sleeps for 5 ms of
                // real time: the load runs on a real queue that the virtual clock does not move
                // forward.
                settle();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            400);
    }
    // Needs a successful launch, which is what sets widget_.
    int64_t rows() { return widget_->mainTableView()->numberOfRowsInSection(0); }

    // Drawing tests measure text as Pango draws it.
    ui::testing::EnvironmentScope::Measurer measurer_ =
        ui::testing::EnvironmentScope::Measurer::FixedWidth;
    // Held by pointer because it is made in SetUp, after the sandbox, and must end in TearDown
    // before the sandbox does.
    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    fs::path container_;
    std::shared_ptr<fnd::UserDefaults> suite_;
    // Must stay declared before headless_, whose initializer takes this file; members are
    // destroyed in reverse order, so the file also outlives the headless host that holds it.
    LinkLines links_;
    // The virtual clock starts at a fixed moment, so that dates and pictures repeat.
    static ui::HeadlessHost::Options hostOptions() {
        ui::HeadlessHost::Options options;
        options.clockStart = fnd::Date(1'700'000'000);
        return options;
    }
    // Shares its output file with the extension context made in launch, so LinkLines::text() shows
    // what both print, in order.
    ui::HeadlessHost headless_{hostOptions(), -1, links_.file()};
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    std::shared_ptr<nc::TodayHost> host_;
    std::shared_ptr<TodayViewController> widget_;
};

}  // namespace orv::testing
