#pragma once

// Test support for the settings screens (header only): the theme list as the phone's More menu
// pushes it, over the shipped or the test's theme packages, with the badge manager's clock.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/settings/ThemeManagerPackageSectionView.h"
#include "app/features/settings/ThemeManagerThemeCell.h"
#include "app/features/settings/ThemeManagerViewController.h"
#include "app/features/settings/testing/SettingsScreensTestFixture.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv::testing {

class ThemeScreenFixture : public SettingsScreensTest {
protected:
    // A day of the badge manager's clock.
    static constexpr double kThemeBadgeDay = 24 * 3600;
    // The count of theme packages seen, kept by the badge manager.
    static constexpr const char* kSeenThemePackagesKey = BadgeManager::kOldPackCountKey;

    explicit ThemeScreenFixture(Measurer measurer = Measurer::FixedWidth,
                                const ui::Environment& environment = ui::Environment::phone())
        : SettingsScreensTest(measurer, environment) {}

    void SetUp() override {
        SettingsScreensTest::SetUp();
        // The process-wide manager starts over in this test's data folder with the stored
        // theme (none: the default one).
        ThemeManager::resetDefaultManager();
    }
    void TearDown() override {
        ThemeManager::defaultManager().setUiDelegate({});
        screen_.reset();
        root_.reset();
        window_.reset();
        SettingsScreensTest::TearDown();
    }

    static OVUserDefaults& defaults() { return OVUserDefaults::standardUserDefaults(); }

    // The badge manager's view of the packages: `seen` of them seen, the application `days`
    // days (and an hour) old.
    void usePackageBadges(int64_t seen, int days) {
        defaults().setInteger(seen, kSeenThemePackagesKey);
        // The application's age counts from the documents folder.
        std::filesystem::create_directories(fnd::Sandbox::documents());
        const fnd::Date firstRun = BadgeManager::sharedManager()->dateFirstRunApplication();
        scope().clock()->setNow(
            fnd::Date(firstRun.timeIntervalSince1970() + days * kThemeBadgeDay + 3600));
    }

    // A window with a navigation stack whose top screen stands for the phone's More menu;
    // with `inAppearanceContainer` the stack's view sits in the appearance container, as the
    // shell's do, so that its bar takes the theme's look.
    void makeWindow(bool inAppearanceContainer = false) {
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        root_ = ui::create<ui::NavigationController>(ui::create<ViewController>());
        if (inAppearanceContainer) {
            ViewController::replaceViewOnAppiarence(std::nullopt, *root_);
        }
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        ui::testing::runUntilIdle();
    }

    // The screen as the phone's More menu opens it: pushed by its segue.
    std::shared_ptr<ThemeManagerViewController> pushScreen() {
        if (!window_) {
            makeWindow();
        }
        EXPECT_TRUE(root_->topViewController()->performSegueWithIdentifier(
            ThemeManagerViewController::kSegueIdentifier, nullptr));
        ui::testing::runUntilIdle();
        screen_ = std::dynamic_pointer_cast<ThemeManagerViewController>(root_->topViewController());
        if (screen_) {
            screen_->view()->layoutIfNeeded();
            screen_->tableView()->layoutIfNeeded();
        }
        return screen_;
    }

    std::shared_ptr<ThemeManagerPackageSectionView> header(int64_t section) {
        return std::dynamic_pointer_cast<ThemeManagerPackageSectionView>(
            screen_->tableView()->headerViewForSection(section));
    }
    std::shared_ptr<ThemeManagerThemeCell> row(int64_t section, int64_t row) {
        return std::dynamic_pointer_cast<ThemeManagerThemeCell>(
            screen_->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section)));
    }

    // The localised names of the rows whose check mark shows.
    std::vector<std::string> checkedRows() {
        std::vector<std::string> checked;
        auto table = screen_->tableView();
        for (int64_t section = 0; section < table->numberOfSections(); ++section) {
            for (int64_t index = 0; index < table->numberOfRowsInSection(section); ++index) {
                auto cell = row(section, index);
                EXPECT_TRUE(cell) << section << "/" << index;
                if (cell && !cell->checkmarkView()->isHidden()) {
                    checked.push_back(cell->titleLabel()->text());
                }
            }
        }
        return checked;
    }
    std::vector<bool> badgedSections() {
        std::vector<bool> badged;
        for (int64_t section = 0; section < screen_->tableView()->numberOfSections(); ++section) {
            auto view = header(section);
            EXPECT_TRUE(view) << section;
            badged.push_back(view && view->badgeView() != nullptr);
        }
        return badged;
    }

    // Taps the row and lets its deselection end.
    void tapTheme(int64_t section, int64_t index) {
        ui::testing::tapRow(screen_->tableView(), ui::IndexPath::forRow(index, section));
        ui::testing::advance(0.15);
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> root_;
    std::shared_ptr<ThemeManagerViewController> screen_;
};

}  // namespace orv::testing
