#pragma once

// Test support for the profile screens (header only): the lock's fixture (a real profile list in
// a sandbox, the lock's screens and a recording application delegate) with the profile screens
// registered and a window whose navigation controller shows the screen under test.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "app/features/lists/profiles/ListsProfiles.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "platform/foundation/WorkerPool.h"
#include "app/shell/app/testing/LockTestFixture.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/spotlight/SearchableIndex.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv::testing {

// The open profile's settings as a settings file of the test's own.
class OpenProfileSettings : public SettingsEnvironment {
public:
    std::shared_ptr<BaseSettingsHandler> openProfileSettingsHandler() override { return handler; }
    std::shared_ptr<BaseSettingsHandler> handler;
};

class ProfileScreensTest : public LockTest {
protected:
    explicit ProfileScreensTest(Measurer measurer = Measurer::FixedWidth,
                                const ui::Environment& environment = ui::Environment::phone())
        : LockTest(measurer, environment) {
        ActivityManager::resetSharedInstance();
        ProfileScreensHooks::setShared({});
        cs::SearchableIndex::setIndexingAvailable(false);
        ui::BiometricsScript::reset();
        ListsProfiles::registerServices();
        previousSettings_ = SettingsEnvironment::shared();
        settingsEnvironment_->handler =
            SettingsHandler::initWithSettingsFilePath(folder_.path() / "SettingsData.plist");
        SettingsEnvironment::setShared(settingsEnvironment_);
    }
    ~ProfileScreensTest() override {
        SettingsEnvironment::setShared(previousSettings_);
        ProfileScreensHooks::setShared({});
        ui::BiometricsScript::reset();
        ActivityManager::resetSharedInstance();
    }

    // `screen` at the top of a navigation controller over `below` (none: alone), in a window.
    void show(const std::shared_ptr<ui::ViewController>& screen,
              const std::shared_ptr<ui::ViewController>& below = nullptr) {
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        navigation_ = ui::create<ui::NavigationController>(below ? below : screen);
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        if (below) {
            navigation_->pushViewController(screen, false);
        }
        ui::testing::runUntilIdle();
        window_->layoutIfNeeded();
    }

    // Runs the main loop until `done` holds (work on the global queues included).
    bool runUntil(const std::function<bool()>& done) {
        const bool reached = fnd::RunLoop::main().runUntil(done, 10.0);
        ui::testing::runUntilIdle();
        return reached;
    }

    // The isLast column of every profile row, by name (an independent read of the list's rows).
    std::vector<std::string> lastProfilesInRows() {
        std::vector<std::string> names;
        sqlite3* db = nullptr;
        const auto file = fnd::Sandbox::documents() / AccountDataProvider::kDatabaseFileName;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT name FROM account WHERE isLast = 1 ORDER BY name",
                                   -1, &statement, nullptr) == SQLITE_OK) {
                while (sqlite3_step(statement) == SQLITE_ROW) {
                    names.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                }
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return names;
    }

    std::shared_ptr<BaseSettingsHandler> openSettings() {
        return BaseSettingsHandler::defaultBaseSettingHandler();
    }

    int reloads() const {
        return static_cast<int>(
            std::count(delegate_->calls.begin(), delegate_->calls.end(), "reloadAccount"));
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<OpenProfileSettings> settingsEnvironment_ =
        std::make_shared<OpenProfileSettings>();
    std::shared_ptr<SettingsEnvironment> previousSettings_;
};

}  // namespace orv::testing
