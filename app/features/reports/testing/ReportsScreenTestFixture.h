#pragma once

// Test support for the report screens (header only): the kit's test environment on a sandbox of
// its own (the badge flags live in the app-wide settings there), stand-in report screens
// registered under the catalogue's identifiers, a recording of the opened-report events and of
// the AR host, and the report list in a window as the Reports tab shows it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/reports/MainReportViewController.h"
#include "app/features/reports/ReportCatalogue.h"
#include "app/features/reports/ReportScreensHooks.h"
#include "app/features/reports/ReportViewController.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv::testing {

// A report screen standing in for the one registered under `identifier`; it tells the log the
// type it was given when it loads.
class StandInReport : public ReportViewController {
public:
    explicit StandInReport(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string className() const override { return identifier_; }
    void filterDidClosed() override { ++filterClosings; }
    int filterClosings = 0;

private:
    std::string identifier_;
};

class RecordingARHost : public ReportARHost {
public:
    explicit RecordingARHost(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
    void preloadData(std::function<void()> completion) override {
        log_->push_back("preload");
        completion();
    }
    void showUnityWindow() override { log_->push_back("show"); }

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

class ReportsScreenTest : public UIKitTest {
protected:
    explicit ReportsScreenTest(Measurer measurer = Measurer::FixedWidth,
                               const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(measurer, environment) {
        fnd::Sandbox::setRoot(folder_.path());
        OVUserDefaults::resetStandardUserDefaults();
    }

    void SetUp() override {
        ui::PermissionScript::reset();
        ReportScreensHooks::reset();
        ReportScreensHooks::setOpenReport([log = log](ReportType type, const std::string& source) {
            log->push_back("open " + std::to_string(storedValue(type)) + " " + source);
        });
        for (const auto& entry : ReportCatalogue::entries()) {
            registerStandIn(entry.identifier);
        }
    }

    void TearDown() override {
        if (window) {
            if (navigation && navigation->presentedViewController()) {
                navigation->dismissViewControllerAnimated(false, nullptr);
            }
            ui::testing::runUntilIdle();
            window->setRootViewController(nullptr);
        }
        for (const auto& entry : ReportCatalogue::entries()) {
            ControllerRegistry::remove(entry.identifier);
        }
        ControllerRegistry::remove(ReportViewController::kFilterNavigationControllerId);
        ReportScreensHooks::reset();
        ui::PermissionScript::reset();
    }

    void registerStandIn(const std::string& identifier) {
        ControllerRegistry::add(identifier, [identifier]() -> std::shared_ptr<ui::ViewController> {
            auto screen = ui::create<StandInReport>(identifier);
            // Each screen knows its own type; the transaction screen is told it.
            if (identifier == "DebtBalanceReportViewController") {
                screen->setReportType(ReportType::DebtBalance);
            }
            return screen;
        });
    }

    // AR offered: the device supports it and the host is there.
    void offerAR() {
        arHost = std::make_shared<RecordingARHost>(log);
        ReportScreensHooks::setWorldTrackingSupported(true);
        ReportScreensHooks::setARHostProvider([host = arHost] { return host; });
    }

    // The report list as the Reports tab's root, in a window.
    std::shared_ptr<MainReportViewController> showList() {
        auto root = ControllerRegistry::instantiate(MainReportViewController::kClassName);
        list = std::dynamic_pointer_cast<MainReportViewController>(root);
        EXPECT_TRUE(list);
        showInWindow(list);
        return list;
    }

    void showInWindow(const std::shared_ptr<ui::ViewController>& root) {
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        navigation = ui::create<ui::NavigationController>(root);
        if (shellLook) {
            // The bars and the ground under them as the shell draws them.
            testing::setShellRoot(*window, navigation);
        } else {
            window->setRootViewController(navigation);
        }
        window->makeKeyAndVisible();
        shell().setWindow(window);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
    }

    // A tap, then the pause of input the deselection makes.
    void tapAndSettle(const std::string& identifier) {
        ASSERT_TRUE(ui::testing::tap(identifier)) << identifier;
        ui::testing::runUntilIdle();
        ui::testing::advance(0.3);
        ui::testing::runUntilIdle();
    }

    // Renders the window as it stands, keeps the picture among the test output for people to
    // look at and compares it with the reports' golden of that name.
    // At one pixel a point unless `scale` says otherwise.
    void expectWindowMatchesGolden(const std::string& name, double scale = 1) {
        auto image = ui::Renderer::imageOfView(*window, scale, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / name;
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, std::filesystem::path(ORVANE_REPORTS_GOLDEN_DIR) / name));
    }

    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<RecordingARHost> arHost;
    std::shared_ptr<MainReportViewController> list;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    // Set before showing: the window gets the shell's bar look (see-through bars over the
    // screen's ground) instead of the plain bars.
    bool shellLook = false;

private:
    fnd::testing::TemporaryFolder folder_;
};

}  // namespace orv::testing
