// The change of password: its rules as a table, the screen driven through its fields (captions,
// Done, Return), the session's answers scripted (from the main thread and from another one),
// the screen rendered at phone 3x and pad 2x in both themes, and the change itself against
// orvane-cloud on both stores, after which only the new password signs in.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/password/OVAPasswordScreens.h"
#include "app/features/account/password/OVCChangePasswordViewController.h"
#include "app/features/account/signin/kit/OVAWSPasswordSecurityLogic.h"
#include "app/features/account/signin/kit/OVPasswordCell.h"
#include "app/features/account/signin/kit/testing/SignInServerFixture.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/HintCell.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The coordinator's side: what the screen asked for, popping it as the coordinator does.
class PoppingCoordinator : public OVCChangePasswordViewModelDelegate {
public:
    void changePasswordViewModelBackButtonDidPress() override { pop("back"); }
    void changePasswordViewModelChangePasswordSuccess() override { pop("success"); }
    // Weak, so this recorder does not keep a navigation stack alive after its window has let go of
    // it. pushScreen points it at the new stack for each screen.
    std::weak_ptr<ui::NavigationController> navigation;
    std::vector<std::string> calls;

private:
    // Records the call before popping, so it is noted even when the stack is gone. The pop is not
    // animated, which lets a test look at the stack straight after the call.
    void pop(const char* call) {
        calls.push_back(call);
        if (auto stack = navigation.lock()) stack->popViewControllerAnimated(false);
    }
};

// A model with the real strength rules but no user and no delegates. The setters only store the
// texts, so nothing is validated or reported while it is being filled.
std::shared_ptr<OVCChangePasswordViewModel> modelWith(const std::string& oldPassword, const std::string& newPassword,
                                                      const std::string& repeat) {
    auto model = OVCChangePasswordViewModel::initWithOVCUser(nullptr);
    model->setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
    model->setPasswordOld(oldPassword);
    model->setPasswordNew(newPassword);
    model->setPasswordRepeat(repeat);
    return model;
}

// Each refused row breaks a single condition and meets the other two, so a failure points at one
// rule. In the last row the two empty texts are equal and a current password is given, which
// leaves the strength as the reason for the refusal.
TEST(ChangePasswordRulesTest, DoneNeedsACurrentPasswordAnAcceptableNewOneAndAnExactRepetition) {
    struct Case {
        const char* oldPassword;
        const char* newPassword;
        const char* repeat;
        bool enabled;
    };
    const Case cases[] = {
        {"old", "Abcdef12", "Abcdef12", true},     // strong
        {"old", "Abcde1", "Abcde1", true},         // medium: six with both classes
        {"old", "abcdefgh", "abcdefgh", false},    // low, though repeated
        {"", "Abcdef12", "Abcdef12", false},       // no current password
        {"old", "Abcdef12", "Abcdef1", false},     // a beginning only
        {"old", "Abcdef12", "Abcdef12 ", false},   // nothing is trimmed
        {"old", "Abcdef12", "abcdef12", false},    // case counts
        {"old", "", "", false},                    // nothing new
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.oldPassword) + " / " + c.newPassword + " / " + c.repeat);
        EXPECT_EQ(modelWith(c.oldPassword, c.newPassword, c.repeat)->isChangePasswordEnabled(), c.enabled);
    }
}

// Builds the real screen through the registry and drives it inside a window. Text is measured with
// a fixed width by default; the rendering tests derive from this class and choose real drawing
// measures.
class ChangePasswordScreenTest : public testing::UIKitTest {
protected:
    explicit ChangePasswordScreenTest(Measurer measurer = Measurer::FixedWidth) : UIKitTest(measurer) {}

    // The layouts, services and screens are registered before a test asks the registry for a
    // controller by name. The coordinator is owned here because the model holds its delegate
    // weakly; without this pointer it would be gone before the first call.
    void SetUp() override {
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerPasswordScreens();
        coordinator_ = std::make_shared<PoppingCoordinator>();
    }
    void TearDown() override {
        // The window exists only once a test has pushed a screen, hence the check. Taking the root
        // out first lets go of the view hierarchy before the window itself.
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
    }
    // The screen pushed over a first one, in a window of the environment in force.
    std::shared_ptr<OVCChangePasswordViewController> pushScreen(std::shared_ptr<OVCChangePasswordViewModel> model = {}) {
        // Called without a model, the screen starts on three empty texts, the state in which Done
        // has to be off.
        if (!model) model = modelWith("", "", "");
        model_ = model;
        model->setDelegate(coordinator_);
        auto screen = std::dynamic_pointer_cast<OVCChangePasswordViewController>(
            ControllerRegistry::instantiate("AWS/OVCChangePasswordViewController"));
        EXPECT_TRUE(screen);
        screen->setViewModel(model);
        // Set before the push, so hints and alerts have a receiver from the moment the screen
        // appears. The model keeps it weakly; the navigation stack and the caller keep the screen
        // alive.
        model->setUiDelegate(screen);
        auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        coordinator_->navigation = navigation;
        const auto& environment = ui::Environment::current();
        // The window takes its size from the current environment, so a test that wants another
        // device has to call setEnvironment before pushScreen.
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        testing::setShellRoot(*window_, navigation);
        window_->makeKeyAndVisible();
        navigation->pushViewController(screen, false);
        // Layout and queued work are finished here, so row heights and the initial focus can be
        // checked as soon as the screen is returned.
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return screen;
    }
    static std::shared_ptr<OVPasswordField> fieldOf(const std::shared_ptr<OVPasswordCell>& cell) {
        return cell ? cell->passwordField() : nullptr;
    }
    // Types into one of the three fields, as a person does after tapping it.
    static void typeInto(const char* identifier, const std::string& text) {
        // Typing adds to what the field already holds. A failed assertion leaves this helper but
        // not the test that called it, so the test runs on with the text missing.
        ASSERT_TRUE(ui::testing::type(identifier, text)) << identifier;
    }

    std::shared_ptr<PoppingCoordinator> coordinator_;
    std::shared_ptr<OVCChangePasswordViewModel> model_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ChangePasswordScreenTest, TheScreenHoldsThreePasswordRowsAndTheTipsWithDoneOff) {
    auto screen = pushScreen();
    auto table = screen->tableView.lock();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->numberOfRowsInSection(0), 4);
    // Compares pointers: the table has to show the very cells the screen's accessors return, as
    // the other tests read captions and focus through those accessors.
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0)), screen->passwordOldCell());
    EXPECT_EQ(table->cellForRowAtIndexPath(ui::IndexPath::forRow(3, 0)), screen->hintCell());
    EXPECT_EQ(screen->hintCell()->titleLabel()->text(), localizedText("AWSPasswordTips"));
    EXPECT_EQ(screen->title(), localizedText("ChangePinCellTitle"));
    EXPECT_EQ(fieldOf(screen->passwordNewCell())->placeholder(), localizedText("AccountNewPassword"));
    // The three password rows have a fixed height, unlike the tips row checked after them.
    for (int64_t row = 0; row < 3; ++row)
        EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(row, 0)).size.height, 50) << row;
    // The tips row is at least as high, more where its text wraps.
    EXPECT_GE(table->rectForRowAtIndexPath(ui::IndexPath::forRow(3, 0)).size.height, 50);
    EXPECT_FALSE(screen->doneItem()->isEnabled());
    for (const auto& cell : {screen->passwordOldCell(), screen->passwordNewCell(), screen->passwordRepeatCell()})
        EXPECT_TRUE(fieldOf(cell)->isSecureTextEntry());
    EXPECT_TRUE(fieldOf(screen->passwordOldCell())->isFirstResponder()) << "the current password has the focus";
}

TEST_F(ChangePasswordScreenTest, TheCaptionsShowTheStrengthAndAMismatchWhileTyping) {
    auto screen = pushScreen();
    const auto newCell = screen->passwordNewCell();
    const auto repeatCell = screen->passwordRepeatCell();
    const std::string mismatch = localizedText("ErrorAccountPasswordConfirmationMessage");

    typeInto("changePassword.old", "Current1");
    typeInto("changePassword.new", "abc");
    // The rules' type 0 is the low rating, shown with its own name and the low colour while the
    // text is just "abc".
    EXPECT_EQ(newCell->captionText(), *OVAWSPasswordSecurityLogic().passwordSecurityTypeName(0));
    EXPECT_EQ(newCell->captionTextColor(), UIColorOrvane::passwordSecurityLowColor());
    typeInto("changePassword.new", "def12");
    // The field now holds "abcdef12A". The capital joins small letters and digits, and the rating
    // becomes type 2, the high one.
    typeInto("changePassword.new", "A");
    EXPECT_EQ(newCell->captionText(), *OVAWSPasswordSecurityLogic().passwordSecurityTypeName(2));
    EXPECT_EQ(newCell->captionTextColor(), UIColorOrvane::passwordSecurityHighColor());
    EXPECT_FALSE(fieldOf(newCell)->captionLabel()->isHidden());

    // Character by character the repetition is a beginning of "abcdef12A": no text yet.
    for (const char c : std::string("abcdef12")) {
        // The eight steps give repetitions of 1 to 8 characters against a password of 9. Each is a
        // true beginning, so no mismatch is shown, yet none is equal, so Done stays off.
        typeInto("changePassword.repeat", std::string(1, c));
        EXPECT_EQ(repeatCell->captionText(), "") << "after " << c;
        EXPECT_FALSE(screen->doneItem()->isEnabled());
    }
    typeInto("changePassword.repeat", "A");
    EXPECT_EQ(repeatCell->captionText(), "");
    EXPECT_TRUE(screen->doneItem()->isEnabled());

    // One wrong character: the mismatch in the low colour.
    typeInto("changePassword.repeat", "x");
    // The repetition is "abcdef12Ax", ten characters against nine. Being longer than the password,
    // it cannot count as a beginning of it.
    EXPECT_EQ(repeatCell->captionText(), mismatch);
    EXPECT_EQ(repeatCell->captionTextColor(), UIColorOrvane::passwordSecurityLowColor());
    EXPECT_FALSE(screen->doneItem()->isEnabled());

    // Cleared: the mismatch too (the new password is not empty).
    ASSERT_TRUE(ui::testing::deleteBackward(10));
    // Ten deletions remove exactly the ten characters typed. An empty repetition is not treated as
    // typing in progress, so the mismatch remains.
    EXPECT_EQ(model_->passwordRepeat(), "");
    EXPECT_EQ(repeatCell->captionText(), mismatch);

    // A matching repetition, then the new password changes: the repetition's caption stays as
    // it was, and Done goes off.
    typeInto("changePassword.repeat", "abcdef12A");
    EXPECT_EQ(repeatCell->captionText(), "");
    EXPECT_TRUE(screen->doneItem()->isEnabled());
    // The new password becomes "abcdef12AB", of which the nine repeated characters are a
    // beginning. An empty caption therefore agrees with validateRepeatPassword as well, while
    // isChangePasswordEnabled wants full equality and turns Done off.
    typeInto("changePassword.new", "B");
    EXPECT_EQ(repeatCell->captionText(), "");
    EXPECT_FALSE(screen->doneItem()->isEnabled());

    // An empty current password keeps Done off whatever the others hold.
    typeInto("changePassword.repeat", "B");
    EXPECT_TRUE(screen->doneItem()->isEnabled());
    // The deletions go to the field that has the focus, so it is moved to the current password
    // first. Eight of them empty "Current1".
    ui::testing::tap("changePassword.old");
    ASSERT_TRUE(ui::testing::deleteBackward(8));
    EXPECT_FALSE(screen->doneItem()->isEnabled());
}

TEST_F(ChangePasswordScreenTest, ReturnWalksTheFieldsAndChangesOnlyAnAcceptableEntry) {
    auto model = modelWith("", "", "");
    int calls = 0;
    // Checks what would be sent and does not call the completion, so no answer arrives and the
    // test sees the screen as it is just after sending.
    model->setChangeCall([&](const std::string& password, const std::string& proposed,
                             OVCChangePasswordViewModel::ChangeCompletion) {
        ++calls;
        EXPECT_EQ(password, "Current1");
        EXPECT_EQ(proposed, "Abcdef12");
    });
    auto screen = pushScreen(model);
    typeInto("changePassword.old", "Current1");
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_TRUE(fieldOf(screen->passwordNewCell())->isFirstResponder());
    // This type names no field and goes to the one with the focus, so the text reaches the new
    // password only if Return has moved there.
    ASSERT_TRUE(ui::testing::type("Abcdef12"));
    ASSERT_TRUE(ui::testing::pressReturn());
    auto repeat = fieldOf(screen->passwordRepeatCell());
    EXPECT_TRUE(repeat->isFirstResponder());
    EXPECT_EQ(repeat->returnKeyType(), OVCChangePasswordViewController::kReturnKeyDone);

    // "Abcdef1" is a beginning of "Abcdef12": it shows no mismatch, but it is not equal and must
    // not be sent.
    ASSERT_TRUE(ui::testing::type("Abcdef1"));
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_EQ(calls, 0) << "an unacceptable entry sends nothing";
    EXPECT_TRUE(repeat->isFirstResponder());
    // Return stays silent here, whereas changePassword called with the same entry would show an
    // alert. The key therefore has to check the entry before it calls the model.
    EXPECT_FALSE(ui::testing::presentedAlert());

    // Completes the repetition to "Abcdef12". The same key now sends the change once and gives up
    // the focus.
    ASSERT_TRUE(ui::testing::type("2"));
    ASSERT_TRUE(ui::testing::pressReturn());
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(repeat->isFirstResponder());
}

// The session's answer, delivered on the main queue or from another thread: an error shows its
// text (or "ErrorDialogTitle" when it has none) with no title and keeps the screen and its
// texts; success goes to the coordinator, which pops the screen.
TEST_F(ChangePasswordScreenTest, TheSessionsAnswerShowsAnErrorOrClosesTheScreen) {
    struct Case {
        const char* name;
        // No error stands for success; the expected alert text is then left empty and not looked
        // at.
        std::optional<fnd::Error> error;
        bool fromOtherThread;
        std::string alertText;
    };
    // The first error carries a description in its user info and the third case's has none, which
    // covers both branches that choose the alert's text.
    fnd::Error described{"OrvaneErrorDomain", 20, {}};
    described.userInfo[fnd::kLocalizedDescriptionKey] = fnd::Value("Incorrect username or password.");
    const Case cases[] = {
        {"described", described, false, "Incorrect username or password."},
        {"described, other thread", described, true, "Incorrect username or password."},
        {"undescribed", fnd::Error{"OrvaneErrorDomain", 5, {}}, false, localizedText("ErrorDialogTitle")},
        {"success", std::nullopt, false, ""},
        {"success, other thread", std::nullopt, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The coordinator is shared by all the cases of this test, so a success noted by an
        // earlier one would end the wait below too soon.
        coordinator_->calls.clear();
        auto model = modelWith("Current1", "Abcdef12", "Abcdef12");
        std::atomic<bool> onMain{false};
        model->setChangeCall([&](const std::string&, const std::string&, OVCChangePasswordViewModel::ChangeCompletion done) {
            if (!c.fromOtherThread) {
                done(!c.error, c.error);
                return;
            }
            // Joining keeps the case alive while the thread reads it and means the answer has been
            // given before the call returns. What the model does with it still waits on the main
            // queue until the test runs that queue.
            std::thread([done, &c] { done(!c.error, c.error); }).join();
        });
        auto screen = pushScreen(model);
        // Fetched before the tap, because a screen that has been popped no longer has a navigation
        // controller to ask.
        auto navigation = screen->navigationController();
        ui::testing::tap(screen->doneItem());
        // Waits for either outcome, so a wrong one fails in the checks below instead of using up
        // the time limit.
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] { return ui::testing::presentedAlert() || !coordinator_->calls.empty(); }, 30));
        // Lets the remaining work finish, so that a second, unwanted outcome would be visible to
        // the checks.
        ui::testing::runUntilIdle();
        if (c.error) {
            auto alert = ui::testing::presentedAlert();
            ASSERT_TRUE(alert);
            // A missing title and an empty one are both accepted; only visible title text fails.
            EXPECT_FALSE(alert->alertTitle().has_value() && !alert->alertTitle()->empty());
            EXPECT_EQ(alert->message(), std::optional<std::string>(c.alertText));
            EXPECT_TRUE(coordinator_->calls.empty());
            EXPECT_EQ(navigation->topViewController(), screen) << "the screen stays";
            EXPECT_EQ(model->passwordNew(), "Abcdef12") << "with its texts";
            // Closes the alert by its first button, so the next case does not find it still
            // presented and take it for its own.
            ui::testing::tapAlertButton(alert->actions().front()->title());
        } else {
            EXPECT_FALSE(ui::testing::presentedAlert());
            EXPECT_EQ(coordinator_->calls, (std::vector<std::string>{"success"}));
            EXPECT_NE(navigation->topViewController(), screen) << "popped";
        }
        window_->setRootViewController(nullptr);
    }
}

TEST_F(ChangePasswordScreenTest, DoneOnAnUnacceptableEntryAlertsAndSendsNothing) {
    // The repetition is equal and a current password is given; the low strength alone makes this
    // entry unacceptable.
    auto model = modelWith("Current1", "abcdefgh", "abcdefgh");
    int calls = 0;
    model->setChangeCall([&](const std::string&, const std::string&, OVCChangePasswordViewModel::ChangeCompletion) { ++calls; });
    pushScreen(model);
    // Calls the model directly because Done is disabled for such an entry. This exercises the
    // model's own check, which shows the alert and returns before the scripted call.
    model->changePassword();
    ui::testing::runUntilIdle();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), std::optional<std::string>(localizedText("ErrorDialogTitle")));
    EXPECT_EQ(calls, 0);
}

TEST_F(ChangePasswordScreenTest, BackGoesToTheCoordinator) {
    auto screen = pushScreen();
    ui::testing::tap("changePassword.back");
    EXPECT_EQ(coordinator_->calls, (std::vector<std::string>{"back"}));
    // The coordinator pops inside the button's call and without animation, so the screen has left
    // its stack by now.
    EXPECT_EQ(screen->navigationController(), nullptr) << "popped by the coordinator";
}

class ChangePasswordRenderTest : public ChangePasswordScreenTest {
protected:
    // Real text measures are needed here: line wrapping and the golden images depend on the size
    // of the drawn text.
    ChangePasswordRenderTest() : ChangePasswordScreenTest(Measurer::Drawing) {}
};

// Measured as drawn: on a phone the tips take more lines than a row of the default height
// holds, so their row grows until every line shows inside it; on a pad too they show whole.
TEST_F(ChangePasswordRenderTest, TheTipsRowShowsEveryLineOfItsText) {
    struct Device {
        ui::Environment environment;
        const char* name;
        bool wraps;
    };
    for (const Device& device : {Device{ui::Environment::phone(), "phone", true}, Device{ui::Environment::pad(), "pad", false}}) {
        SCOPED_TRACE(device.name);
        setEnvironment(device.environment);
        auto screen = pushScreen();
        auto table = screen->tableView.lock();
        ASSERT_TRUE(table);
        auto hint = screen->hintCell();
        auto label = hint->titleLabel();
        const double row = table->rectForRowAtIndexPath(ui::IndexPath::forRow(3, 0)).size.height;
        // Only the phone is required to wrap. For the pad the checks below ask just that the whole
        // text be visible, whatever the row's height.
        if (device.wraps) EXPECT_GT(row, 50) << "the tips take two lines or more on a phone";
        // The label's frame in the cell's coordinates, so that it can be compared with the cell's
        // bounds even if views lie between the two.
        const fnd::Rect shown = label->convertRectToView(label->bounds(), hint.get());
        // The height the text wants at the label's present width; 1e6 is high enough not to limit
        // it. The half point allowed in the comparisons absorbs rounding.
        const double needed = label->sizeThatFits(fnd::Size(label->bounds().size.width, 1e6)).height;
        EXPECT_GE(shown.size.height + 0.5, needed) << "the label is as tall as its lines";
        EXPECT_GE(shown.origin.y, 0);
        EXPECT_LE(shown.origin.y + shown.size.height, hint->bounds().size.height + 0.5) << "every line inside the row";
        window_->setRootViewController(nullptr);
    }
}

TEST_F(ChangePasswordRenderTest, TheScreenInEachThemeOnPhoneAndPad) {
    struct Device {
        ui::Environment environment;
        double scale;
        const char* name;
    };
    for (const Device& device : {Device{ui::Environment::phone(), 3, "Phone"}, Device{ui::Environment::pad(), 2, "Pad"}}) {
        for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
            // Theme and environment are put in place before pushScreen, so the screen is built
            // with them. The name "look" is used again on each round with the theme of that round.
            theme().setTheme("look", testing::lookTheme(look));
            theme().switchToTheme("look");
            setEnvironment(device.environment);
            pushScreen();
            typeInto("changePassword.old", "Current1");
            typeInto("changePassword.new", "Abcdef12");
            // As long as "Abcdef12" but different in its last character, so the image includes the
            // mismatch caption beside the strength of the new password.
            typeInto("changePassword.repeat", "Abcdef1x");
            // Typing left the focus in the repetition field; it is given up so that the image does
            // not depend on how a focused field looks.
            fieldOf(std::dynamic_pointer_cast<OVCChangePasswordViewController>(
                        coordinator_->navigation.lock()->topViewController())
                        ->passwordRepeatCell())
                ->resignFirstResponder();
            window_->layoutIfNeeded();
            ui::testing::runUntilIdle();
            auto image = ui::Renderer::imageOfView(*window_, device.scale);
            ASSERT_TRUE(image);
            // One image for each pair of theme and device, four in all, for example
            // ChangePasswordDarkPad.png.
            const std::string golden = std::string("app/features/account/password/testing/goldens/ChangePassword") +
                                       (look == testing::LookTheme::Dark ? "Dark" : "Light") + device.name + ".png";
            EXPECT_TRUE(cg::testing::matchesGolden(*image, cg::testing::sourcePath(golden))) << golden;
            window_->setRootViewController(nullptr);
        }
    }
}

// The change against orvane-cloud: a wrong current password is refused with the pool's text and
// changes nothing; the right one changes it, and afterwards only the new password signs in.
class ChangePasswordOnServerTest : public testing::SignInServerTest {
protected:
    void SetUp() override {
        testing::SignInServerTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function, so it has
        // to be checked before the server is used. TearDown still runs after this early return,
        // which is why it tests for a window.
        if (HasFatalFailure() || IsSkipped()) return;
        // The session signs its requests at the clock's time, which the server checks.
        scope_.clock()->setNow(fnd::Date(static_cast<double>(serverNow())));
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        registerPasswordScreens();
        coordinator_ = std::make_shared<PoppingCoordinator>();
    }
    void TearDown() override {
        if (window_) window_->setRootViewController(nullptr);
        window_.reset();
        testing::SignInServerTest::TearDown();
    }
    std::shared_ptr<OVCChangePasswordViewController> pushScreen() {
        auto model = OVCChangePasswordViewModel::initWithOVCUser(session_->user());
        model->setPasswordSecurityLogic(std::make_shared<OVAWSPasswordSecurityLogic>());
        // The change goes through the session that signed in on this server, not through the
        // shared one that ovcAuth() falls back on. setUiDelegate is not called here, so the alert
        // awaited in the test appears only if the screen registers itself with the model.
        model->setOvcAuth(session_);
        model->setDelegate(coordinator_);
        model_ = model;
        auto screen = std::dynamic_pointer_cast<OVCChangePasswordViewController>(
            ControllerRegistry::instantiate("AWS/OVCChangePasswordViewController"));
        screen->setViewModel(model);
        auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        coordinator_->navigation = navigation;
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window_->setRootViewController(navigation);
        window_->makeKeyAndVisible();
        navigation->pushViewController(screen, false);
        window_->layoutIfNeeded();
        ui::testing::runUntilIdle();
        return screen;
    }
    // Runs the main queue, and the manual clock on in small steps (transitions), until `done`.
    static bool waitUntil(const std::function<bool()>& done) {
        // Server answers need the main queue to run, and transitions need the manual clock to
        // move, so the two take turns. 600 steps of 0.05 move the clock on by at most 30. The
        // check after the loop catches a condition met by the last step.
        for (int step = 0; step < 600; ++step) {
            if (fnd::testing::runMainUntil(done, 0.1)) return true;
            ui::testing::advance(0.05);
        }
        return done();
    }
    // A sign-in while the manual clock moves on (the session's delayed steps follow it).
    std::shared_ptr<OVASignInResult> signInOnTheClock(const std::string& email, const std::string& password) {
        testing::ResultBox box;
        service_->signInWithCredentials(OVASignInCredentials(email, password), box.handler());
        // A null result means that no answer came in time, which the callers can tell apart from a
        // sign-in that was answered with a failure.
        if (!waitUntil([&] { return box.count() > 0; })) return nullptr;
        return box.next();
    }
    void enter(const std::string& current, const std::string& proposed) {
        // The proposed password goes into both the new field and the repetition, so the entry
        // differs from an acceptable one only in whether the server knows the current password.
        for (const auto& [id, text] : {std::pair{"changePassword.old", current}, std::pair{"changePassword.new", proposed},
                                        std::pair{"changePassword.repeat", proposed}}) {
            ui::testing::tap(id);
            // Forty deletions are more than the longest text used here, so a second call replaces
            // the first entry instead of adding to it.
            ASSERT_TRUE(ui::testing::deleteBackward(40));
            ASSERT_TRUE(ui::testing::type(text));
        }
    }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<PoppingCoordinator> coordinator_;
    std::shared_ptr<OVCChangePasswordViewModel> model_;
    std::shared_ptr<ui::Window> window_;
};

TEST_P(ChangePasswordOnServerTest, OnlyTheNewPasswordSignsInAfterTheChange) {
    createUser("change@example.com", "Abcdef12");
    const auto first = signIn("change@example.com", "Abcdef12");
    ASSERT_TRUE(first);
    // On failure the message gives the error's domain, code and description, since the result type
    // alone would not tell why the server refused.
    ASSERT_EQ(first->type(), OVASignInResult::kSignedIn)
        << (first->error() ? first->error()->domain + " " + std::to_string(first->error()->code) + " " +
                                 first->error()->localizedDescription()
                           : std::string("no error"));
    auto screen = pushScreen();

    // "Newpass99" is acceptable and repeated exactly, so Done is enabled and the refusal has to
    // come from the server.
    enter("Wrong123", "Newpass99");
    ui::testing::tap(screen->doneItem());
    ASSERT_TRUE(fnd::testing::runMainUntil([] { return ui::testing::presentedAlert() != nullptr; }, 60));
    auto alert = ui::testing::presentedAlert();
    EXPECT_FALSE(alert->message().value_or("").empty());
    EXPECT_TRUE(coordinator_->calls.empty());
    // The button's title is kept as a copy, so the tap can be repeated without reading the alert
    // again.
    const std::string ok = alert->actions().front()->title();
    // The tap is tried again while the clock moves on, until it is accepted. The wait after it
    // makes sure the alert has gone before the fields are used again.
    ASSERT_TRUE(waitUntil([&] { return ui::testing::tapAlertButton(ok); }));
    ASSERT_TRUE(waitUntil([] { return ui::testing::presentedAlert() == nullptr; }));

    enter("Abcdef12", "Newpass99");
    // Shows that the second entry replaced the first: the wrong password must not still stand in
    // front of the right one.
    EXPECT_EQ(model_->passwordOld(), "Abcdef12");
    EXPECT_EQ(model_->passwordNew(), "Newpass99");
    ui::testing::tap(screen->doneItem());
    // An alert ends the wait as well, so a refused change fails at once and its text is printed by
    // the assertion below.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !coordinator_->calls.empty() || ui::testing::presentedAlert(); }, 60));
    ASSERT_EQ(coordinator_->calls, (std::vector<std::string>{"success"}))
        << (ui::testing::presentedAlert() ? ui::testing::presentedAlert()->message().value_or("") : "");

    // Signed out first, so that the two sign-ins below depend on the passwords given and not on
    // the session that made the change.
    signOutHere();
    const auto old = signInOnTheClock("change@example.com", "Abcdef12");
    ASSERT_TRUE(old);
    // The old password is tried before the new one: this proves that the change replaced it and
    // did not merely add a second valid password.
    EXPECT_EQ(old->type(), OVASignInResult::kFailed) << "the old password no longer signs in";
    const auto renewed = signInOnTheClock("change@example.com", "Newpass99");
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->type(), OVASignInResult::kSignedIn);
}

// The whole sequence runs once for each store name, as the changed password has to take effect in
// both.
INSTANTIATE_TEST_SUITE_P(Stores, ChangePasswordOnServerTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
