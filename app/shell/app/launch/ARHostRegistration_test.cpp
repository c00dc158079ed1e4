/*
 * Checks that one registration serves both the shell's hook and the report screens. It registers a
 * host of its own, passes arguments and launch options through the hook, then opens and closes the
 * engine's window and reads the state back through the same hook. The state involved is
 * process-wide, so the test saves or clears it around the checks.
 */
#include "app/shell/app/launch/ARHostRegistration.h"

#include <gtest/gtest.h>

#include "app/features/reports/ReportScreensHooks.h"
#include "app/features/ar/UnityFrameworkManager.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "platform/ar/AREngine.h"
#include "platform/ar/RecordingAREngine.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// The host as the shell and the report screens reach it: the program's arguments and launch
// options kept for the engine, the window state the orientation mask reads.
TEST(ARHostRegistrationTest, TheShellAndTheReportScreensReachTheSameHost) {
    ui::testing::EnvironmentScope scope;
    ar::AREngineLoader::setFactory(nullptr);
    UnityFrameworkManager::resetFramework();
    // A copy of the whole hook set, put back at the end because registerARHost changes the shared
    // one.
    auto saved = ShellHooks::shared();
    auto host = UnityFrameworkManager::create([] { return nullptr; });
    registerARHost(host);
    auto hook = ShellHooks::shared().arHost;
    ASSERT_TRUE(hook);
    EXPECT_EQ(ReportScreensHooks::arHost(), host);

    char program[] = "orvane";
    char option[] = "--headless";
    char* argv[] = {program, option};
    hook->setArguments(2, argv);
    hook->setLaunchOptions(fnd::Value::dictionary({{"url", "orvane://"}}));
    EXPECT_EQ(UnityFrameworkManager::gArgc(), 2);
    // Compares addresses: the array itself is kept, not a copy of its strings.
    EXPECT_EQ(UnityFrameworkManager::gArgv(), argv);
    EXPECT_EQ(UnityFrameworkManager::appLaunchOpts()["url"].stringOr(""), "orvane://");

    auto main = ui::create<ui::Window>();
    main->makeKeyAndVisible();
    EXPECT_FALSE(hook->isUnityWindowActive());
    host->showUnityWindow();
    EXPECT_TRUE(hook->isUnityWindowActive());
    auto engine = ar::RecordingAREngine::current();
    ASSERT_TRUE(engine);
    // The seventh recorded call carries the argument count, the two arguments and the number of
    // launch options, here the single "url" entry.
    EXPECT_EQ(engine->calls()[6].arguments,
              (std::vector<std::string>{"2", "orvane", "--headless", "options:1"}));
    engine->tapClose();
    EXPECT_FALSE(hook->isUnityWindowActive());
    ui::testing::advance(UnityFrameworkManager::kMessageDelay);

    ShellHooks::shared() = saved;
    ReportScreensHooks::reset();
    UnityFrameworkManager::resetFramework();
    UnityFrameworkManager::setGArgc(0);
    // The stored pointer refers to local arrays of this test, so it must be cleared before they go
    // out of scope.
    UnityFrameworkManager::setGArgv(nullptr);
    UnityFrameworkManager::setAppLaunchOpts(fnd::Value());
}

}  // namespace
}  // namespace orv
