// The invitation screen over a scripted interface client whose replies come on threads of their
// own: the code grouped and as a QR image, one request a screen, the half-second wait, the
// refusals, and the share sheet's text, subject and anchor.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/AppInfo.h"
#include "app/features/account/sharing/OVCGenerateCodeViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/features/account/sharing/testing/SharingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/graphics/Image.h"
#include "platform/qr/testing/ZbarReading.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The success reply used by the tests; eight digits make the four pairs expected in the label.
constexpr const char* kCodeReply = R"({"Status": 0, "Error": null, "Response": {"Code": "12345678"}})";

// Puts a navigation controller with a plain opener screen into a window, so each test can push the
// invitation screen and see where a pop leads. The scripted client stands in for the cloud
// service.
class GenerateCodeTest : public testing::UIKitTest {
protected:
    // The environment goes to the base fixture, so a derived fixture can run the same helpers on
    // another device.
    explicit GenerateCodeTest(const ui::Environment& environment = ui::Environment::phone())
        : UIKitTest(Measurer::FixedWidth, environment) {}
    void SetUp() override {
        // The sandbox folder is set up first and torn down last, so both resets of the defaults
        // happen while it is in place.
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        // Has to come before instantiate(), which finds the screen by its registered name.
        registerSyncSharingScreens();
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        opener = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(opener);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        profile = UserAccount::create();
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // An alert or share sheet left open by a test is dismissed before the screen and its
        // window are released.
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        screen.reset();
        navigation.reset();
        window.reset();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    // Pushes a new screen for `profile` and waits until its request has been answered on the
    // client's thread (the screen handles the answer half a second later).
    void pushAndAwaitAnswer() {
        screen = OVCGenerateCodeViewController::instantiate();
        ASSERT_TRUE(screen);
        screen->profile = profile;
        // The client and the profile are set before the push, because the first appearance starts
        // the request with them.
        screen->setApiClient(client);
        // Counted before the push, so the wait below ends on this screen's answer and not on one
        // from an earlier screen of the same test.
        const int before = client->answered();
        navigation->pushViewController(screen, false);
        // The idle work is run inside the condition because the screen has to appear before it
        // sends anything, while the answer is counted on another thread.
        ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] {
            ui::testing::runUntilIdle();
            return client->answered() > before;
        }, 20));
    }
    // Lets the half second pass.
    void handleAnswer() { ui::testing::advance(OVCGenerateCodeViewController::kReplyDelaySeconds); }

    // Needs a screen that still has its view, since the outlet is locked without a check.
    std::string waitingText() const { return screen->waitingLabel.lock()->text(); }

    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<testing::ScriptedShareClient> client = std::make_shared<testing::ScriptedShareClient>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<OVCGenerateCodeViewController> screen;
};

// Follows a successful request from the parameters sent, through the wait, to what is shown. The
// wait is cut into 0.4 and 0.1 seconds, so the test fails both when the code shows too early and
// when it comes later than 0.5 seconds.
TEST_F(GenerateCodeTest, ShowsTheCodeGroupedWithAQRImageOfTheBareDigitsHalfASecondAfterTheReply) {
    client->answer(kCodeReply);
    pushAndAwaitAnswer();
    ASSERT_EQ(client->sent().size(), 1u);
    const auto sent = client->sent().at(0);
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/sync/share");
    EXPECT_EQ(sent.parameters.at("ProfileId").stringOr(""), profile->primaryKey());

    // The reply waits its half second: nothing shown yet, the waiting text up.
    ui::testing::advance(0.4);
    // The answer has already arrived here, so an empty code shows that it is the delay which holds
    // it back.
    EXPECT_TRUE(screen->code().empty());
    EXPECT_TRUE(screen->codeLabel.lock()->isHidden());
    EXPECT_FALSE(screen->waitingLabel.lock()->isHidden());
    EXPECT_EQ(waitingText(), localizedText("WaitMessage"));
    // Completes the 0.5 seconds: from here on the reply has been handled.
    ui::testing::advance(0.1);

    EXPECT_EQ(screen->code(), "12345678");
    EXPECT_EQ(screen->codeLabel.lock()->text(), "12 - 34 - 56 - 78");
    for (const auto& weak : std::initializer_list<std::weak_ptr<ui::View>>{
             screen->infoLabel, screen->codeInfoLabel, screen->codeLabel, screen->sendButton, screen->qrImageView}) {
        EXPECT_FALSE(weak.lock()->isHidden());
    }
    EXPECT_TRUE(screen->waitingLabel.lock()->isHidden());
    EXPECT_EQ(screen->qrPlaceholderView.lock()->backgroundColor(), cg::Color::white());
    // The image view hands out a const image; the cast is there for the reader called below.
    auto image = std::const_pointer_cast<cg::Image>(screen->qrImageView.lock()->image());
    ASSERT_TRUE(image);
    // Decodes the drawn picture itself, so it would notice grouped text such as "12 - 34 - 56 -
    // 78" being encoded instead of the bare digits.
    EXPECT_EQ(qr::testing::zbarimgReading(*image, ORVANE_ZBARIMG), "12345678");
}

// Covers both ways of appearing again: uncovered after another screen was on top, and after the
// share sheet closes. The request count is the evidence, one for the failed screen and two after
// the second screen.
TEST_F(GenerateCodeTest, AsksOnceAScreenEvenWhenItAppearsAgainOrFailed) {
    // A failed request is not repeated when the screen shows again.
    pushAndAwaitAnswer();
    handleAnswer();
    // Covering the screen and popping the cover makes viewDidAppear run a second time on the same
    // screen.
    navigation->pushViewController(ui::create<ui::ViewController>(), false);
    ui::testing::runUntilIdle();
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(client->sent().size(), 1u);
    EXPECT_TRUE(screen->isCodeReceived());

    // After the share sheet closes, the screen appears again without asking.
    client->answer(kCodeReply);
    // Removes the failed screen, so the next push starts from the opener with a new screen and its
    // own request flag.
    navigation->popViewControllerAnimated(false);
    pushAndAwaitAnswer();
    handleAnswer();
    screen->sendButtonClick();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(screen->activitySheet());
    screen->activitySheet()->close();
    ui::testing::runUntilIdle();
    // Two screens, two requests: closing the sheet has added none.
    EXPECT_EQ(client->sent().size(), 2u);
    EXPECT_EQ(screen->codeLabel.lock()->text(), "12 - 34 - 56 - 78");
}

// Runs each kind of failure on a new screen with the same client. All must leave the code, its
// label, the button and the image unset or hidden; they differ in whether an alert or the waiting
// label tells the user.
TEST_F(GenerateCodeTest, RefusalsShowTheLimitAlertOrTheErrorTextAndKeepTheCodeHidden) {
    struct Case {
        const char* name;
        // None scripts no reply for this case, which stands for the transport failure.
        std::optional<std::string> reply;
        // The limit named by the alert; none: no alert, the error's text in the waiting label.
        std::optional<std::string> limit;
    };
    // The second case leaves out "UsersLimit" and expects "0", the value handleReply uses for an
    // absent field.
    const Case cases[] = {
        {"the member limit with its number",
         R"({"Status": 1, "Error": {"ErrorType": "Sync/ShareLimitUsersPerProfile", "Message": "limit", "UsersLimit": 5}})",
         "5"},
        {"the member limit without a number",
         R"({"Status": 1, "Error": {"ErrorType": "Sync/ShareLimitUsersPerProfile", "Message": "limit"}})", "0"},
        {"another refusal", R"({"Status": 1, "Error": {"ErrorType": "Sync/ProfileNotFound", "Message": "no"}})",
         std::nullopt},
        {"a transport failure", std::nullopt, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.reply) client->answer(*each.reply);
        pushAndAwaitAnswer();
        handleAnswer();
        EXPECT_TRUE(screen->code().empty());
        EXPECT_TRUE(screen->codeLabel.lock()->isHidden());
        EXPECT_TRUE(screen->sendButton.lock()->isHidden());
        // The image is checked apart from the hidden state, as a hidden view could still hold one.
        EXPECT_FALSE(screen->qrImageView.lock()->image());
        auto alert = ui::testing::presentedAlert();
        if (each.limit) {
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->alertTitle(), localizedText("ShareLimitUsersPerProfileErrorTitle"));
            EXPECT_EQ(alert->message(),
                      formatLocalized(localizedText("ShareLimitUsersPerProfileErrorMessage"), {*each.limit}));
            // Tapping OK runs the alert's action, which pops the screen; the loop needs no pop of
            // its own in this branch.
            ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
            ui::testing::runUntilIdle();
            EXPECT_EQ(navigation->topViewController(), opener) << "OK pops the screen";
        } else {
            EXPECT_FALSE(alert);
            EXPECT_FALSE(waitingText().empty());
            // The exact wording is left open; what matters is that the error's text has replaced
            // the waiting message.
            EXPECT_NE(waitingText(), localizedText("WaitMessage"));
            EXPECT_FALSE(screen->waitingLabel.lock()->isHidden());
            EXPECT_EQ(navigation->topViewController(), screen);
            // Without an alert the screen stays on top, so it is popped here to give the next case
            // the opener as its starting point.
            navigation->popViewControllerAnimated(false);
            ui::testing::runUntilIdle();
        }
    }
}

// Closes the screen between the arrival of the answer and its handling, while the delayed block is
// still queued.
TEST_F(GenerateCodeTest, AScreenClosedBeforeTheReplyIgnoresIt) {
    client->answer(kCodeReply);
    pushAndAwaitAnswer();
    std::weak_ptr<OVCGenerateCodeViewController> weak = screen;
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    // The navigation controller let go of the screen with the pop, so this drops the fixture's own
    // reference, and the weak pointer shows whether the queued block holds another.
    screen.reset();
    EXPECT_TRUE(weak.expired()) << "the pending reply does not keep the screen";
    // Lets the queued block run after the screen is gone; it has to find the weak pointer empty
    // and do nothing.
    handleAnswer();
    EXPECT_FALSE(ui::testing::presentedAlert());
}

// Performs several activities on one sheet: the text must be the same for all of them, and the
// subject must come with mail alone.
TEST_F(GenerateCodeTest, TheShareSheetSendsTheInvitationTextAndAMailSubjectOnly) {
    // Stored under the key the screen reads its home page from, so the expected text can end with
    // a known address.
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value("https://orvane.example/"),
                                                     OVCGenerateCodeViewController::kHomePageURLKey);
    client->answer(kCodeReply);
    pushAndAwaitAnswer();
    handleAnswer();
    screen->sendButtonClick();
    ui::testing::runUntilIdle();
    auto sheet = screen->activitySheet();
    ASSERT_TRUE(sheet);
    // Checked before an activity is performed: the sheet has been given the empty placeholder and
    // not the invitation.
    EXPECT_EQ(sheet->placeholderItems(), std::vector<ui::ActivityItem>{ui::ActivityItem::text("")});
    const std::string text =
        formatLocalized(localizedText("FSSendCodeMessage"), {"12 - 34 - 56 - 78"}) + "\n\nhttps://orvane.example/";
    auto mail = sheet->performActivity(ui::kActivityTypeMail);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->items, std::vector<ui::ActivityItem>{ui::ActivityItem::text(text)});
    EXPECT_EQ(mail->subject, AppInfo::bundleAppName() + " - " + localizedText("FSAcceptInvitation"));
    // Two activities other than mail, to show that the text does not depend on the type and that
    // the subject is absent.
    for (const char* other : {ui::kActivityTypeMessage, ui::kActivityTypeCopyToPasteboard}) {
        auto delivery = sheet->performActivity(other);
        ASSERT_TRUE(delivery) << other;
        EXPECT_EQ(delivery->items, std::vector<ui::ActivityItem>{ui::ActivityItem::text(text)}) << other;
        EXPECT_FALSE(delivery->subject) << other;
    }
    EXPECT_NE(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover) << "a phone shows it whole";
}

// The same fixture with the tablet environment, which makes sendButtonClick take its popover
// branch.
class GenerateCodeOnPadTest : public GenerateCodeTest {
protected:
    GenerateCodeOnPadTest() : GenerateCodeTest(ui::Environment::pad()) {}
};

TEST_F(GenerateCodeOnPadTest, TheShareSheetPointsDownAtTheSendButton) {
    client->answer(kCodeReply);
    pushAndAwaitAnswer();
    handleAnswer();
    // Handling the reply asks for a new layout pass. Running it now settles the button's frame
    // before the click copies it as the anchor, so the comparison below uses the same rectangle.
    window->layoutIfNeeded();
    screen->sendButtonClick();
    ui::testing::runUntilIdle();
    auto sheet = screen->activitySheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    auto popover = sheet->popoverPresentationController();
    ASSERT_TRUE(popover);
    auto button = screen->sendButton.lock();
    // View and rectangle are checked together, because the rectangle is meaningful only in the
    // coordinates of the button's superview.
    EXPECT_EQ(popover->sourceView(), button->superview());
    EXPECT_EQ(popover->sourceRect(), button->frame());
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Down);
}

}  // namespace
}  // namespace orv
