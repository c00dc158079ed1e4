// The account editing flow against orvane-cloud on both stores, through its coordinator and
// screen: the rows of an e-mail and of an Apple user, the e-mail field and its warning button,
// the avatar's reduction, Save (the name read back from the user pool; a changed unverified
// address opening the verification), the two-factor row, and the deletion with and without
// the question about the cloud service; the screens rendered at phone 3x and pad 2x.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/password/OVCChangePasswordViewController.h"
#include "app/features/account/profile/OVCEditProfileCoordinator.h"
#include "app/features/account/profile/OVCEditProfileViewController.h"
#include "app/features/account/profile/OVCProfileScreens.h"
#include "app/features/account/signin/kit/UserImageTableViewCell.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/features/account/twofactor/OVATwoFactorScreens.h"
#include "app/features/account/twofactor/OVCMFASetupViewController.h"
#include "app/features/account/verification/OVAVerificationScreens.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using json = nlohmann::json;

// The sync-service switch with a service chosen by the test; it records the changes asked for.
class RecordingSwitch : public CloudSyncServiceSwitching {
public:
    explicit RecordingSwitch(int64_t type) : type_(type) {}
    int64_t serviceType() const override { return type_; }
    // Completes before it returns, on the caller's thread. The model still queues its next step on
    // the main queue, so a test has to run that queue before it sees the deletion go on.
    void setServiceType(int64_t type, std::function<void()> completion) override {
        type_ = type;
        changes.push_back(type);
        if (completion) completion();
    }
    // Holds requested types in call order. The starting type is not entered, so an empty list
    // shows that no change was asked for.
    std::vector<int64_t> changes;

private:
    int64_t type_;
};

cg::ImagePtr pictureOfPixels(int width, int height) {
    auto context = cg::Context::createBitmap(fnd::Size(width, height), 1, true);
    context->setFillColor(cg::Color(0.9, 0.4, 0.1, 1));
    // The fill covers the whole bitmap, so the picture has no unpainted part.
    context->fillRect(fnd::Rect(0, 0, width, height));
    return context->makeImage();
}

TEST(EditProfileAvatarTest, APickedPictureLargerThanTheAvatarIsReduced) {
    struct Case {
        int width, height;
        bool reduced;
    };
    // 300x200 and 200x300 pass the limit on one side each, which shows that the longer side
    // decides whichever it is. 256x256 lies exactly on the limit and is kept, because the
    // comparison is strict.
    for (const Case c : {Case{300, 200, true}, Case{200, 300, true}, Case{256, 256, false}, Case{100, 80, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // A blank user has no avatar, so the last check of the round can tell whether the picture
        // reached the record too early.
        auto user = std::make_shared<OVCUser>();
        auto model = OVCEditProfileViewModel::initWithOVCUser(user);
        auto picked = pictureOfPixels(c.width, c.height);
        auto taken = model->takePickedImage(picked);
        EXPECT_EQ(model->userImage(), taken);
        EXPECT_TRUE(model->hasAvatar());
        if (c.reduced) {
            EXPECT_EQ(taken->size(), fnd::Size(256, 256));
        } else {
            // Compares the image pointers, so a redrawn picture of the same size would not pass.
            EXPECT_EQ(taken, picked) << "used unchanged";
        }
        EXPECT_FALSE(user->avatar()) << "nothing reaches the record before Save";
    }
}

class EditProfileOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base set-up only leaves that function. Without this
        // check the lines below would go on with a server that may not be there.
        if (HasFatalFailure() || IsSkipped()) return;
        // Sets the test environment's clock to the server's time, so both sides start from the
        // same moment.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        // Registers the cell layouts, the pickers and the screens the flow can reach; verification
        // and two-factor are among them because Save and the two-factor row lead there.
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerVerificationScreens();
        registerTwoFactorScreens();
        registerProfileScreens();
    }
    void TearDown() override {
        // The window is null in a test that never called open. The controllers are detached before
        // the window goes, and the base is torn down last because the coordinator was given the
        // base's session and API client.
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        coordinator_.reset();
        testing::SignInServerTest::TearDown();
    }
    // Signs `email` in and opens the editing screen over a first one, on a phone.
    std::shared_ptr<OVCEditProfileViewController> open(const std::string& email, std::shared_ptr<CloudSyncServiceSwitching> sync = {}) {
        createUser(email, "Abcdef12");
        const auto result = signIn(email, "Abcdef12");
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(result && result->type() == OVASignInResult::kSignedIn);
        // Lies beneath the editing screen, so tests recognise the closing of the editor by root_
        // being on top again.
        root_ = ui::create<ui::ViewController>();
        navigation_ = ui::create<ui::NavigationController>(root_);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        coordinator_ = std::make_shared<OVCEditProfileCoordinator>(navigation_);
        coordinator_->setOvcAuth(session_);
        coordinator_->setApiClient(cloud_->apiClient());
        // Without a switch from the test a recording one with kServiceNone is used, so the shared
        // sync manager stays out of the flow and the deletion would not ask about the cloud
        // service.
        coordinator_->setCloudSyncManager(sync ? sync : std::make_shared<RecordingSwitch>(CloudSyncServiceSwitching::kServiceNone));
        coordinator_->start();
        // The screen has to be on top before the layout below, since row heights and taps need a
        // table that is laid out.
        EXPECT_TRUE(waitUntil([&] { return navigation_->topViewController() == coordinator_->editProfileViewController(); }));
        window_->layoutIfNeeded();
        return coordinator_->editProfileViewController();
    }
    static bool waitUntil(const std::function<bool()>& done) {
        // Each round runs the main queue with a limit of 0.1 and then advances the UI by 0.05, so
        // queued answers and animations both make progress. The 600 rounds bound the wait: the UI
        // moves on by at most 600 x 0.05 = 30.
        for (int step = 0; step < 600; ++step) {
            if (fnd::testing::runMainUntil(done, 0.1)) return true;
            ui::testing::advance(0.05);
        }
        // One last look, since the final advance may have met the condition.
        return done();
    }
    static bool tapAlert(const std::string& title) {
        // The tap is tried again until a button with this title is found, because the alert may
        // still be on its way.
        return waitUntil([&] { return ui::testing::tapAlertButton(title); });
    }
    // The devices the server keeps for the signed-in user.
    size_t serverDevicesOf(const std::string& userId) {
        const auto reply = server_->control("GET", "/sync/users/" + userId + "/devices");
        // A reply other than 200 counts as no devices, so 0 stands for a user the server no longer
        // knows as well as for an empty list. The deletion test therefore checks for more than 0
        // beforehand.
        if (reply.status != 200) return 0;
        return json::parse(reply.body)["Devices"].size();
    }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVCEditProfileCoordinator> coordinator_;
};

TEST_P(EditProfileOnServerTest, TheEmailFieldAndItsWarningFollowTheVerification) {
    auto screen = open("rows@example.com");
    ASSERT_TRUE(screen);
    // The record the screen edits (the session may have moved on to a fresher one meanwhile).
    const auto& user = screen->viewModel()->ovcUser();
    ASSERT_TRUE(user);
    // Fatal on a mismatch, because the checks below address the rows by position, up to index 5.
    ASSERT_EQ(screen->rows().size(), 6u) << "avatar, name, e-mail, password, two-factor, delete";
    auto table = screen->tableView.lock();
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 0)).size.height, 100);
    EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(5, 0)).size.height, 50);
    // Nothing has switched two-factor on for the new account, so mfaStateTitle gives the disabled
    // text.
    EXPECT_EQ(screen->mfaCell()->detailLabel()->text(), localizedText("DisabledTitle"));
    EXPECT_EQ(screen->imageCell()->label.lock()->text(), localizedText("EditButtonTitle"));
    EXPECT_FALSE(screen->imageCell()->label.lock()->isHidden());

    // Unverified: editable, the button while the field holds the stored address.
    user->setEmailVerified(false);
    // Setting the flag on the record does not notify the screen, so the test makes the call the
    // model makes after a verification.
    screen->editProfileViewModelUpdateVerificationStatus();
    auto email = screen->emailCell();
    EXPECT_TRUE(email->editable());
    EXPECT_TRUE(email->isAppearCustomButton());
    ui::testing::tap("editProfile.email");
    // The capital X arrives as a small one, and the model then holds one letter more than the
    // stored address, which hides the button. Deleting that letter makes the two equal again and
    // brings the button back.
    ASSERT_TRUE(ui::testing::type("X"));
    EXPECT_EQ(screen->viewModel()->userEmail(), "rows@example.comx") << "lower-cased input";
    EXPECT_FALSE(email->isAppearCustomButton());
    ASSERT_TRUE(ui::testing::deleteBackward());
    EXPECT_TRUE(email->isAppearCustomButton());

    // Verified: neither editable nor warned about.
    user->setEmailVerified(true);
    screen->editProfileViewModelUpdateVerificationStatus();
    // The text still equals the stored address here, so the button disappears because of the
    // verified flag alone.
    EXPECT_FALSE(email->editable());
    EXPECT_FALSE(email->isAppearCustomButton());
}

TEST_P(EditProfileOnServerTest, AnAppleOrGoogleUserSeesFourRows) {
    createUser("apple@example.com", "Abcdef12");
    ASSERT_EQ(signIn("apple@example.com", "Abcdef12")->type(), OVASignInResult::kSignedIn);
    for (const char* type : {OVCUser::kAuthenticationTypeApple, OVCUser::kAuthenticationTypeGoogle}) {
        SCOPED_TRACE(type);
        // The account signed in by e-mail and only the type on its record is changed, so the test
        // needs neither an Apple nor a Google sign-in.
        session_->user()->setAuthenticationType(std::string(type));
        auto model = OVCEditProfileViewModel::initWithOVCUser(session_->user());
        model->setOvcAuth(session_);
        // The registry creates the screen without a coordinator or a window; loading the view has
        // to be enough to build the rows.
        auto screen = std::dynamic_pointer_cast<OVCEditProfileViewController>(
            ControllerRegistry::instantiate("AWS/OVCEditProfileViewController"));
        // The model must be in place before the view loads, because the choice of rows depends on
        // its user.
        screen->setViewModel(model);
        screen->loadViewIfNeeded();
        // Fatal on a mismatch, since the next check reads index 3, the last of the four rows.
        ASSERT_EQ(screen->rows().size(), 4u);
        EXPECT_EQ(screen->rows()[3]->reuseIdentifier(), "5") << "the delete button last";
    }
}

TEST_P(EditProfileOnServerTest, SavingTheNameReachesTheUserPool) {
    auto screen = open("save@example.com");
    ASSERT_TRUE(screen);
    ui::testing::tap("editProfile.name");
    // Clears what the field holds, so that the saved name is exactly the typed one.
    ASSERT_TRUE(ui::testing::deleteBackward(20));
    ASSERT_TRUE(ui::testing::type("Robin"));
    ui::testing::tap(screen->saveItem());
    // Closed, or (for an address the pool has not verified) the verification over it.
    ASSERT_TRUE(waitUntil([&] {
        return navigation_->topViewController() == root_ || navigation_->presentedViewController() != nullptr;
    }));
    // The streamed message is evaluated only when the assertion fails, that is when an alert
    // exists, so the pointer is not null there.
    ASSERT_FALSE(ui::testing::presentedAlert()) << ui::testing::presentedAlert()->message().value_or("");
    // updateUser sends an unverified address to the verification instead of closing the editor, so
    // the root is expected on top only for a verified one.
    if (screen->viewModel()->isEmailVerified()) {
        EXPECT_EQ(navigation_->topViewController(), root_);
    }
    EXPECT_EQ(session_->user()->name(), std::optional<std::string>("Robin"));

    // Read back from the user pool (GetUser) into a fresh record.
    auto fresh = std::make_shared<OVCUser>(*session_->user());
    // A deliberately wrong name on a copy: when "Robin" appears later it was written by the
    // read-back and not left over from the session's record.
    fresh->setName(std::string("stale"));
    // Atomic because the completion may run on a thread other than the one that polls the flag.
    std::atomic<bool> done{false};
    session_->updateUserFromCognito(fresh, [&](bool, const std::optional<fnd::Error>&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(fresh->name(), std::optional<std::string>("Robin"));
}

TEST_P(EditProfileOnServerTest, SavingAChangedUnverifiedAddressOpensTheVerification) {
    auto screen = open("first@example.com");
    ASSERT_TRUE(screen);
    // Forces the unverified state on the record; the field can be edited only then, and the new
    // address could not be typed otherwise.
    screen->viewModel()->ovcUser()->setEmailVerified(false);
    screen->editProfileViewModelUpdateVerificationStatus();
    ui::testing::tap("editProfile.email");
    // The stored address has 17 characters, so 40 deletions are more than enough to empty the
    // field.
    ASSERT_TRUE(ui::testing::deleteBackward(40));
    ASSERT_TRUE(ui::testing::type("second@example.com"));
    ui::testing::tap(screen->saveItem());
    // An alert ends the wait too, so a failed save is reported by the next check at once and not
    // after the full wait.
    ASSERT_TRUE(waitUntil([&] { return navigation_->presentedViewController() != nullptr || ui::testing::presentedAlert(); }));
    EXPECT_FALSE(ui::testing::presentedAlert());
    EXPECT_EQ(navigation_->topViewController(), screen) << "the editing screen stays under the verification";
    // Fatal on null, since the next line calls through this pointer.
    ASSERT_TRUE(coordinator_->verifyCodeCoordinator());
    EXPECT_TRUE(coordinator_->verifyCodeCoordinator()->needsVerifyEmail());
}

TEST_P(EditProfileOnServerTest, TheTwoFactorRowStartsTheSetUp) {
    auto screen = open("mfa@example.com");
    ASSERT_TRUE(screen);
    ui::testing::tap("editProfile.mfa");
    // Accepts the set-up screen pushed on this stack or on top of a presented navigation
    // controller, so the destination is fixed but not the manner of showing it.
    ASSERT_TRUE(waitUntil([&] {
        auto top = navigation_->topViewController();
        auto presented = navigation_->presentedViewController();
        return std::dynamic_pointer_cast<OVCMFASetupViewController>(top) ||
               (presented && std::dynamic_pointer_cast<ui::NavigationController>(presented) &&
                std::dynamic_pointer_cast<OVCMFASetupViewController>(
                    std::dynamic_pointer_cast<ui::NavigationController>(presented)->topViewController()));
    }));
}

TEST_P(EditProfileOnServerTest, TheChangePasswordRowPushesItsScreen) {
    auto screen = open("pw@example.com");
    ASSERT_TRUE(screen);
    ui::testing::tap("editProfile.changePassword");
    ASSERT_TRUE(waitUntil([&] { return std::dynamic_pointer_cast<OVCChangePasswordViewController>(navigation_->topViewController()) != nullptr; }));
    ui::testing::tap("changePassword.back");
    // Comparing with the first pointer shows that going back returns to the same controller and
    // not to a new one.
    EXPECT_TRUE(waitUntil([&] { return navigation_->topViewController() == screen; }));
}

// Under the cloud service the deletion asks to switch it off first; declining cancels it all.
// Accepted, the user's data go from the server, the session signs out here and the stack
// returns to its root. Under another service the question is skipped.
TEST_P(EditProfileOnServerTest, DeletingTheAccountRemovesItsDataAndSignsOut) {
    struct Case {
        const char* name;
        int64_t service;
    };
    int index = 0;
    for (const Case c : {Case{"cloud", CloudSyncServiceSwitching::kServiceCloud}, Case{"iCloud", CloudSyncServiceSwitching::kServiceICloud}}) {
        SCOPED_TRACE(c.name);
        auto sync = std::make_shared<RecordingSwitch>(c.service);
        auto screen = open("delete" + std::to_string(index++) + "@example.com", sync);
        ASSERT_TRUE(screen);
        const std::string userId = session_->user()->userId().value_or("");
        // There must be something to delete, otherwise the count of 0 at the end would prove
        // nothing.
        ASSERT_GT(serverDevicesOf(userId), 0u);

        // The cloud round goes through the flow twice, first declined at the second alert and
        // then, below, accepted to the end.
        if (c.service == CloudSyncServiceSwitching::kServiceCloud) {
            ui::testing::tap("editProfile.delete");
            ASSERT_TRUE(tapAlert(localizedText("DeleteShortButtonTitle")));
            ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() != nullptr; }));
            EXPECT_EQ(ui::testing::presentedAlert()->alertTitle(), std::optional<std::string>(localizedText("GDPRDisableSyncTitle")));
            ASSERT_TRUE(tapAlert(localizedText("CancelButtonTitle")));
            // The condition is never true, so the main queue runs for the whole limit and a
            // deletion started by mistake has time to show before the checks.
            fnd::testing::runMainUntil([] { return false; }, 0.3);
            EXPECT_TRUE(sync->changes.empty());
            EXPECT_TRUE(session_->isLoggedIn()) << "declining cancels the deletion";
            EXPECT_GT(serverDevicesOf(userId), 0u);
        }
        ui::testing::tap("editProfile.delete");
        ASSERT_TRUE(tapAlert(localizedText("DeleteShortButtonTitle")));
        if (c.service == CloudSyncServiceSwitching::kServiceCloud) {
            ASSERT_TRUE(tapAlert(localizedText("GDPRDisableSyncButton")));
        }
        // The flow ends with the root on top or with an alert; waiting for both lets the next line
        // report the alert's message.
        ASSERT_TRUE(waitUntil([&] { return navigation_->topViewController() == root_ || ui::testing::presentedAlert(); }));
        ASSERT_FALSE(ui::testing::presentedAlert()) << ui::testing::presentedAlert()->message().value_or("");
        // Exactly one change, to 0, in the cloud round: the declined attempt has left no entry and
        // the accepted one asked once. In the other round the switch is not touched.
        EXPECT_EQ(sync->changes, c.service == CloudSyncServiceSwitching::kServiceCloud ? std::vector<int64_t>{0}
                                                                                       : std::vector<int64_t>{});
        EXPECT_FALSE(session_->isLoggedIn());
        EXPECT_EQ(serverDevicesOf(userId), 0u) << "the user's data are gone from the server";
        // Detaches this round's controllers before the next open replaces the window, the
        // navigation stack and the coordinator.
        window_->setRootViewController(nullptr);
    }
}

// Each TEST_P above runs once per store name. The avatar test is a plain TEST outside this
// fixture, so it runs once and needs no server.
INSTANTIATE_TEST_SUITE_P(Stores, EditProfileOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
