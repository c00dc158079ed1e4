/*
 * Drives the reports list through three entries into AR and checks what the engine receives each
 * time. The fixture installs a fake shell, a theme, camera permission and the test host in shared
 * places, then shows the list in the main window. The first entry prepares and sends eight
 * reports, the second sends the same ones without preparing again, and the third follows a saved
 * expense and must send new figures. The steps build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/features/reports/MainReportViewController.h"
#include "app/features/reports/ReportScreensHooks.h"
#include "app/features/ar/testing/ARHostTestSupport.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// The Reports tab's list in the main window, the device offering world tracking and the camera
// allowed, the host as the screens' AR host.
class ARReportsScreenTest : public testing::ARHostTest {
protected:
    void SetUp() override {
        ARHostTest::SetUp();
        // A fatal assertion in the base only leaves the base's own SetUp, so it has to be looked
        // for here before its window and host are used.
        if (HasFatalFailure()) {
            return;
        }
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        ui::PermissionScript::reset();
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo,
                                               ui::CaptureAuthorizationStatus::Authorized);
        // The reset comes before the two settings below, as it would wipe them out afterwards.
        ReportScreensHooks::reset();
        ReportScreensHooks::setWorldTrackingSupported(true);
        // The lambda holds its own copy of host rather than reaching it through the fixture.
        ReportScreensHooks::setARHostProvider([host = host] { return host; });
        list = std::dynamic_pointer_cast<MainReportViewController>(
            ControllerRegistry::instantiate(MainReportViewController::kClassName));
        ASSERT_TRUE(list);
        mainWindow->setRootViewController(ui::create<ui::NavigationController>(list));
        shell_->setWindow(mainWindow);
        settle();
        mainWindow->layoutIfNeeded();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no window yet. The screens
        // are taken down first, while the shared shell and theme they were built with are still in
        // place.
        if (mainWindow) {
            mainWindow->setRootViewController(nullptr);
        }
        ReportScreensHooks::reset();
        ui::PermissionScript::reset();
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
        ARHostTest::TearDown();
    }

    // A tap on the key window's control, then the deselection's pause.
    void tap(const std::string& identifier) {
        // A failed assertion leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(ui::testing::tap(identifier)) << identifier;
        settle();
    }

    std::shared_ptr<MainReportViewController> list;

private:
    std::shared_ptr<testing::FakeShell> shell_ = std::make_shared<testing::FakeShell>();
    std::shared_ptr<testing::TestThemeSource> theme_ = std::make_shared<testing::TestThemeSource>();
};

TEST_F(ARReportsScreenTest, TheAREntryShowsTheEnginesWindowWithTheReportsAndComesBack) {
    // The reports are being prepared: the wait view is up.
    host->loadDataQueue()->setSuspended(true);
    tap("reports.ar");
    EXPECT_DOUBLE_EQ(list->view()->alpha(), 0.6);
    EXPECT_FALSE(engine() && engine()->isWindowVisible());
    host->loadDataQueue()->setSuspended(false);
    waitForPreparation();
    EXPECT_DOUBLE_EQ(list->view()->alpha(), 1.0);
    // The messages are expected only after this delay, so the recording is read once it has
    // passed.
    ui::testing::advance(UnityFrameworkManager::kMessageDelay);

    auto recording = engine();
    ASSERT_TRUE(recording);
    ASSERT_TRUE(recording->isWindowVisible());
    EXPECT_EQ(ui::Application::sharedApplication()->keyWindow(), recording->window());
    EXPECT_TRUE(host->isUnityWindowActive());
    std::vector<std::string> expected{"ApplyLocalization", "ApplyTheme"};
    // Two setup messages followed by "Add" up to a length of ten, which makes eight reports.
    expected.resize(10, "Add");
    EXPECT_EQ(recording->functionNames(), expected);
    const auto first = sentReports();
    // Fatal on purpose: the loop below indexes all eight.
    ASSERT_EQ(first.size(), 8u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(first[i], host->preloadReportArray()[i]) << i;
        // The fixture's data must yield real reports; a demonstration report would carry this key.
        EXPECT_EQ(first[i].find("demoData"), nullptr) << i;
    }

    // The engine's close button: the main window is back, the notice follows 0.1 s later.
    tap("ar.close");
    EXPECT_FALSE(host->isUnityWindowActive());
    EXPECT_EQ(ui::Application::sharedApplication()->keyWindow(), mainWindow);
    // Still zero right after closing, which shows that the notice waits for the delay.
    EXPECT_EQ(deactivations, 0);
    ui::testing::advance(UnityFrameworkManager::kMessageDelay);
    EXPECT_EQ(deactivations, 1);

    // Again: the same eight, not computed again.
    recording->clearRecording();
    tap("reports.ar");
    ui::testing::advance(UnityFrameworkManager::kMessageDelay);
    // The count stays at one, so the second entry used the reports already prepared.
    EXPECT_EQ(host->completedPreparations(), 1);
    EXPECT_EQ(sentReports(), first);
    tap("ar.close");

    // A saved transaction: the next entry sends new figures.
    saveExpense(250);
    recording->clearRecording();
    tap("reports.ar");
    waitForPreparation();
    ui::testing::advance(UnityFrameworkManager::kMessageDelay);
    EXPECT_EQ(host->completedPreparations(), 2);
    const auto changed = sentReports();
    ASSERT_EQ(changed.size(), 8u);
    // The new expense must change the first report and leave the second, income, untouched.
    EXPECT_NE(changed[0], first[0]) << "expenses";
    EXPECT_EQ(changed[1], first[1]) << "income as before";
}

}  // namespace
}  // namespace orv
