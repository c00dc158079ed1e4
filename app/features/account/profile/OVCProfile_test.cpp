// The cloud account screen through its coordinator against orvane-cloud on both stores, with a
// second device of the same account: both devices listed (this one first, without a remove
// button), the other one removed (the device manager answering on its own thread), the section
// headers and heights, sign-out that the server refuses (the session, the screen and the sync
// service stay) and sign-out that succeeds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/banking/core/OBKeychainManager.h"
#include "app/domain/sync/cloud/engine/DeviceInfo.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManagerConfiguration.h"
#include "app/domain/sync/cloud/engine/OVDeviceInfoManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/features/account/profile/AWSProfileTableViewCell.h"
#include "app/features/account/profile/AWSProfileViewController.h"
#include "app/features/account/profile/OVCProfileCoordinator.h"
#include "app/features/account/profile/OVCProfileScreens.h"
#include "app/features/account/profile/OVDeviceTableViewCell.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/OVPopoverPresentationSourceData.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using json = nlohmann::json;
// Both sign-ins in SetUp use this address, so the two devices land on one account and its device
// list can reach two rows.
constexpr const char* kEmail = "two@example.com";

// Records what the sign-out asks of the sync service. The completion runs inside setServiceType,
// after type and changes are updated, so whatever continues from it already sees the new state.
class SignOutSwitch : public CloudSyncServiceSwitching {
public:
    int64_t serviceType() const override { return type; }
    void setServiceType(int64_t value, std::function<void()> completion) override {
        type = value;
        changes.push_back(value);
        if (completion) completion();
    }
    int64_t type = kServiceCloud;
    // An empty list proves that no switch was asked for. Checking type alone would miss a switch
    // to the value it already had.
    std::vector<int64_t> changes;
};

// SetUp leaves the account with two devices on the server and this one signed in; open() then
// builds the window and starts the coordinator. Answers arrive after the call that asked for them,
// so the tests wait for a visible result through waitUntil before they check anything.
class ProfileOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base SetUp ends that function alone, not this one.
        // Without the check the code below would go on with a server that was not set up.
        if (HasFatalFailure() || IsSkipped()) return;
        // The test clock takes the server's time before the first sign-in, so that both sides work
        // from the same moment.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        // Registrations come before any screen is made: the account screen is instantiated by name
        // through ControllerRegistry, and the rows come from registered layouts.
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerVerificationScreens();
        registerTwoFactorScreens();
        registerProfileScreens();
        // Another device of the account signs in first, then this one.
        // A verified address: the account screen then opens without the verification over it.
        const json body = {{"attributes", {{"email", kEmail}, {"name", "Pat"}, {"email_verified", "true"}}},
                           {"password", "Abcdef12"}};
        ASSERT_EQ(server_->control("POST", "/identity/users", body.dump()).status, 200);
        // The identity is switched before the sign-in, so that the session is opened as
        // device-other. The sign-out that follows ends the session but leaves the device in the
        // account's list, which the tests rely on for their second row.
        useDevice("device-other");
        ASSERT_EQ(signIn(kEmail, "Abcdef12")->type(), OVASignInResult::kSignedIn);
        signOutHere();
        deviceInfo_ = std::make_unique<OVDeviceInfoManager>(keychain_);
        // This device under a fixed name, so that the renders hold still.
        auto parameters = std::make_shared<OVCDeviceParameters>();
        // The identifier comes from the same deviceInfo_ that the device manager receives below,
        // so the device that signs in and the one the manager takes for its own are the same.
        parameters->deviceIdentifier = deviceInfo_->deviceId();
        parameters->deviceName = "Pat's phone";
        parameters->deviceType = "Linux";
        // The parameters must be set before the second sign-in, which is the one that brings this
        // device into the account. The type "Linux" comes back in the detail text of the first
        // device row.
        engine->updateDeviceParameters(parameters);
        ASSERT_EQ(signIn(kEmail, "Abcdef12")->type(), OVASignInResult::kSignedIn);
        manager_ = std::make_shared<OVCDeviceManager>(
            std::make_shared<OVCDeviceManagerConfiguration>(cloud_->apiClient(), engine->store()), *deviceInfo_);
        sync_ = std::make_shared<SignOutSwitch>();
    }
    // GoogleTest runs TearDown after a failed or skipped SetUp too, so window_ may be null here.
    // The screens are let go before the coordinator, and both before the base fixture takes down
    // what they talk to.
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        coordinator_.reset();
        testing::SignInServerTest::TearDown();
    }
    // The coordinator gets its session, device manager, sync service and client before start(). A
    // function that returns a value cannot use ASSERT, so a failed wait is recorded with EXPECT
    // and the callers check the returned screen themselves.
    std::shared_ptr<AWSProfileViewController> open() {
        root_ = ui::create<ui::ViewController>();
        navigation_ = ui::create<ui::NavigationController>(root_);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        coordinator_ = std::make_shared<OVCProfileCoordinator>(navigation_);
        coordinator_->setOvcAuth(session_);
        coordinator_->setDeviceManager(manager_);
        coordinator_->setCloudSyncManager(sync_);
        coordinator_->setApiClient(cloud_->apiClient());
        coordinator_->start();
        auto screen = coordinator_->profileViewController();
        // The test for a null screen matters, since a null pointer could otherwise equal a missing
        // top controller and pass.
        EXPECT_TRUE(waitUntil([&] { return screen && navigation_->topViewController() == screen; }));
        return screen;
    }
    // Alternates between running the main queue and moving the test's UI time on, because a result
    // may need both a server answer and an animation. 600 rounds of 0.05 advance the UI time by 30
    // at most. The condition is evaluated many times, and once more at the end for what the last
    // advance changed.
    static bool waitUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 600; ++step) {
            if (fnd::testing::runMainUntil(done, 0.1)) return true;
            ui::testing::advance(0.05);
        }
        return done();
    }
    // The tap is itself the condition: it fails while no alert has such a button, and its first
    // success ends the wait, so the button is not pressed twice.
    static bool tapAlert(const std::string& title) {
        return waitUntil([&] { return ui::testing::tapAlertButton(title); });
    }
    // Taps the control once a layout of the window shows it (a reload makes the rows again).
    bool tapWhenShown(const std::string& identifier) {
        const bool shown = waitUntil([&] {
            window_->layoutIfNeeded();
            return ui::testing::findView(identifier) != nullptr;
        });
        // The tap stays outside the polled condition, so it happens once, and not at all if the
        // control did not appear in time.
        return shown && ui::testing::tap(identifier);
    }
    // The screen refers to its table weakly. A table that is gone counts as zero rows, so a wait
    // for two rows fails instead of crashing.
    static int64_t deviceRows(const AWSProfileViewController& screen) {
        auto table = screen.tableView.lock();
        return table ? table->numberOfRowsInSection(OVCProfileViewModel::Devices) : 0;
    }
    // Asks the server through its control interface, not through the app's client or store, so a
    // removal seen here has really reached the server. Call it while signed in: without a user id
    // the path has an empty segment.
    json serverDevices() {
        const std::string userId = session_->userId().value_or("");
        return json::parse(server_->control("GET", "/sync/users/" + userId + "/devices").body)["Devices"];
    }

    // Members are destroyed in reverse order of declaration, so the environment declared first
    // outlives the window and controllers below it. In the same way manager_ is released before
    // deviceInfo_ and keychain_, which it was built from.
    ui::testing::EnvironmentScope scope_{ui::Environment::phone(), ui::testing::EnvironmentScope::Measurer::Drawing};
    OBKeychainManager keychain_;
    std::unique_ptr<OVDeviceInfoManager> deviceInfo_;
    std::shared_ptr<OVCDeviceManager> manager_;
    std::shared_ptr<SignOutSwitch> sync_;
    // Kept so that the tests can tell by identity that the account screen was popped and the stack
    // is back at its start.
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVCProfileCoordinator> coordinator_;
};

TEST_P(ProfileOnServerTest, ListsBothDevicesAndRemovesTheOther) {
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitUntil([&] { return deviceRows(*screen) == 2; })) << deviceRows(*screen);
    // The wait has just counted two rows, so the table exists; holding it here keeps it alive for
    // the rest of the test.
    auto table = screen->tableView.lock();

    // This device first, with its detail and no remove button; the other one removable.
    auto current = std::dynamic_pointer_cast<OVDeviceTableViewCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 1)));
    ASSERT_TRUE(current);
    EXPECT_EQ(current->detailLabel.lock()->text(),
              formatLocalized(localizedText("OVCDevicesCurrentTitle"), {"Linux"}));
    EXPECT_TRUE(current->deleteButton.lock()->isHidden());
    // forRow takes the row first and then the section, so (1, 1) is the second row of the devices
    // section.
    auto other = std::dynamic_pointer_cast<OVDeviceTableViewCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 1)));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->nameLabel.lock()->text(), "Device device-other");
    // The cell hides the detail when its text is empty and shows the button when the row may be
    // deleted, so these checks read the row's view model through the cell.
    EXPECT_TRUE(other->detailLabel.lock()->isHidden());
    EXPECT_FALSE(other->deleteButton.lock()->isHidden());

    // The sections: user (avatar 77, account 50, no header), devices (a header), online banking
    // (no rows, so neither header nor more than a point), sign-out (70).
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).size.height, 77);
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(1, 0)).size.height, 50);
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 3)).size.height, 70);
    EXPECT_EQ(table->numberOfRowsInSection(OVCProfileViewModel::OnlineBanking), 0);
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, OVCProfileViewModel::OnlineBanking), std::optional<double>(1));
    EXPECT_FALSE(screen->tableViewViewForHeaderInSection(*table, OVCProfileViewModel::OnlineBanking));
    EXPECT_EQ(screen->tableViewHeightForHeaderInSection(*table, OVCProfileViewModel::Devices), std::optional<double>(26));
    EXPECT_TRUE(screen->tableViewViewForHeaderInSection(*table, OVCProfileViewModel::Devices));
    EXPECT_EQ(screen->tableViewHeightForFooterInSection(*table, OVCProfileViewModel::User), std::optional<double>(20));
    auto account = std::dynamic_pointer_cast<AWSProfileTableViewCell>(table->cellForRowAtIndexPath(ui::IndexPath::forRow(1, 0)));
    ASSERT_TRUE(account);
    EXPECT_EQ(account->userEmailLabel.lock()->text(), kEmail);
    EXPECT_TRUE(account->needConfirmEmailImageView.lock()->isHidden()) << "a verified address and no phone";
    // Hiding a view does not free its space in a constraint layout. The width and the leading gap
    // must go to zero as well, or the address would stay shifted.
    EXPECT_EQ(account->needConfirmImageViewWidthConstraint.lock()->constant(), 0);
    EXPECT_EQ(account->needConfirmEmailImageViewLeadingConstraing.lock()->constant(), 0);

    // The number in the identifier is the row, counted from 0: row 1 is the other device, row 0
    // this one. The tap only raises a confirmation, and the removal starts from the alert's
    // button.
    ASSERT_TRUE(tapWhenShown("account.device.1.remove"));
    ASSERT_TRUE(tapAlert(localizedText("RemoveButtonTitle")));
    ASSERT_TRUE(waitUntil([&] { return deviceRows(*screen) == 1; }));
    EXPECT_FALSE(ui::testing::findView("account.device.1.remove"));
    // Removal marks the device and keeps it in the server's list, so the flag is what counts.
    // Starting from false makes the test fail as well when the device is missing from the answer.
    bool otherRemoved = false;
    for (const auto& device : serverDevices())
        if (device["Id"] == "device-other") otherRemoved = device["Removed"].get<bool>();
    EXPECT_TRUE(otherRemoved) << serverDevices().dump();
}

TEST_P(ProfileOnServerTest, ARefusedSignOutKeepsTheAccountSignedIn) {
    auto screen = open();
    ASSERT_TRUE(screen);
    // Armed after open(), and matched by the sign-out path, so that loading the screen does not
    // use it up. With "times" at 1 a single request is refused.
    ASSERT_TRUE(server_->armFault(
        R"({"action":"api-error","match":{"path":"/api/sync/signout"},"errorType":"Sync/Unavailable","status":1,"message":"down","times":1})"));
    ASSERT_TRUE(tapWhenShown("account.signOut"));
    ASSERT_TRUE(tapAlert(localizedText("SignOutButtonTitle")));
    // The confirmation may still be on screen when the wait begins, so any alert will not do: the
    // wait ends at one whose message differs from the confirmation's. An alert without a message
    // counts as different too.
    ASSERT_TRUE(waitUntil([&] {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->message().value_or("") != localizedText("SignOutMessage");
    }));
    // These checks make sense only after the error alert. Earlier the request could still be under
    // way, and a session that is still open would prove nothing.
    EXPECT_TRUE(session_->isLoggedIn());
    EXPECT_TRUE(sync_->changes.empty()) << "the cloud service stays on";
    EXPECT_EQ(navigation_->topViewController(), screen) << "the screen stays";
}

TEST_P(ProfileOnServerTest, SigningOutSwitchesTheCloudServiceOffAndCloses) {
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(tapWhenShown("account.signOut"));
    ASSERT_TRUE(tapAlert(localizedText("SignOutButtonTitle")));
    ASSERT_TRUE(waitUntil([&] { return navigation_->topViewController() == root_; }));
    EXPECT_FALSE(session_->isLoggedIn());
    // Comparing the whole list also fails on a repeated switch, which a look at the last value
    // would let through.
    EXPECT_EQ(sync_->changes, std::vector<int64_t>{0});
}

// On a pad the account screen opens in a popover from the account row, beside it on the row's
// side of the screen: the arrow points left at a row on the left, and right at a row on the
// right where the screen lays out right to left; the popover keeps within the window.
TEST_P(ProfileOnServerTest, OnAPadThePopoverOpensBesideTheAccountRow) {
    // The std::string makes this a comparison of text and not of pointers.
    if (GetParam() != std::string("sqlite")) GTEST_SKIP() << "the placement does not depend on the store";
    struct Case {
        ui::UserInterfaceLayoutDirection direction;
        fnd::Rect row;
        ui::PopoverArrowDirection arrow;
    };
    const Case cases[] = {
        {ui::UserInterfaceLayoutDirection::LeftToRight, fnd::Rect(0, 300, 320, 50), ui::PopoverArrowDirections::Left},
        {ui::UserInterfaceLayoutDirection::RightToLeft, fnd::Rect(704, 300, 320, 50), ui::PopoverArrowDirections::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrow == ui::PopoverArrowDirections::Left ? "left to right" : "right to left");
        auto pad = ui::Environment::pad();
        pad.layoutDirection = c.direction;
        // The environment is set before the controllers and the window are made, so that they are
        // built for a pad and for this layout direction.
        scope_.setEnvironment(pad);
        root_ = ui::create<ui::ViewController>();
        navigation_ = ui::create<ui::NavigationController>(root_);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, pad.screenSize.width, pad.screenSize.height));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        auto row = ui::create<ui::View>(c.row);
        root_->view()->addSubview(row);
        // The anchor is in the row's own coordinates, hence the origin at zero: (0, 0, 320, 50) in
        // both cases, wherever the row stands.
        const fnd::Rect anchor(0, 0, c.row.size.width, c.row.size.height);
        coordinator_ = std::make_shared<OVCProfileCoordinator>(navigation_);
        coordinator_->setOvcAuth(session_);
        coordinator_->setDeviceManager(manager_);
        coordinator_->setCloudSyncManager(sync_);
        coordinator_->setApiClient(cloud_->apiClient());
        // The source has to be known before start(), which presents the screen.
        coordinator_->setPopoverPresentationData(std::make_shared<OVPopoverPresentationSourceData>(row, anchor));
        coordinator_->start();
        auto popover = coordinator_->popoverNavigationController();
        ASSERT_TRUE(popover);
        // The popover controller exists as soon as start() returns, but its presentation may come
        // later, so that is waited for separately.
        ASSERT_TRUE(waitUntil([&] { return navigation_->presentedViewController() == popover; }));
        auto screen = coordinator_->profileViewController();
        ASSERT_TRUE(screen);
        EXPECT_EQ(popover->topViewController(), screen) << "the account screen is the popover's own";
        auto controller = popover->popoverPresentationController();
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->sourceView(), row);
        EXPECT_EQ(controller->sourceRect(), anchor);
        EXPECT_EQ(controller->permittedArrowDirections(), c.arrow);
        // The permitted directions are known beforehand, while the actual arrow direction is
        // settled when the popover is placed. Layout and pending work must therefore run before it
        // is read.
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        EXPECT_EQ(controller->arrowDirection(), c.arrow);
        // Beside the row, level with it, and inside the window.
        const fnd::Rect box = popover->view()->convertRectToView(popover->view()->bounds(), nullptr);
        // Converting to a null view gives window coordinates, so the row and the popover can be
        // compared directly.
        const fnd::Rect rowInWindow = row->convertRectToView(row->bounds(), nullptr);
        const double left = box.origin.x, right = box.origin.x + box.size.width;
        const double top = box.origin.y, bottom = box.origin.y + box.size.height;
        const double rowMiddle = rowInWindow.origin.y + rowInWindow.size.height / 2;
        const std::string shown = "popover at " + std::to_string(left) + "," + std::to_string(top) + " to " +
                                  std::to_string(right) + "," + std::to_string(bottom);
        // With the root view at the window's left edge, the left row ends at 0 + 320 = 320 and the
        // popover must start there or further right. The right row starts at 704, and the popover
        // must end there or further left.
        if (c.arrow == ui::PopoverArrowDirections::Left) {
            EXPECT_GE(left, rowInWindow.origin.x + rowInWindow.size.width) << shown;
        } else {
            EXPECT_LE(right, rowInWindow.origin.x) << shown;
        }
        // The popover has to span the row's middle but need not be centred on it, which leaves
        // room to shift it up or down to stay inside the window.
        EXPECT_LE(top, rowMiddle) << shown;
        EXPECT_GE(bottom, rowMiddle) << shown;
        EXPECT_GE(left, 0) << shown;
        EXPECT_LE(right, pad.screenSize.width) << shown;
        EXPECT_GE(top, 0) << shown;
        EXPECT_LE(bottom, pad.screenSize.height) << shown;
        EXPECT_FALSE(screen->closeItem()) << "a regular width needs no close button";
        // Detached before the next pass replaces the window, the controllers and the coordinator.
        window_->setRootViewController(nullptr);
    }
}

// The account screen with both devices, at phone 3x and pad 2x in the light and the dark theme.
TEST_P(ProfileOnServerTest, TheAccountScreenInEachThemeOnPhoneAndPad) {
    if (GetParam() != std::string("sqlite")) GTEST_SKIP() << "one store draws the same screen";
    auto theme = std::make_shared<testing::TestThemeSource>();
    ThemeSource::setShared(theme);
    // Registering the asset pictures affects the shared image folders, so the earlier ones are
    // kept and put back at the end for the tests that follow.
    const auto folders = cg::Image::namedImageFolders();
    UIKitViews::registerAssetPictures();
    struct Device {
        ui::Environment environment;
        // Pixels per point: the 30-point remove button is 90 pixels wide at 3 and 60 at 2.
        double scale;
        const char* name;
    };
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            // A copy made for this pass, so the colours set below do not reach the shared look.
            auto colours = testing::lookTheme(look);
            colours.colors["deleteButtonColor"] = cg::Color(0.85, 0.2, 0.2, 1);
            colours.colors["deleteButtonTextColor"] = cg::Color::white(1);
            colours.colors["budgetLightTextColor"] = cg::Color(0.55, 0.57, 0.6, 1);
            theme->setTheme("look", colours);
            // The theme is switched before the screen is made, because the device cells read their
            // colours when they wake and again at layout.
            theme->switchToTheme("look");
            scope_.setEnvironment(device.environment);
            // The screen is wired by hand here, without the coordinator: it gets the view model,
            // and the model gets the screen as its delegate.
            auto model = std::make_shared<OVCProfileViewModel>();
            model->setOvcAuth(session_);
            model->setDeviceManager(manager_);
            auto screen = std::dynamic_pointer_cast<AWSProfileViewController>(
                ControllerRegistry::instantiate("AWS/AWSProfileViewController"));
            ASSERT_TRUE(screen);
            screen->setViewModel(model);
            model->setUiDelegate(screen);
            auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
            const auto size = device.environment.screenSize;
            window_ = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
            testing::setShellRoot(*window_, navigation);
            window_->makeKeyAndVisible();
            // Pushed without animation, so that the render cannot catch a transition halfway.
            navigation->pushViewController(screen, false);
            // The device list loads after the screen opens; a render before both rows are there
            // would not match.
            ASSERT_TRUE(waitUntil([&] { return deviceRows(*screen) == 2; }));
            window_->layoutIfNeeded();
            ui::testing::runUntilIdle();
            auto image = ui::Renderer::imageOfView(*window_, device.scale);
            ASSERT_TRUE(image);
            // The look and the device make up the name, as in AccountDarkPad.png, so the two loops
            // compare four pictures.
            const std::string golden = std::string("app/features/account/profile/testing/goldens/Account") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            window_->setRootViewController(nullptr);
        }
    }
    cg::Image::setNamedImageFolders(folders);
    ThemeSource::setShared(nullptr);
}

// Five tests on two stores give ten runs. The popover and picture tests skip the second store, so
// eight do their work.
INSTANTIATE_TEST_SUITE_P(Stores, ProfileOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
