// Accepting an invitation: which codes count, the model's path through the switch dialog, the
// sign-in and the address's verification, and the coordinator with both screens over a scripted
// interface client (replies on threads of their own) and a scripted camera.

#include <gtest/gtest.h>

#include <atomic>
#include <regex>

#include "app/core/foundation/images/CIImageQRCode.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/text/OVCodeFormatter.h"
#include "app/features/account/sharing/AcceptInvitationCoordinator.h"
#include "app/features/account/sharing/AcceptInvitationHelper.h"
#include "app/features/account/sharing/AcceptInvitationServices.h"
#include "app/features/account/sharing/EnterInviteCodeViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/features/account/sharing/ScanQRCodeViewController.h"
#include "app/features/account/sharing/testing/SharingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Permissions.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Upper-case hexadecimal in groups of 8, 4, 4, 4 and 12. The test uses regex_match, so the whole
// id must have this form, with nothing before or after it.
const std::regex kProfileKeyForm("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");

// The accepted rows mix plain digits, one sign and leading white space, each making eight
// characters. The refused ones break one rule at a time: "1234567 " has white space after the
// digits, "+-123456" a second sign, "+       " a sign with no digit, and the full-width row has
// eight characters that are not ASCII digits.
TEST(AcceptInvitationHelperTest, ACodeOfTheCloudServiceIsEightCharactersAnIntegerReadingTakesToItsEnd) {
    const std::pair<const char*, int64_t> cases[] = {
        {"12345678", 2}, {"00000000", 2}, {"+1234567", 2}, {"-1234567", 2}, {"   12345", 2}, {"\t1234567", 2},
        {"1234567", 0},  {"123456789", 0}, {"", 0},       {"1234567a", 0}, {"12 34567", 0}, {"12-34-56", 0},
        {"        ", 0}, {"+-123456", 0},  {"1234567 ", 0}, {"+       ", 0}, {"１２３４５６７８", 0},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(AcceptInvitationHelper::detectSyncTypeByInviteCode(text), expected) << "'" << text << "'";
    }
}

// The account session, the switch and the engine as the flow sees them, recording every call.
struct RecordedSharingServices {
    bool loggedIn = true;
    bool verified = true;
    int64_t service = 2;
    // Decides both whether a switch changes service and what its completion is told, so the two
    // cannot disagree.
    bool switchSucceeds = true;
    std::vector<int64_t> switches;
    std::vector<std::string> accepted;
    // Atomic because the flow asks for a synchronisation off the main queue while the test reads
    // the count on it.
    std::atomic<int> synchronizations{0};
    std::shared_ptr<testing::ScriptedShareClient> client = std::make_shared<testing::ScriptedShareClient>();

    // The functions hold this object by plain pointer, so it must outlive the time its set is
    // installed; the fixture's TearDown puts the standard set back first.
    AcceptInvitationServices services() {
        AcceptInvitationServices made;
        made.isLoggedIn = [this] { return loggedIn; };
        made.isEmailVerified = [this] { return verified; };
        made.serviceType = [this] { return service; };
        made.setServiceType = [this](int64_t type, std::function<void(bool)> completion) {
            // Recorded before the outcome is known, so a switch that fails still appears in the
            // list.
            switches.push_back(type);
            if (switchSucceeds) service = type;
            // Answers on a later turn of the main queue, like the standard set; a test must let
            // the queue turn before it looks at the result.
            fnd::DispatchQueue::main().async([this, completion] { completion(switchSucceeds); });
        };
        made.apiClient = [this] { return client; };
        made.addAcceptedInvitationProfileID = [this](const std::string& id) { accepted.push_back(id); };
        made.setNeedsSynchronize = [this] { ++synchronizations; };
        return made;
    }
};

// Status 0 without an error is what handleInviteCode takes as success.
constexpr const char* kAccepted = R"({"Status": 0, "Error": null, "Response": {}})";
// An error type other than the member limit, so handleInviteCode passes the reply's own error on
// without rewriting it.
constexpr const char* kUnknownCode =
    R"({"Status": 1, "Error": {"ErrorType": "Sync/ShareCodeNotFound", "Message": "The invitation code is not valid"}})";

// Gives each test a window with a navigation controller over a plain opener screen, and is itself
// the coordinator's delegate. A test scripts the client's replies, calls startFlow, then drives
// the screen on top and waits with settle. Ending on the opener means the flow has returned to its
// start.
class AcceptInvitationTest : public testing::UIKitTest,
                             public AcceptInvitationCoordinatorDelegate {
protected:
    void SetUp() override {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        // Installed before any screen or model exists, so nothing in the flow can reach the real
        // account or engine.
        AcceptInvitationServices::setShared(recorded.services());
        registerSyncSharingScreens();
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        opener = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(opener);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // A leftover alert goes first, and one settle then lets queued work finish while the
        // coordinator and the window still exist.
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false, nullptr);
        settle([] { return true; });
        coordinator.reset();
        navigation.reset();
        window.reset();
        // Must happen before the fixture dies, since the recorded functions point into its
        // recorded member.
        AcceptInvitationServices::setShared(AcceptInvitationServices::standard());
        ui::PermissionScript::reset();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    void acceptInvitationCoordinatorInvitationWasHandledSuccess() override { ++successes; }

    // Turns the main queue (and the manual clock) until `condition` holds; the replies and the
    // camera's frames come from other threads.
    static bool settle(const std::function<bool()>& condition) {
        // The clock moves by 0.05 ahead of each look at the condition, so even a condition that is
        // true from the start gives timers and queued work one step. The tests use that form as a
        // plain "let it run". The result tells whether the condition was met.
        return fnd::RunLoop::main().runUntil([&] {
            ui::testing::advance(0.05);
            return condition();
        }, 20);
    }
    void startFlow(ui::CaptureAuthorizationStatus camera) {
        // Set before start(), because the camera's status decides which screen the flow opens
        // with.
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, camera);
        // A second call in one test replaces the coordinator, so the loop over services below gets
        // a fresh flow each time.
        coordinator = std::make_shared<AcceptInvitationCoordinator>(navigation);
        coordinator->setDelegate(delegateHandle);
        coordinator->start();
        settle([] { return true; });
    }
    template <typename Screen>
    std::shared_ptr<Screen> top() const {
        // Null when another kind of screen is on top, so one call serves both as the check and as
        // the access.
        return std::dynamic_pointer_cast<Screen>(navigation->topViewController());
    }
    // Types `text` at the end of the entry field, one edit.
    static void type(EnterInviteCodeViewController& screen, const std::string& text) {
        auto field = screen.codeTextField.lock();
        const uint64_t end = fnd::UnicodeString::length(field->text());
        // Plays the part of the platform's text field: the screen is asked first, and the raw text
        // is added only if it agrees. When it answers false, whatever the screen itself put in the
        // field stays.
        if (screen.textFieldShouldChangeCharactersInRange(*field, fnd::Range{end, 0}, text)) {
            field->setText(field->text() + text);
        }
    }
    std::string alertMessage() const {
        auto alert = ui::testing::presentedAlert();
        // Empty both without an alert and for an alert without a message, so a test that expects
        // no alert asks presentedAlert() instead.
        return alert && alert->message() ? *alert->message() : "";
    }

    fnd::testing::SandboxFolder sandbox_;
    RecordedSharingServices recorded;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<AcceptInvitationCoordinator> coordinator;
    int successes = 0;
    // The fixture as the coordinator's delegate, held as long as the fixture.
    std::shared_ptr<AcceptInvitationCoordinatorDelegate> delegateHandle{
        std::shared_ptr<AcceptInvitationCoordinatorDelegate>(this, [](AcceptInvitationCoordinatorDelegate*) {})};
};

// Covers the grouping while typing, the refusal of letters and of a ninth digit, and a paste that
// has separators of its own.
TEST_F(AcceptInvitationTest, TheEntryFieldKeepsTheGroupedFormAndShowsDoneForEightDigits) {
    startFlow(ui::CaptureAuthorizationStatus::Denied);
    auto screen = top<EnterInviteCodeViewController>();
    ASSERT_TRUE(screen) << "a denied camera starts with the entry screen";
    auto field = screen->codeTextField.lock();
    auto done = screen->doneButton.lock();
    EXPECT_EQ(field->keyboardType(), 4) << "the number pad under the cloud service";
    struct Step {
        const char* typed;
        const char* shown;
        bool doneShown;
    };
    // Each step goes on from the field the last one left: "1234" becomes "12 - 34", the letter
    // changes nothing, "5678" completes the code and brings up the button, and the ninth digit is
    // refused with the button still shown.
    const Step steps[] = {
        {"1234", "12 - 34", false}, {"a", "12 - 34", false},  {"5678", "12 - 34 - 56 - 78", true},
        {"9", "12 - 34 - 56 - 78", true},
    };
    for (const auto& step : steps) {
        type(*screen, step.typed);
        EXPECT_EQ(field->text(), step.shown) << step.typed;
        EXPECT_EQ(!done->isHidden(), step.doneShown) << step.typed;
    }
    // The separators are only for display; the code handed on is the bare eight digits.
    EXPECT_EQ(screen->enterCodeString(), "12345678");
    // Emptied directly, without asking the screen, so the paste starts from nothing and arrives as
    // a single edit.
    field->setText("");
    type(*screen, "12-34-56-78");
    EXPECT_EQ(field->text(), "12 - 34 - 56 - 78") << "a pasted code takes the grouped form";
    EXPECT_TRUE(screen->codeEntering());
}

// The whole way of a typed code when the cloud service is already on: one request, the id
// recorded, a synchronisation asked for, and the opener back on top.
TEST_F(AcceptInvitationTest, UnderTheCloudServiceATypedCodeIsSentAtOnceAndTheFlowReturnsToItsStart) {
    recorded.client->answer(kAccepted);
    startFlow(ui::CaptureAuthorizationStatus::Denied);
    auto screen = top<EnterInviteCodeViewController>();
    ASSERT_TRUE(screen);
    type(*screen, "12345678");
    screen->doneButtonClick();
    // The reply comes from another thread, so the delegate's call is the signal that the checks
    // below may look at the results.
    ASSERT_TRUE(settle([&] { return successes == 1; }));
    EXPECT_FALSE(ui::testing::presentedAlert()) << "no dialog under the cloud service";
    ASSERT_EQ(recorded.client->sent().size(), 1u);
    const auto sent = recorded.client->sent().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/sync/share");
    EXPECT_EQ(sent.parameters.at("Code").stringOr(""), "12345678");
    // The id is made anew for each request and cannot be known beforehand. It is read from what
    // was sent, checked for its form and then compared with the recorded one.
    const std::string profileID = sent.parameters.at("ProfileId").stringOr("");
    EXPECT_TRUE(std::regex_match(profileID, kProfileKeyForm)) << profileID;
    EXPECT_EQ(recorded.accepted, std::vector<std::string>{profileID}) << "the new id is marked as accepted";
    // Waited for on its own, since it is asked for off the main queue and may come later than the
    // delegate's call.
    EXPECT_TRUE(settle([&] { return recorded.synchronizations == 1; }));
    EXPECT_EQ(navigation->topViewController(), opener);
    EXPECT_TRUE(recorded.switches.empty());
    // The coordinator holds the model only weakly, so a null here shows that the finished flow
    // left no model reachable through it.
    EXPECT_FALSE(coordinator->enterInviteCodeViewModel());
}

// The same screen goes through all the refusals in a row, which also shows that one failure does
// not spoil the next try.
TEST_F(AcceptInvitationTest, RefusalsOnTheEntryScreenShowTheirTextEmptyTheFieldAndStay) {
    struct Case {
        const char* name;
        std::optional<std::string> reply;
        // None stands for an alert without a title; of the replies here only the member limit
        // brings one.
        std::optional<std::string> title;
        std::string message;
    };
    // The last two rows differ only in UsersLimit. With 3 the message names 3; without it
    // handleInviteCode falls back to 0, and the message names 0.
    const Case cases[] = {
        {"an unknown code", kUnknownCode, std::nullopt, localizedText("OVCInvalidInvitationCode")},
        {"the member limit",
         R"({"Status": 1, "Error": {"ErrorType": "Sync/ShareLimitUsersPerProfile", "Message": "full", "UsersLimit": 3}})",
         localizedText("ShareLimitUsersPerProfileErrorShareAcceptTitle"),
         formatLocalized(localizedText("ShareLimitUsersPerProfileErrorShareAcceptMessage"), {"3"})},
        {"the member limit without its number",
         R"({"Status": 1, "Error": {"ErrorType": "Sync/ShareLimitUsersPerProfile", "Message": "full"}})",
         localizedText("ShareLimitUsersPerProfileErrorShareAcceptTitle"),
         formatLocalized(localizedText("ShareLimitUsersPerProfileErrorShareAcceptMessage"), {"0"})},
    };
    startFlow(ui::CaptureAuthorizationStatus::Denied);
    auto screen = top<EnterInviteCodeViewController>();
    ASSERT_TRUE(screen);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        if (each.reply) recorded.client->answer(*each.reply);
        type(*screen, "87654321");
        // The client keeps every request of the test, so each case checks for exactly one more
        // than before.
        const size_t before = recorded.client->sent().size();
        screen->doneButtonClick();
        ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
        EXPECT_EQ(recorded.client->sent().size(), before + 1);
        auto alert = ui::testing::presentedAlert();
        EXPECT_EQ(alert->alertTitle(), each.title);
        EXPECT_EQ(alertMessage(), each.message);
        EXPECT_EQ(screen->codeTextField.lock()->text(), "");
        EXPECT_TRUE(screen->doneButton.lock()->isHidden());
        // The alert has to go before the next case, or the wait there would find this one and end
        // at once.
        ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
        settle([] { return true; });
        EXPECT_EQ(navigation->topViewController(), screen) << "the entry screen stays for another try";
    }
    EXPECT_EQ(successes, 0);
    // A refused code must leave no id behind, or the sync settings would mark a profile as new
    // that was never joined.
    EXPECT_TRUE(recorded.accepted.empty());
    // No reply at all: the transport's own text, and still here.
    type(*screen, "87654321");
    screen->doneButtonClick();
    ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
    // The wording belongs to the transport, so the test asks only that there is some text.
    EXPECT_FALSE(alertMessage().empty());
    EXPECT_EQ(navigation->topViewController(), screen);
}

// Two rules of the scanning screen: a text that is no code ends the reading without a request, and
// a refused code closes the screen, where the entry screen would stay open.
TEST_F(AcceptInvitationTest, AScannedCodeIsSentAsReadAndAFailureReturnsToTheStart) {
    startFlow(ui::CaptureAuthorizationStatus::Authorized);
    auto screen = top<ScanQRCodeViewController>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settle([&] { return screen->isReading(); }));
    // Text of another kind stops reading and leads nowhere.
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*qrCodeImageWithString("hello", 10)), 1);
    // Reading stops on the main queue, some time after the frame was delivered, hence the wait
    // before the next frame.
    ASSERT_TRUE(settle([&] { return !screen->isReading(); }));
    EXPECT_TRUE(recorded.client->sent().empty());
    // The result is 1 while the screen reads and 0 once it has stopped, so even a good code is not
    // picked up now.
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*qrCodeImageWithString("12345678", 10)), 0) << "reading stopped";
    // Reading starts again when the screen shows again.
    navigation->pushViewController(ui::create<ui::ViewController>(), false);
    // Lets the covering screen really appear, so that the pop afterwards counts as the scanning
    // screen showing again.
    settle([] { return true; });
    navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(settle([&] { return screen->isReading(); }));

    // Scripted only now, because the frames before this point must not cause a request that would
    // use it up.
    recorded.client->answer(kUnknownCode);
    // A sign and seven digits make eight characters, so detectSyncTypeByInviteCode gives 2; the
    // sign must still be there in the request.
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*qrCodeImageWithString("-1234567", 10)), 1);
    ASSERT_TRUE(settle([&] { return navigation->topViewController() == opener; }));
    ASSERT_EQ(recorded.client->sent().size(), 1u);
    EXPECT_EQ(recorded.client->sent().at(0).parameters.at("Code").stringOr(""), "-1234567") << "sent as scanned";
    // Looked for after the return to the opener: the message has to be seen even though the
    // scanning screen is gone.
    ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_EQ(alertMessage(), localizedText("OVCInvalidInvitationCode"));
    EXPECT_EQ(successes, 0);
}

// Two symbols side by side on one white frame.
std::shared_ptr<cg::Image> twoCodes(const std::string& left, const std::string& right) {
    auto first = qrCodeImageWithString(left, 10);
    auto second = qrCodeImageWithString(right, 10);
    const int width = first->pixelWidth() + second->pixelWidth();
    const int height = std::max(first->pixelHeight(), second->pixelHeight());
    // Starts all white, so the rows below the shorter symbol need no filling of their own.
    std::vector<cg::Pixel> pixels(static_cast<size_t>(width) * height, cg::Pixel{255, 255, 255, 255});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool onFirst = x < first->pixelWidth();
            const auto& image = onFirst ? first : second;
            // Column within the symbol being copied: if the first is 210 pixels wide, x = 215 is
            // column 5 of the second.
            const int at = onFirst ? x : x - first->pixelWidth();
            // The frame is as high as the taller symbol, so rows the other one lacks are skipped
            // and never read past its end.
            if (y < image->pixelHeight()) pixels[static_cast<size_t>(y) * width + x] = image->pixelAt(at, y);
        }
    }
    return cg::Image::imageWithPixels(width, height, pixels);
}

// Guards against one scan turning into several requests, whether from two symbols in a frame or
// from a second frame that arrives before reading has stopped.
TEST_F(AcceptInvitationTest, OnlyTheFirstSymbolOfTheFirstDeliveryIsTaken) {
    recorded.client->answer(kAccepted);
    startFlow(ui::CaptureAuthorizationStatus::Authorized);
    auto screen = top<ScanQRCodeViewController>();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(settle([&] { return screen->isReading(); }));
    // Two frames before the main queue turns, the first with two symbols.
    const auto frame = twoCodes("11112222", "33334444");
    // Both deliveries give 1 because the main queue has not turned in between: the stop caused by
    // the first frame has not happened yet, and the second must be dropped later on.
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*frame), 1);
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*qrCodeImageWithString("55556666", 10)), 1);
    ASSERT_TRUE(settle([&] { return successes == 1; }));
    // One more turn after the success, so a second request would have had its chance to be sent
    // before the count is checked.
    settle([] { return true; });
    ASSERT_EQ(recorded.client->sent().size(), 1u);
    const std::string sent = recorded.client->sent().at(0).parameters.at("Code").stringOr("");
    // Either symbol will do, as the order in which the reader reports the two is not part of the
    // rule.
    EXPECT_TRUE(sent == "11112222" || sent == "33334444") << sent;
}

// Runs the dialog twice per service: first Cancel, which must change nothing and read again, then
// OK, which must switch and send the same code.
TEST_F(AcceptInvitationTest, WithoutTheCloudServiceTheSwitchIsAskedFirstAndCancelReadsAgain) {
    for (const int64_t service : {int64_t{1}, int64_t{0}}) {
        SCOPED_TRACE(service);
        // Set again in each round, because the successful switch of the round before left it at 2,
        // and no dialog would come up.
        recorded.service = service;
        recorded.switches.clear();
        startFlow(ui::CaptureAuthorizationStatus::Authorized);
        auto screen = top<ScanQRCodeViewController>();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(settle([&] { return screen->isReading(); }));
        EXPECT_EQ(qr::CaptureSession::deliverFrame(*qrCodeImageWithString("11223344", 10)), 1);
        ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
        // The text depends on what is being left: 1 asks to change from iCloud, 0 asks to turn
        // syncing on.
        EXPECT_EQ(alertMessage(), localizedText(service == 1 ? "ChangeCloudKitSyncTypeToOVC" : "OVCSyncTurnOnMessage"));
        EXPECT_FALSE(screen->isReading());
        ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
        ASSERT_TRUE(settle([&] { return screen->isReading(); })) << "Cancel starts reading again";
        // Cancel must not have reached the switch; checked here because the OK below adds an
        // entry.
        EXPECT_TRUE(recorded.switches.empty());

        // OK switches to the cloud service, then sends the code.
        recorded.client->answer(kAccepted);
        EXPECT_EQ(qr::CaptureSession::deliverFrame(*qrCodeImageWithString("11223344", 10)), 1);
        ASSERT_TRUE(settle([&] { return ui::testing::presentedAlert() != nullptr; }));
        ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("OkButtonTitle")));
        ASSERT_TRUE(settle([&] { return navigation->topViewController() == opener; }));
        // Two dialogs but a single switch, the one after OK.
        EXPECT_EQ(recorded.switches, std::vector<int64_t>{2});
        // The client's list grows over both rounds, so the last entry is the one of this round.
        EXPECT_EQ(recorded.client->sent().back().parameters.at("Code").stringOr(""), "11223344");
    }
    // One success for each of the two services.
    EXPECT_EQ(successes, 2);
}

// The scanning screen opens while the question is still undecided, and the refusal then puts the
// entry screen on top of it.
TEST_F(AcceptInvitationTest, ACameraNotYetDecidedIsAskedAndARefusalOffersTheEntryScreen) {
    // The scripted reply to the permission question, set before the flow can ask it.
    ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, false);
    startFlow(ui::CaptureAuthorizationStatus::NotDetermined);
    ASSERT_TRUE(settle([&] { return top<EnterInviteCodeViewController>() != nullptr; }));
    // The three are the opener, the scanning screen and the entry screen.
    EXPECT_EQ(navigation->viewControllers().size(), 3u) << "the entry screen over the scanning screen";
    // Back leaves the entry screen alone.
    top<EnterInviteCodeViewController>()->backButtonClick();
    // Back takes off one screen and not the whole flow, so the scanning screen underneath is on
    // top again.
    ASSERT_TRUE(settle([&] { return top<ScanQRCodeViewController>() != nullptr; }));
}

// The starting size follows the height of the screen, while the shrinking follows the width left
// for the placeholder. The table varies the two separately.
TEST_F(AcceptInvitationTest, TheEntryFieldsFontStartsByTheScreenAndShrinksToThePlaceholder) {
    struct Case {
        const char* name;
        ui::Environment environment;
        double windowWidth;
        // 0 means that no exact size is expected and the size is checked by whether the code fits.
        double expectedSize;
    };
    // Only the screen's size changes from one small phone to the next; the rest of the environment
    // is the classic phone's.
    auto screenOf = [](double width, double height) {
        auto environment = ui::Environment::classicPhone();
        environment.screenSize = fnd::Size(width, height);
        return environment;
    };
    // 480 points high gives 20, 568 gives 24 and the larger screens 26. The last row keeps the
    // larger phone's screen but puts it in a window 190 wide, so it starts at 26 and has to
    // shrink.
    const Case cases[] = {
        {"a phone below 568 points", screenOf(320, 480), 320, 20},
        {"a phone of 568 points", screenOf(320, 568), 320, 24},
        {"a larger phone", ui::Environment::phone(), 375, 26},
        {"a tablet", ui::Environment::pad(), 768, 26},
        {"a narrow window", ui::Environment::phone(), 190, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        // Must come before the screen is made, since its starting size depends on the environment.
        setEnvironment(each.environment);
        auto shown = ui::create<ui::Window>(fnd::Rect(0, 0, each.windowWidth, each.environment.screenSize.height));
        auto screen = EnterInviteCodeViewController::instantiate();
        screen->setViewModel(std::make_shared<EnterInviteCodeViewModel>(OVCodeFormatter::inviteCodeFormatter()));
        shown->setRootViewController(ui::create<ui::NavigationController>(screen));
        shown->makeKeyAndVisible();
        // The widths compared below exist only after layout.
        shown->layoutIfNeeded();
        settle([] { return true; });
        const double placeholder = screen->textPlaceholderView.lock()->bounds().width();
        const double size = screen->codeTextField.lock()->font().pointSize();
        if (each.expectedSize > 0) {
            EXPECT_EQ(size, each.expectedSize);
            EXPECT_LE(screen->codeWidth(), placeholder);
        } else {
            // Too narrow for the starting size: a point smaller at a time until it fits.
            EXPECT_LT(size, 26);
            EXPECT_GE(size, EnterInviteCodeViewController::kSmallestFontSize);
            EXPECT_LE(screen->codeWidth(), placeholder);
            // Measures the code one point larger: this must be too wide, which proves that the
            // shrinking stopped at the largest size that fits and did not go too far.
            screen->updateCodeWidthWithSize(size + 1);
            EXPECT_GT(screen->codeWidth(), placeholder) << "one point larger would not fit";
        }
        // Takes the screen out of its window before the next case changes the environment.
        shown->setRootViewController(nullptr);
    }
}

// Checks the order of events around the permission question: a try made too early must not count
// as reading, or the try after the answer would be skipped.
TEST_F(AcceptInvitationTest, ACameraAllowedWhenAskedStartsReading) {
    // Reading tried before the user answered is tried again once the camera is allowed.
    {
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, ui::CaptureAuthorizationStatus::NotDetermined);
        auto early = ScanQRCodeViewController::instantiate();
        early->startReading();
        EXPECT_FALSE(early->isReading()) << "not yet allowed: no reading that would block the next try";
        // No session may be left from the early try; the second try below has to make its own.
        EXPECT_FALSE(early->captureSession());
        ui::PermissionScript::setCaptureStatus(ui::kMediaTypeVideo, ui::CaptureAuthorizationStatus::Authorized);
        early->startReading();
        EXPECT_TRUE(early->isReading());
        EXPECT_TRUE(early->captureSession());
        // Ends this screen's reading, so that only the screen of the flow below is reading when
        // the frame is delivered.
        early->stopReading();
    }
    ui::PermissionScript::setCaptureAnswer(ui::kMediaTypeVideo, true);
    startFlow(ui::CaptureAuthorizationStatus::NotDetermined);
    auto screen = top<ScanQRCodeViewController>();
    ASSERT_TRUE(screen);
    // Waits for the session and not just the screen, which is already on top before the user has
    // answered.
    ASSERT_TRUE(settle([&] { return screen->captureSession() != nullptr; })) << "the answer starts the camera";
    EXPECT_TRUE(screen->isReading());
    EXPECT_EQ(top<ScanQRCodeViewController>(), screen);
    recorded.client->answer(kAccepted);
    EXPECT_EQ(qr::CaptureSession::deliverFrame(*qrCodeImageWithString("24681357", 10)), 1);
    ASSERT_TRUE(settle([&] { return successes == 1; }));
}

// The model alone: sign-in and verification are asked of the coordinator in turn, the kept code
// survives them, and a failed switch ends quietly.
class RecordingInviteDelegate : public BaseEnterInviteCodeViewModelDelegate {
public:
    // All calls go into one list, so a test checks their order as well as their number.
    void baseEnterInviteCodeViewModelBackButtonDidPress() override { calls.push_back("back"); }
    void baseEnterInviteCodeViewModelInvitationWasHandled(bool success) override {
        calls.push_back(success ? "handled" : "failed");
    }
    void baseEnterInviteCodeViewModelNeedAWSAuth() override { calls.push_back("signIn"); }
    void baseEnterInviteCodeViewModelNeedsEmailVerification() override { calls.push_back("verify"); }
    std::vector<std::string> calls;
};

// Stands in for a screen whose user always presses OK. It confirms inside the call itself, so the
// model's next step has already run when didEnterInviteCode returns, and no waiting is needed. The
// cancel block is ignored.
class AutoConfirmingScreen : public BaseEnterInviteCodeViewModelUIDelegate {
public:
    void baseViewModelUIDelegateShowDialog(const std::string&, const std::string&, const std::string&,
                                           std::function<void()> ok, std::function<void()>) override {
        ++dialogs;
        ok();
    }
    int dialogs = 0;
};

// Walks the model through its stages by hand, with the test in the coordinator's place: it changes
// the recorded state and then calls the model's next step itself.
TEST_F(AcceptInvitationTest, SignInThenVerificationThenTheSwitchThenTheRequest) {
    // No service, no sign-in and no verified address, so every stage has a reason to stop the
    // code.
    recorded.service = 0;
    recorded.loggedIn = false;
    recorded.verified = false;
    auto owner = std::make_shared<RecordingInviteDelegate>();
    auto screen = std::make_shared<AutoConfirmingScreen>();
    auto model = std::make_shared<EnterInviteCodeViewModel>(OVCodeFormatter::inviteCodeFormatter());
    model->setDelegate(owner);
    model->setUiDelegate(screen);
    model->didEnterInviteCode("1234567");
    EXPECT_EQ(screen->dialogs, 0) << "seven digits are no code";
    model->didEnterInviteCode("55667788");
    // The dialog was confirmed, yet the missing sign-in comes before the switch: the model asks
    // its delegate and goes no further.
    EXPECT_EQ(owner->calls, std::vector<std::string>{"signIn"});
    // The code must be kept here, since the later steps are called without it.
    EXPECT_EQ(model->inviteCode(), "55667788");
    recorded.loggedIn = true;
    // What follows a finished sign-in. The address is still unverified, so this adds "verify" and
    // sends nothing.
    model->verifyEmailIfNeedAndHandleOVCInviteCode();
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"signIn", "verify"}));
    EXPECT_TRUE(recorded.client->sent().empty());

    recorded.switchSucceeds = false;
    // Called directly, as the step that follows verification; with the switch set to fail it must
    // end without a request.
    model->enableOVCSyncTypeAndHandleInviteCode();
    // The switch answers on a later turn, so without this the checks below would pass before the
    // failure was even reported.
    settle([] { return true; });
    // The failed attempt is in the list too, which proves that the switch was really tried.
    EXPECT_EQ(recorded.switches, std::vector<int64_t>{2});
    EXPECT_TRUE(recorded.client->sent().empty()) << "a failed switch sends nothing";

    recorded.switchSucceeds = true;
    // One reply for the kept code and one for the second code further down.
    recorded.client->answer(kAccepted);
    recorded.client->answer(kAccepted);
    // The same step again without entering the code anew: the failed switch must not have lost it.
    model->enableOVCSyncTypeAndHandleInviteCode();
    ASSERT_TRUE(settle([&] { return owner->calls.size() == 3; }));
    EXPECT_EQ(owner->calls.back(), "handled");
    // Another code later gets another profile id.
    model->didEnterInviteCode("99887766");
    // The successful switch left the recorded service at 2, so this code needs no further switch
    // and goes on to its request.
    ASSERT_TRUE(settle([&] { return owner->calls.size() == 4; }));
    ASSERT_EQ(recorded.client->sent().size(), 2u);
    // A new key is made in each handleInviteCode call; a reused one would give two shared profiles
    // the same id on this device.
    EXPECT_NE(recorded.client->sent().at(0).parameters.at("ProfileId").stringOr(""),
              recorded.client->sent().at(1).parameters.at("ProfileId").stringOr(""));
    EXPECT_EQ(recorded.accepted.size(), 2u);
}

}  // namespace
}  // namespace orv
