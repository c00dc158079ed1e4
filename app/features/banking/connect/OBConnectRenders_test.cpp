// The connect screen drawn at phone 3x and pad 2x, light and dark: the list loading over the
// panel offering Plaid, and a partial list (the error row above the connections) over the panel
// offering Salt Edge.

#include <gtest/gtest.h>

#include "app/core/settings/SettingsHandler.h"
#include "app/domain/banking/configuration/OBConfigurationManager.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/domain/banking/providers/testing/ScriptedConnectionService.h"
#include "app/features/banking/connect/OBConnectScreens.h"
#include "app/features/banking/connect/OBConnectView.h"
#include "app/features/banking/connect/OBConnectViewController.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using testing::ScriptedConnectionService;

// The connection id is the bank code with a prefix, so "ins_orv_cove" gives "conn-ins_orv_cove";
// codes must differ within a list for the ids to differ.
std::shared_ptr<OBConnection> connectionOf(const std::string& service, const std::string& code,
                                           const std::string& name, const std::string& status) {
    auto connection = std::make_shared<OBConnection>();
    connection->serviceProviderId = service;
    connection->connectionId = "conn-" + code;
    connection->bankCode = code;
    connection->bankName = name;
    connection->status = status;
    return connection;
}

// Holds the process-wide state that the screen draws from. The constructor installs it, drawAll
// builds and tears down one window per picture, and the destructor puts the shared state back for
// the next test.
class ConnectRendersTest : public testing::UIKitTest {
protected:
    // Members are initialised before this body runs, so shell_ and themes_ already exist when they
    // are installed as shared. The image cache is emptied so that no picture from an earlier test
    // is reused.
    ConnectRendersTest() : UIKitTest(Measurer::Drawing) {
        ActivityManager::resetSharedInstance();
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(themes_);
        UIKitViews::registerAssetPictures();
        UIImageOrvane::clearCache();
    }
    // Runs while the members are still alive. The environment installed by drawAll captures this,
    // so it has to be replaced before settings is destroyed. A window left by a failed assertion
    // is taken down here, and the run loop is drained before the activity manager is reset.
    ~ConnectRendersTest() override {
        UIImageOrvane::clearCache();
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
        OBConnectView::setEnvironment({});
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
    }

    // Draws the screen over the services' answers in every device and look.
    void drawAll(const std::string& name, const std::string& country, bool partial) {
        OBConnectScreens::registerServices();
        // The country is captured by value because the closure outlives this call's arguments; it
        // stays installed until the destructor replaces it.
        OBConnectView::setEnvironment({[this] { return settings; }, [country] { return country; }});
        for (const auto& [environment, scale, device] :
             {std::tuple{ui::Environment::phone(), 3.0, "phone"},
              std::tuple{ui::Environment::pad(), 2.0, "pad"}}) {
            for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
                const std::string dark = look == testing::LookTheme::Dark ? "dark" : "light";
                SCOPED_TRACE(std::string(device) + " " + dark);
                // Each pass overwrites the same theme name and switches to it before any view is
                // created, so the screen is built under the look being drawn.
                themes_->setTheme("look", testing::lookTheme(look));
                themes_->switchToTheme("look");
                setEnvironment(environment);
                // No stored choice: the panel's provider follows the country.
                settings->setCurrentOBProvider(std::nullopt);
                auto saltEdge = std::make_shared<ScriptedConnectionService>("Saltedge");
                auto plaid = std::make_shared<ScriptedConnectionService>("Plaid");
                if (partial) {
                    // One service fails while the other answers with two connections, which is
                    // what makes the list partial.
                    saltEdge->error = fnd::Error("OrvaneErrorDomain", 2);
                    plaid->list = ScriptedConnectionService::ConnectionList{
                        connectionOf("Plaid", "ins_orv_harbor", "Harbor Federal Bank", "active"),
                        connectionOf("Plaid", "ins_orv_cove", "Cove Credit Union", "ITEM_LOGIN_REQUIRED")};
                } else {
                    // Holding both services keeps their answers back, so the list is still loading
                    // when the picture is taken.
                    saltEdge->hold = true;
                    plaid->hold = true;
                }
                auto list = OBConnectionListController::make({saltEdge, plaid});
                auto screen = ui::create<OBConnectViewController>();
                screen->setObConfigurationManager(std::make_shared<OBConfigurationManager>(nullptr));
                screen->setConnectionListController(list);
                screen->setSignedInCheck([] { return true; });
                // The services, sign-in check and delegate are all connected before the screen is
                // presented, so it never appears half wired.
                list->setDelegate(screen);
                window_ = ui::create<ui::Window>(
                    fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
                window_->setRootViewController(ui::create<ui::ViewController>());
                window_->makeKeyAndVisible();
                auto stack = ui::create<ui::NavigationController>(screen);
                stack->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
                window_->rootViewController()->presentViewController(stack, false, nullptr);
                // A partial list has one error row plus two connections, 3 in all; a loading list
                // has a single row.
                const size_t rows = partial ? 3 : 1;
                // A failed assertion returns from drawAll at once, which skips the remaining
                // devices and looks as well as the cleanup below.
                ASSERT_TRUE(fnd::RunLoop::main().runUntil(
                    [&] {
                        ui::testing::runUntilIdle();
                        return screen->viewModelsArray().size() == rows;
                    },
                    20));
                // The row count can match before the views have caught up, so pending work and
                // layout are finished before drawing.
                ui::testing::runUntilIdle();
                window_->layoutIfNeeded();
                ASSERT_TRUE(screen->connectView());
                // Checked apart from the picture, so a wrong provider is reported as such and not
                // only as differing pixels. "US" expects Plaid; another country, such as "DE",
                // expects Salt Edge.
                EXPECT_EQ(screen->connectView()->currentProvider(),
                          country == "US" ? OBConnectView::kProviderPlaid : OBConnectView::kProviderSaltEdge);
                auto image = ui::Renderer::imageOfView(*window_, scale);
                ASSERT_NE(image, nullptr);
                // The variable dark holds either look's name, so a file is called, for example,
                // ConnectLoading-pad-light.png.
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *image, cg::testing::sourcePath("app/features/banking/connect/testing/goldens/" +
                                                    name + "-" + device + "-" + dark + ".png")));
                // Hold is cleared before release so that held requests end within this pass, and
                // the drain below runs before the next pass builds its own services and window.
                saltEdge->hold = false;
                plaid->hold = false;
                saltEdge->release();
                plaid->release();
                window_->setRootViewController(nullptr);
                window_.reset();
                ui::testing::runUntilIdle();
            }
        }
    }

    fnd::testing::TemporaryFolder folder;
    // Must stay declared after folder: its path is taken from folder during initialisation, and
    // reverse destruction drops this reference before the folder goes.
    std::shared_ptr<SettingsHandler> settings =
        SettingsHandler::initWithSettingsFilePath(folder.path() / "settings.plist");
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<testing::TestThemeSource> themes_ = std::make_shared<testing::TestThemeSource>();
    std::shared_ptr<testing::FakeShell> shell_ = std::make_shared<testing::FakeShell>();
};

TEST_F(ConnectRendersTest, LoadingOverThePlaidPanel) { drawAll("ConnectLoading", "US", false); }

// The panel follows the country, not the listed banks: "DE" shows Salt Edge although both
// connections come from Plaid.
TEST_F(ConnectRendersTest, APartialListOverTheSaltEdgePanel) {
    drawAll("ConnectPartial", "DE", true);
}

}  // namespace
}  // namespace orv
