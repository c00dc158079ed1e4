// The invitation screen with its code, rendered on a phone at 3x and a tablet at 2x in the light
// and the dark look theme, against testing/goldens/ (ORVANE_UPDATE_GOLDENS=1 writes them again).

#include <gtest/gtest.h>

#include "app/core/model/UserAccount.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/sharing/AcceptInvitationServices.h"
#include "app/features/account/sharing/EnterInviteCodeViewController.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/sharing/OVCGenerateCodeViewController.h"
#include "app/features/account/sharing/OVCSharedProfileDataModel.h"
#include "app/features/account/sharing/OVCSharedProfileViewController.h"
#include "app/features/account/sharing/ScanQRCodeViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/features/account/sharing/testing/SharingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// One device and theme combination. The name becomes part of each golden's file name and, with
// dashes replaced, of the test's name.
struct SharingLook {
    const char* name;
    bool pad;
    testing::LookTheme theme;
};

// GoogleTest finds this overload by its name and prints the look's name in messages instead of the
// raw bytes of the struct.
void PrintTo(const SharingLook& look, std::ostream* out) { *out << look.name; }

class SharingScreensLookTest : public testing::UIKitTest, public ::testing::WithParamInterface<SharingLook> {
protected:
    // The parameter is already available during construction, which lets the base fixture receive
    // the right device before SetUp reads its screen size.
    SharingScreensLookTest()
        : testing::UIKitTest(Measurer::Drawing, GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {}
    void SetUp() override {
        sandbox_.setUpFolder();
        auto look = testing::lookTheme(GetParam().theme);
        // The Done button's colours, as the shipped themes have them.
        look.colors["neutralValueColor"] = cg::Color(106 / 255.0, 113 / 255.0, 126 / 255.0);
        look.colors["neutralSumTextColor"] = cg::Color::white();
        // The leave row's, too.
        look.colors["deleteButtonColor"] = cg::Color(218 / 255.0, 58 / 255.0, 50 / 255.0);
        look.colors["deleteButtonTextColor"] = cg::Color::white();
        // The theme has to be active before a screen is pushed, because the entry screen reads its
        // colours once, in viewDidLoad.
        theme().setTheme("look", look);
        theme().switchToTheme("look");
        // Needed before the tests call instantiate, which looks screens up by their registered
        // keys.
        registerSyncSharingScreens();
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        // An empty controller forms the bottom of the stack, so the screen under test is a pushed
        // one and popping it leaves something to return to.
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        testing::setShellRoot(*window, navigation);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // The permission script and both service sets are shared beyond the fixture, so they are
        // put back here to keep one test's answers out of the next. The views are released before
        // the sandbox folder is removed.
        ui::PermissionScript::reset();
        AcceptInvitationServices::setShared(AcceptInvitationServices::standard());
        SharedProfileServices::setShared(SharedProfileServices::standard());
        navigation.reset();
        window.reset();
        sandbox_.tearDownFolder();
    }
    ::testing::AssertionResult matches(const std::string& name) {
        // Pending work and layout are finished first, so the picture shows a settled state. The
        // name "InviteCode" in the look "phone-light" is compared with
        // "InviteCode-phone-light.png", drawn at 3x.
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3, true);
        if (!image) return ::testing::AssertionFailure() << "nothing drawn";
        return cg::testing::matchesGolden(*image, cg::testing::sourcePath("app/features/account/sharing/testing/goldens") /
                                                      (name + "-" + GetParam().name + ".png"));
    }

    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_P(SharingScreensLookTest, TheInvitationCode) {
    // The scripted client replies with a fixed code, so the picture does not depend on a server
    // and is the same on each run.
    auto client = std::make_shared<testing::ScriptedShareClient>();
    client->answer(R"({"Status": 0, "Error": null, "Response": {"Code": "48213907"}})");
    auto screen = OVCGenerateCodeViewController::instantiate();
    screen->profile = UserAccount::create();
    screen->setApiClient(client);
    navigation->pushViewController(screen, false);
    // Turns the run loop until the reply has been delivered; the 20 limits the wait, and running
    // out of it ends the test here.
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] {
        ui::testing::runUntilIdle();
        return client->answered() == 1;
    }, 20));
    // The reply has already arrived at this point, yet the screen still shows its waiting state
    // until the reply delay has passed. Advancing by that delay brings up the code for the second
    // picture.
    EXPECT_TRUE(matches("InviteWaiting"));
    ui::testing::advance(OVCGenerateCodeViewController::kReplyDelaySeconds);
    ASSERT_EQ(screen->code(), "48213907");
    EXPECT_TRUE(matches("InviteCode"));
}

// The invitee's two screens: the entry screen with a whole code typed, and the scanning screen
// with the camera allowed (no frame yet).
TEST_P(SharingScreensLookTest, TheCodeEntryAndTheScanningScreens) {
    auto services = AcceptInvitationServices::standard();
    // Set before the screen loads, because viewDidLoad asks for the service type to choose the
    // keyboard; 2 selects the number pad.
    services.serviceType = [] { return int64_t{2}; };
    AcceptInvitationServices::setShared(services);
    auto entry = EnterInviteCodeViewController::instantiate();
    entry->setViewModel(std::make_shared<EnterInviteCodeViewModel>(OVCodeFormatter::inviteCodeFormatter()));
    navigation->pushViewController(entry, false);
    ui::testing::runUntilIdle();
    auto field = entry->codeTextField.lock();
    // Calls the delegate method directly, as if the whole code were pasted into the empty field.
    // False means the formatter has written the grouped text itself, which the next line checks.
    ASSERT_FALSE(entry->textFieldShouldChangeCharactersInRange(*field, fnd::Range{0, 0}, "48213907"));
    ASSERT_EQ(field->text(), "48 - 21 - 39 - 07");
    // Takes the focus away before the picture, so that the image shows the field at rest instead
    // of being edited.
    field->resignFirstResponder();
    EXPECT_FALSE(entry->doneButton.lock()->isHidden());
    EXPECT_TRUE(matches("EnterCode"));

    // Has to be in place before the scanning screen is pushed, since the screen is expected to be
    // reading as soon as it has settled.
    ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, ui::CaptureAuthorizationStatus::Authorized);
    navigation->popViewControllerAnimated(false);
    auto scan = ScanQRCodeViewController::instantiate();
    scan->setViewModel(std::make_shared<ScanQRCodeViewModel>(OVCodeFormatter::inviteCodeFormatter()));
    navigation->pushViewController(scan, false);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(scan->isReading());
    EXPECT_TRUE(matches("ScanCode"));
    // Reading is ended explicitly, so it does not run on into the teardown.
    scan->stopReading();
}

// The members screen as the owner sees it (the share row, the owner marked) and as a member
// sees it (the leave row).
TEST_P(SharingScreensLookTest, TheMembersScreenOfTheOwnerAndOfAMember) {
    for (const bool owner : {true, false}) {
        // Starts from an empty set instead of the standard one, so just the callbacks assigned
        // below are present in this pass.
        SharedProfileServices services;
        services.serviceType = [] { return int64_t{2}; };
        services.isProfileOwner = [owner](const std::shared_ptr<UserAccount>&) { return owner; };
        std::vector<std::shared_ptr<OVCUser>> users;
        for (const char* name : {"Alice Martin", "Bob Chen", "Carol Diaz"}) {
            auto user = std::make_shared<OVCUser>();
            user->setUserId(std::string("u-") + name);
            user->setName(std::string(name));
            // Takes the part of the name before the space, which gives each user a different
            // address.
            user->setEmail(std::string(name).substr(0, std::string(name).find(' ')) + "@example.org");
            users.push_back(user);
        }
        // The list is captured by value because the callbacks are stored in the shared services
        // and outlive this variable.
        services.sharedUsers = [users](const std::string&) { return users; };
        // The first user is the owner in both passes; what changes is whether the viewer counts as
        // the owner.
        services.ownerOf = [users](const std::string&) { return users.front(); };
        SharedProfileServices::setShared(services);
        auto profile = UserAccount::create();
        profile->setName("Household");
        navigation->pushViewController(OVCSharedProfileViewController::makeForProfile(profile), false);
        ui::testing::runUntilIdle();
        EXPECT_TRUE(matches(owner ? "MembersOwner" : "MembersMember"));
        // Popping leaves the stack as it was, so the second pass does not draw its screen on top
        // of the first.
        navigation->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// Runs the three tests in each of the four looks, which makes 12 tests; their six pictures per
// look need 24 golden files.
INSTANTIATE_TEST_SUITE_P(Looks, SharingScreensLookTest,
                         ::testing::Values(SharingLook{"phone-light", false, testing::LookTheme::Light},
                                           SharingLook{"phone-dark", false, testing::LookTheme::Dark},
                                           SharingLook{"pad-light", true, testing::LookTheme::Light},
                                           SharingLook{"pad-dark", true, testing::LookTheme::Dark}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest accepts only letters, digits and underscores in
                                 // these names, so "phone-light" becomes "phone_light". The golden
                                 // files keep the dash because they use the look's own name.
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace orv
