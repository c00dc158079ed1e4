#pragma once

// Test support for the settings screens (header only): the settings screen as the phone's More
// menu pushes it, in a window over a stand-in of the menu, with the profile list as the
// screen's accounts.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/journal/testing/JournalTestSupport.h"
#include "app/features/settings/DetailSettingsViewController.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/kit/services/SettingsScreenHooks.h"
#include "app/features/settings/SettingsViewController.h"
#include "app/features/settings/testing/SettingsScreenStandIns.h"
#include "app/features/settings/testing/SettingsScreensTestFixture.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv::testing {

class SettingsViewControllerFixture : public SettingsScreensTest {
protected:
    explicit SettingsViewControllerFixture(
        Measurer measurer = Measurer::FixedWidth,
        const ui::Environment& environment = ui::Environment::phone())
        : SettingsScreensTest(measurer, environment) {}

    // The environment gets the profile list before it is registered, so code that asks the shared
    // environment for the open profile already finds it through accounts_.
    void SetUp() override {
        SettingsScreensTest::SetUp();
        environment_->accounts = accounts_;
        SettingsEnvironment::setShared(environment_);
        // Both hook sets are static, so what an earlier test left in them would otherwise carry
        // over into this one.
        SettingsScreenHooks::reset();
        BadgeHooks::reset();
        const auto size = ui::Environment::current().screenSize;
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        more_ = ui::create<MoreMenuStandIn>();
        // Must be set before the first push, because the menu hands this pointer to the settings
        // screen in prepareForSegue.
        more_->accounts = accounts_;
        navigation_ = ui::create<RecordingNavigationController>(more_);
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        ui::testing::runUntilIdle();
        // A screen still presented is dismissed without animation and settled here, while the
        // hooks and the environment it may use are still in place.
        if (auto presented = navigation_->presentedViewController()) {
            navigation_->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
        SettingsScreenHooks::reset();
        BadgeHooks::reset();
        SettingsEnvironment::setShared(nullptr);
        // Set when openDatabase got a database. The list lets go of the provider first, so that it
        // does not hold a profile that is being closed.
        if (database_) {
            accounts_->setDataProvider(nullptr);
            closeProfileAndSettle(database_);
        }
        SettingsScreensTest::TearDown();
    }

    // The settings screen as the phone's More menu pushes it.
    std::shared_ptr<SettingsViewController> open() {
        // A failed segue is recorded but does not stop the method; the cast then gives null when
        // another screen is on top.
        EXPECT_TRUE(
            more_->performSegueWithIdentifier(SettingsViewController::kSettingsSegue, nullptr));
        ui::testing::runUntilIdle();
        return std::dynamic_pointer_cast<SettingsViewController>(navigation_->topViewController());
    }
    // The pushes recorded so far stay in navigation_, since popping does not touch that list.
    void backToMenu() {
        navigation_->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
    // The open profile's database, made from the bundled template, holding `count` as its
    // working copy of the repeat count.
    void openDatabase(const UserAccountPtr& profile, int32_t count) {
        database_ = openTemplateProfile(profile->primaryKey());
        // A failure returns from this method alone, with accounts_ unchanged; the calling test
        // goes on.
        ASSERT_TRUE(database_);
        // Set before the list gets the provider, so whoever reads the open profile through
        // accounts_ meets the prepared count.
        database_->setRepeatTransactionsCount(count);
        accounts_->setDataProvider(database_);
    }
    // A tap on a row, then the pause of input that follows the deselection.
    void tapRow(const std::string& identifier) {
        ASSERT_TRUE(ui::testing::tap(identifier)) << identifier;
        ui::testing::runUntilIdle();
        // The first run handles the tap, the clock step makes work timed within 0.2 seconds due,
        // and the run after it carries that work out.
        ui::testing::advance(0.2);
        ui::testing::runUntilIdle();
    }
    // Null unless a choice list is on top of the stack; markedRows relies on this.
    std::shared_ptr<DetailSettingsViewController> list() const {
        return std::dynamic_pointer_cast<DetailSettingsViewController>(
            navigation_->topViewController());
    }
    static std::vector<std::string> rowIdentifiers(const SettingsViewController& settings) {
        std::vector<std::string> rows;
        for (const auto& cell : settings.cellArray()) {
            rows.push_back(cell->accessibilityIdentifier());
        }
        return rows;
    }
    static std::string detail(const std::shared_ptr<TitleTextCell>& cell) {
        return cell && cell->detailLabel() ? cell->detailLabel()->text() : "<none>";
    }
    static std::string title(const std::shared_ptr<BaseTableCell>& cell) {
        if (!cell) {
            return "<none>";
        }
        // rowTitleLabel takes a reference, which is why the null cell is answered above.
        auto label = rowTitleLabel(*cell);
        return label ? label->text() : "<none>";
    }
    // The rows of the open list that carry the check mark.
    std::vector<size_t> markedRows() const {
        std::vector<size_t> marked;
        auto choices = list();
        // Without an open list the result is empty. A row counts as marked when its cell has an
        // accessory view; with three choices and the mark on the second, the result is {1}.
        for (size_t row = 0; choices && row < choices->dataArray().size(); ++row) {
            auto cell = choices->tableView()->cellForRowAtIndexPath({0, static_cast<int64_t>(row)});
            if (cell && cell->accessoryView()) {
                marked.push_back(row);
            }
        }
        return marked;
    }
    // Made together with the fixture, so a test can change rateUpdate before the screen is pushed
    // and read writes afterwards.
    std::shared_ptr<RateSwitchEnvironment> environment_ = std::make_shared<RateSwitchEnvironment>();
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<MoreMenuStandIn> more_;
    std::shared_ptr<RecordingNavigationController> navigation_;
    std::shared_ptr<DatabaseProvider> database_;
};

}  // namespace orv::testing
