// Both device lists at the sign-in limit against orvane-cloud: a user with three devices and a
// limit of 3 signs in from a fourth, sees the lists, removes a device and completes the sign-in.

#include <gtest/gtest.h>

#include <functional>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/engine/DeviceInfo.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/features/account/devices/OVADeviceScreens.h"
#include "app/features/account/devices/OVAResolveDeviceLimitViewController.h"
#include "app/features/account/devices/OVAuthorizationDeviceListViewController.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/OVViewModelCells.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"
#include "platform/ui/testing/TreeDump.h"

namespace orv {
namespace {

// Drives both device-limit screens against a test server, from the view model down to the table
// cells, and checks what the coordinator is told. The fixture signs three devices in and out and
// then has a fourth refused, so that tests start from a pending sign-in that needs one device
// removed. Each test joins model, coordinator and screen before show(), because list updates reach
// the screen through the view delegate. The manager answers on another thread, so results are
// awaited by running the main queue. The coordinator only records its calls as strings, which lets
// a test compare their order and number.
class DeviceLimitCoordinator : public OVAResolveDeviceLimitViewModelCoordinatorDelegate,
                               public OVAuthorizationDeviceListViewModelCoordinatorDelegate {
public:
    void viewModelDidSignIn(OVViewModelProtocol&) override { calls.push_back("didSignIn"); }
    void viewModelShowMultiFactorAuthentication(OVViewModelProtocol&) override { calls.push_back("code"); }
    // The limit goes into the entry, so a limit of 3 is recorded as "deviceLimit 3" and a wrong
    // number fails the comparison.
    void viewModelShowResolveDeviceLimit(OVViewModelProtocol&, int64_t limit) override {
        calls.push_back("deviceLimit " + std::to_string(limit));
    }
    // The two screens record different words for cancelling, "cancel" and "list cancel", so a test
    // can tell which model reported it.
    void resolveDeviceLimitViewModelDidCancel(OVAResolveDeviceLimitViewModel&) override { calls.push_back("cancel"); }
    void authorizationDeviceListViewModelDidCancel(OVAuthorizationDeviceListViewModel&) override {
        calls.push_back("list cancel");
    }
    void authorizationDeviceListViewModelDidFinish(OVAuthorizationDeviceListViewModel&) override {
        calls.push_back("list finish");
    }
    // In call order and not cleared during a test: back() is the newest call, and comparing the
    // whole list also shows that nothing else was reported.
    std::vector<std::string> calls;
};

class DeviceListsTest : public orv::testing::SignInServerTest {
protected:
    void SetUp() override {
        orv::testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be checked here before the server is used.
        if (HasFatalFailure() || IsSkipped()) return;
        // Starts the scope's clock at the server's time, so that the two agree when the test
        // begins.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        // Both registrations must precede the tests' lookups, which instantiate the screens by
        // their registry names.
        UIKitPickers::registerServices();
        registerDeviceScreens();
        coordinator_ = std::make_shared<DeviceLimitCoordinator>();
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->makeKeyAndVisible();
        // Three devices at a limit of 3; the fourth meets the limit.
        createUser(kEmail, "Password-1");
        // Signed in as b, c, a on purpose: the rows are later expected as a, b, c, which sign-in
        // order would not give.
        for (const char* id : {"device-b", "device-c", "device-a"}) {
            useDevice(id);
            ASSERT_EQ(signIn(kEmail, "Password-1")->type(), OVASignInResult::kSignedIn) << id;
            // The user id comes from the session, so the limit can be set only after the first
            // sign-in. One device is in use then, which leaves room for the other two.
            if (std::string(id) == "device-b") {
                const std::string userId = session_->userId().value_or("");
                ASSERT_EQ(server_->control("PUT", "/sync/users/" + userId + "/device-limit", R"({"devicesLimit":3})").status,
                          200);
            }
            // Signing out keeps the device on the account; the refusal below depends on all three
            // still being counted.
            signOutHere();
        }
        // This device is the one the device manager knows as its own.
        deviceInfo_ = std::make_unique<OVDeviceInfoManager>(keychain_);
        // The title expected in the first row of both lists.
        thisDevice_ = DeviceInfo::deviceName();
        // Has to come before the sign-in below, so that the attempt is made under the id that
        // deviceInfo_ reports.
        useDevice(deviceInfo_->deviceId());
        manager_ = std::make_shared<OVCDeviceManager>(
            std::make_shared<OVCDeviceManagerConfiguration>(cloud_->apiClient(), engine->store()), *deviceInfo_);
        // The right password is still refused, as this would be device 4 of 3. The refusal leaves
        // a sign-in pending, which the tests later complete without giving the password again.
        const auto refused = signIn(kEmail, "Password-1");
        ASSERT_EQ(refused->type(), OVASignInResult::kResolveDeviceLimitRequired);
        ASSERT_EQ(refused->deviceLimit(), 3);
    }
    void TearDown() override {
        // The screen is detached and the window released before the base tears down what they work
        // with. The window is null if SetUp returned early.
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        orv::testing::SignInServerTest::TearDown();
    }
    void show(const std::shared_ptr<ui::ViewController>& screen) {
        window_->setRootViewController(screen);
        // Layout is forced so that the views have their frames before a test looks for them.
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Runs the main queue until `done` holds (the manager answers on the client's thread).
    void waitUntil(const std::function<bool()>& done, const char* what) {
        // Each poll moves the UI clock on by 0.05, so timed UI work proceeds while the answer is
        // awaited. A time-out fails the test with `what` but does not end it, so the checks after
        // it still run.
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] {
                ui::testing::advance(0.05);
                return done();
            },
            60))
            << what;
        // Lets the UI work started by the awaited change finish before the caller checks the
        // views.
        ui::testing::runUntilIdle();
    }
    std::vector<std::string> rowTitles(ui::TableView& table) {
        std::vector<std::string> titles;
        for (int64_t row = 0; row < table.numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<OVAccessoryButtonCell>(
                table.cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
            // A row without a device cell or a label gives "<other>" instead of being skipped, so
            // an index in the result is still the row number.
            titles.push_back(cell && cell->titleLabel() ? cell->titleLabel()->text() : "<other>");
        }
        return titles;
    }
    // Asks the server instead of the client's list, so a removal that only changed the table would
    // be noticed.
    int serverDevices() {
        const auto reply = server_->control("GET", "/sync/users/" + session_->userId().value_or("") + "/devices");
        const auto listed = nlohmann::json::parse(reply.body);
        int active = 0;
        // A device without a "Removed" field counts as active. Four entries with one marked
        // removed give 3.
        for (const auto& device : listed["Devices"]) active += device.value("Removed", false) ? 0 : 1;
        return active;
    }

    static constexpr const char* kEmail = "pat@example.com";
    // The first member declared here and so the last of them destroyed: the manager and the window
    // go before the environment they ran in.
    ui::testing::EnvironmentScope scope_;
    OBKeychainManager keychain_;
    // Declared before manager_, which is built from it, so that manager_ is released first.
    std::unique_ptr<OVDeviceInfoManager> deviceInfo_;
    std::shared_ptr<OVCDeviceManager> manager_;
    std::string thisDevice_;

    // The row's remove button, pressed as its action fires.
    static bool pressRemove(const std::string& id) {
        // Sends the event straight to the button, with no touch position involved. An absent or
        // hidden button gives false, which fails the caller's assertion.
        auto button = std::dynamic_pointer_cast<ui::Button>(ui::testing::findView(id));
        if (!button || button->isHidden()) return false;
        button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        return true;
    }
    std::shared_ptr<DeviceLimitCoordinator> coordinator_;
    std::shared_ptr<ui::Window> window_;
};

// Follows the newer step from four devices, where Next is disabled, through a cancelled and a
// confirmed removal to a completed sign-in.
TEST_P(DeviceListsTest, TheNewerStepRemovesADeviceAndCompletesTheSignIn) {
    auto manager = manager_;
    // Marks the end of the request log, so that the count below leaves out the requests made by
    // SetUp.
    const long long since = server_->requestLogEnd();
    auto model = std::make_shared<OVAResolveDeviceLimitViewModel>(service_, manager);
    // Set before the screen is shown, because both the footer's text and the check behind Next
    // read it from the model.
    model->setDeviceLimit(3);
    model->setCoordinatorDelegate(coordinator_);
    // Created through the registry and not directly, so the registered name and the layout that
    // fills the outlets are tested too.
    auto screen = std::dynamic_pointer_cast<OVAResolveDeviceLimitViewController>(ControllerRegistry::instantiate(
        std::string("OVAAuthentication/") + OVAResolveDeviceLimitViewController::kClassName));
    ASSERT_TRUE(screen);
    // Without this the model's reports would not reach the screen, and the table would not be
    // reloaded when the devices arrive.
    model->setViewDelegate(screen);
    screen->setViewModel(model);
    show(screen);
    auto table = std::dynamic_pointer_cast<ui::TableView>(ui::testing::findView("deviceLimit.list"));
    auto next = std::dynamic_pointer_cast<ui::Button>(ui::testing::findView("deviceLimit.next"));
    ASSERT_TRUE(table && next);
    waitUntil([&] { return table->numberOfRowsInSection(0) == 4; }, "the four devices");
    EXPECT_EQ(rowTitles(*table), (std::vector<std::string>{thisDevice_, "Device device-a", "Device device-b", "Device device-c"}))
        << "this device first, the others by name";
    auto current = std::dynamic_pointer_cast<OVAccessoryButtonCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)));
    EXPECT_EQ(current->subtitleLabel()->text(), formatLocalized(localizedText("OVCDevicesCurrentTitle"), {DeviceInfo::deviceType()}));
    EXPECT_FALSE(current->needShowButton()) << "this device cannot be removed";
    EXPECT_TRUE(std::dynamic_pointer_cast<OVAccessoryButtonCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)))
                    ->needShowButton());
    // The footer depends on the section having rows, so it can be checked only after the wait
    // above.
    EXPECT_TRUE(model->hasFooterInSection(0));
    EXPECT_EQ(model->viewModelForFooterInSection(0)->hint(),
              formatLocalized(localizedText("LimitDevicesPerUserErrorMessage"), {"3"}));
    EXPECT_FALSE(next->isEnabled()) << "four devices over a limit of 3";
    // A reload makes the table ask the model for its rows again, and that must not start a second
    // request.
    table->reloadData();
    ui::testing::runUntilIdle();
    EXPECT_EQ(server_->requestsTo("/api/sync/devices", since), 1) << "the list is refreshed once";

    // Cancelling the sheet removes nothing; removing takes the device off the account.
    ASSERT_TRUE(pressRemove("deviceLimit.row.2.remove")) << ui::testing::dumpTree(*window_);
    // Row 2 is device-b: this device is row 0 and device-a row 1. The alert goes through the main
    // queue, so it is awaited.
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 10));
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle().value_or(""),
              formatLocalized(localizedText("OVCDeleteDevicesAlertTitle"), {"Device device-b"}));
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
    ui::testing::runUntilIdle();
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    // The same row number still means device-b, because cancelling left the list as it was.
    ASSERT_TRUE(pressRemove("deviceLimit.row.2.remove"));
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 10));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("RemoveButtonTitle")));
    waitUntil([&] { return table->numberOfRowsInSection(0) == 3; }, "the device removed");
    EXPECT_EQ(rowTitles(*table), (std::vector<std::string>{thisDevice_, "Device device-a", "Device device-c"}));
    EXPECT_TRUE(next->isEnabled()) << "three devices, this one counted";
    // The activity begun for the refresh and for the removal must both have ended by now.
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());

    ASSERT_TRUE(ui::testing::tap("deviceLimit.next"));
    waitUntil([&] { return !coordinator_->calls.empty(); }, "the sign-in");
    // Comparing the whole list also rules out a cancel or a second device-limit report.
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"didSignIn"});
    EXPECT_TRUE(session_->isLoggedIn());
    // Three earlier devices, less device-b, plus this one.
    EXPECT_EQ(serverDevices(), 3);
    // The recording coordinator does not dismiss the screen, so Back can still be pressed. Only
    // the newest entry is compared, as "didSignIn" comes before it.
    ASSERT_TRUE(ui::testing::tap("deviceLimit.back"));
    EXPECT_EQ(coordinator_->calls.back(), "cancel");
}

// The older model gets its limit in the constructor and reports the list's end by itself after a
// removal, with no Next to press.
TEST_P(DeviceListsTest, TheOlderListShowsRowsOnlyAfterTheRefreshAndFinishesAfterARemoval) {
    auto manager = manager_;
    auto model = std::make_shared<OVAuthorizationDeviceListViewModel>(manager, 3);
    model->setCoordinatorDelegate(coordinator_);
    auto screen = std::dynamic_pointer_cast<OVAuthorizationDeviceListViewController>(ControllerRegistry::instantiate(
        std::string("AWS/") + OVAuthorizationDeviceListViewController::kClassName));
    ASSERT_TRUE(screen);
    model->setViewDelegate(screen);
    screen->setViewModel(model);
    // Embedded in a navigation controller because the test also checks the bar above the list.
    auto navigation = ui::create<ui::NavigationController>(screen);
    show(navigation);
    EXPECT_FALSE(navigation->navigationBar()->isTranslucent());
    EXPECT_EQ(screen->preferredStatusBarStyle(), ui::StatusBarStyle::DarkContent);
    auto table = std::dynamic_pointer_cast<ui::TableView>(ui::testing::findView("deviceList.list"));
    ASSERT_TRUE(table);
    waitUntil([&] { return model->devicesUpdated(); }, "the refresh");
    ASSERT_EQ(table->numberOfRowsInSection(0), 5) << "four devices and the hint";
    EXPECT_EQ(rowTitles(*table).front(), thisDevice_);
    // The hint is an ordinary row here, index 4 after devices 0 to 3, where the newer step uses a
    // section footer.
    auto hint = std::dynamic_pointer_cast<OVHintCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(4, 0)));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->hintLabel()->text(), formatLocalized(localizedText("LimitDevicesPerUserErrorMessage"), {"3"}));
    EXPECT_TRUE(coordinator_->calls.empty()) << "no check on the first display";

    // Row 1 is device-a, the first by name after this device.
    ASSERT_TRUE(pressRemove("deviceList.row.1.remove"));
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 10));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("RemoveButtonTitle")));
    waitUntil([&] { return !coordinator_->calls.empty(); }, "the list's end");
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"list finish"});
    // Three devices and the hint row.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    // The list stops at "list finish" without signing in, so the test completes the pending
    // sign-in through the service, as the list's owner would.
    orv::testing::ResultBox box;
    service_->completeSignIn(box.handler());
    EXPECT_EQ(box.next()->type(), OVASignInResult::kSignedIn);
    ASSERT_TRUE(ui::testing::tap("deviceList.cancel"));
    EXPECT_EQ(coordinator_->calls.back(), "list cancel");
}

// A refresh the service refuses: the warning, the error's alert and an empty table without
// the hint; cancelling still works.
TEST_P(DeviceListsTest, AFailedRefreshLeavesTheOlderListEmpty) {
    // Armed before the screen exists, so that its first devices request meets the fault. With
    // "times" at 1, only one request is refused.
    ASSERT_TRUE(server_->armFault(
        R"({"action":"api-error","match":{"path":"/api/sync/devices"},"errorType":"Sync/Unavailable","status":1,"message":"down","times":1})"));
    auto model = std::make_shared<OVAuthorizationDeviceListViewModel>(manager_, 3);
    model->setCoordinatorDelegate(coordinator_);
    auto screen = std::dynamic_pointer_cast<OVAuthorizationDeviceListViewController>(ControllerRegistry::instantiate(
        std::string("AWS/") + OVAuthorizationDeviceListViewController::kClassName));
    model->setViewDelegate(screen);
    screen->setViewModel(model);
    show(ui::create<ui::NavigationController>(screen));
    // Waits for the alert, since devicesUpdated() stays false after a failed refresh and would
    // never end the wait.
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 60));
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle().value_or(""), localizedText("ErrorDialogTitle"));
    EXPECT_FALSE(model->devicesUpdated());
    auto table = std::dynamic_pointer_cast<ui::TableView>(ui::testing::findView("deviceList.list"));
    EXPECT_EQ(table->numberOfRowsInSection(0), 0);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    // The alert is closed first, as it is presented over the list whose cancel button comes next.
    ASSERT_TRUE(ui::testing::tapAlertButton("OK"));
    ASSERT_TRUE(ui::testing::tap("deviceList.cancel"));
    EXPECT_EQ(coordinator_->calls, std::vector<std::string>{"list cancel"});
}

// Each test runs twice, once for each store name.
INSTANTIATE_TEST_SUITE_P(Stores, DeviceListsTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
