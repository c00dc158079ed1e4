/*
 * Drives the password screen as a user would, with taps and typing under a clock the tests move on
 * by hand, and checks prompts, errors, handlers and what ends up stored. The base fixture builds a
 * window, a root controller and one screen whose handlers only record their calls. A test adds a
 * profile or a backup, configures the screen, calls show() for an entry point and then enter() for
 * each entry, which also runs the delayed steps. Stored results are read back from the database
 * and the count of wrong entries from the limiter of the profile's key. Two derived fixtures
 * repeat the setup for a tablet and for image comparison.
 */
#include "app/shell/app/lock/PasscodeViewController.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/backup/BackupFilePassword.h"
#include "app/shell/app/lock/ForgotPasswordScreen.h"
#include "app/shell/app/lock/PasscodeKeyboard.h"
#include "app/shell/app/lock/PasswordAttemptLimiter.h"
#include "app/shell/app/lock/PasswordView.h"
#include "app/kit/navigation/NavigationControllerDelegate.h"
#include "app/shell/app/testing/LockTestFixture.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Expected texts go through the same localization lookup by key, so the checks don't depend on the
// wording of a translation.
std::string text(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// A backup file as the backups hand it over: an object that knows its own password.
class FakeBackup : public fnd::Object, public BackupFilePassword {
public:
    // Derives from both bases because the screen takes an fnd::Object and has to find the
    // BackupFilePassword in it.
    explicit FakeBackup(std::string password) : password_(std::move(password)) {}
    bool correctInputPassword(const std::string& password) override {
        // Counts right and wrong tries alike, so a test can prove that one entry led to exactly
        // one check.
        ++checks;
        // A backup made with an empty password accepts whatever is typed; otherwise the match has
        // to be exact.
        return password_.empty() || password == password_;
    }
    int checks = 0;

private:
    std::string password_;
};

// The forgotten-password form as the password screen sees it.
class FakeForgotPassword : public ui::ViewController, public ForgotPasswordScreen {
public:
    // The parameter hides the field of the same name, hence the explicit this->. The account is
    // kept so that a test can compare it with the profile being unlocked.
    void setAccount(std::shared_ptr<UserAccount> account) override { this->account = account; }
    // Keeps the handler without running it: the test calls it later, at the moment the real form
    // would report that the password is gone.
    void setResetHandler(std::function<void()> handler) override {
        resetHandler = std::move(handler);
    }
    std::shared_ptr<UserAccount> account;
    std::function<void()> resetHandler;
};

// One value for each of the screen's six entry points, so that tables of cases can name the flow
// and show() can start it.
enum class Entry { Enabling, Changing, TurningOff, Login, EditLogin, Sharing };

// Shared ground for the tests here. It owns the window, the presenting controller and the screen,
// and counts what the screen's handlers report. The constructor's parameters let derived fixtures
// pick another text measurer or device while SetUp stays the same.
class PasscodeViewControllerTest : public testing::LockTest {
protected:
    explicit PasscodeViewControllerTest(
        Measurer measurer = Measurer::FixedWidth,
        const ui::Environment& environment = ui::Environment::phone())
        : LockTest(measurer, environment) {}

    void SetUp() override {
        // The base goes first: the screen size read next and the accounts_ handed to the screen
        // below come from what it has prepared.
        LockTest::SetUp();
        const auto size = ui::Environment::current().screenSize;
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        // A screen made for this test instead of PasscodeViewController::instance(), so flags,
        // counters and handlers left by one test can't reach the next.
        screen_ = ui::create<PasscodeViewController>();
        screen_->setAccountsProvider(accounts_);
        screen_->setSuccessHandler([this] {
            ++successes_;
            // Read inside the handler because the screen forgets the password as soon as the
            // handler has run; a look after the flow would find an empty string in every case.
            passwordsSeen_.push_back(screen_->enteredPassord());
        });
        screen_->setCancelHandler([this] { ++cancels_; });
    }
    void TearDown() override {
        // The biometric script is shared by the whole process, so replies still queued here would
        // answer a prompt in a later test.
        ui::BiometricsScript::reset();
        // Lets pending work finish while the screen and the counters its handlers write to still
        // exist; only then is the screen released.
        ui::testing::runUntilIdle();
        screen_.reset();
        LockTest::TearDown();
    }

    // Starts the flow over root_ and runs the loop until the presentation has finished, so callers
    // can look at the screen or type straight away. Profile, mode, switching flag and custom title
    // have to be set before the call.
    void show(Entry entry) {
        switch (entry) {
            case Entry::Enabling:
                screen_->showForEnablingPasscodeInViewController(root_);
                break;
            case Entry::Changing:
                screen_->showForChangingPasscodeInViewController(root_);
                break;
            case Entry::TurningOff:
                screen_->showForTurningOffPasscodeInViewController(root_);
                break;
            case Entry::Login:
                screen_->showForLoginInViewController(root_);
                break;
            case Entry::EditLogin:
                screen_->showForEditLoginInViewController(root_);
                break;
            case Entry::Sharing:
                screen_->showForSharingInViewController(root_);
                break;
        }
        ui::testing::runUntilIdle();
    }
    // One entry as the user makes it, in the mode the screen shows, then the step that follows.
    void enter(const std::string& entry) {
        // The mode is taken from the entry view and not from the profile, since a change that
        // switches modes shows one mode for the old password and the other for the new one.
        if (screen_->passcodeView()->isSimple()) {
            for (char digit : entry) {
                // Each character becomes its own key tap, so "2580" taps keypad.2, keypad.5,
                // keypad.8 and keypad.0. Entries for the simple mode therefore have to consist of
                // digits.
                ASSERT_TRUE(ui::testing::tap(std::string("keypad.") + digit)) << digit;
            }
            // The keypad has no OK key: the entry view hands over a complete entry by itself after
            // this delay. The free field needs no such wait because its OK button ends the entry.
            ui::testing::advance(PasswordView::kValidationDelay);
        } else {
            ASSERT_TRUE(ui::testing::type("auth.password.field", entry));
            ASSERT_TRUE(ui::testing::tap("auth.password.ok"));
        }
        settle();
    }
    // Runs the step delays, the prompt reset and a closing that follows a success.
    void settle() {
        // The three delays add up to 0.55 s of test time. That matters where a limiter wait is
        // running, because part of the wait has already passed when enter() returns.
        ui::testing::advance(PasscodeViewController::kStepDelay);
        ui::testing::advance(PasscodeViewController::kPromptResetDelay);
        ui::testing::advance(PasscodeViewController::kHandlerDelay);
        ui::testing::runUntilIdle();
    }
    // Looks for whatever is presented on top, so it also tells when the screen has been dismissed
    // together with its navigation controller.
    bool shown() const { return ui::testing::topPresentedViewController() != nullptr; }
    // Asks for two buttons with the forgotten-password one second, so that some other alert on
    // show doesn't pass for the offer.
    bool forgotAlertShows() const {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->actions().size() == 2 &&
               alert->actions()[1]->title() == text("ForgotPassword");
    }
    // Loads the profile again from the database. The object a test holds may carry changes that
    // were not saved, so only the copy made here proves what was stored.
    UserAccountPtr reread(const UserAccountPtr& profile) {
        return store_->reloadFromDataBase(profile);
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<PasscodeViewController> screen_;
    int successes_ = 0;
    int cancels_ = 0;
    std::vector<std::string> passwordsSeen_;
};

// Every flow driven through the entry view: what each entry shows, what is stored at the end
// and which handler ran. Entries are typed in the mode the screen shows, which the table states.
TEST_F(PasscodeViewControllerTest, FlowsThroughTheEntryView) {
    // One entry with the state the screen has to be in before it is typed. Checking mode and
    // prompt first shows a step that went wrong where it happened, not at the end of the flow.
    struct Step {
        std::string entry;
        bool simple;
        const char* promptKey;  // the prompt on show before the entry
    };
    struct Case {
        const char* name;
        Entry entry;
        std::string password;  // the profile's password before
        bool storedSimple;     // the profile's mode before
        // While switching, this is the mode being switched to. With false here and switching set,
        // the old password is still asked on the keypad, the opposite of the target, and the new
        // one in the free field.
        bool targetSimple;     // isSimple as the caller sets it
        bool switching;
        std::vector<Step> steps;
        const char* titleKey;
        std::string passwordAfter;
        bool simpleAfter;
        // What the success handler reads from enteredPassord. Flows that save a new password give
        // it an empty string; flows that only check or remove one give it the password that
        // passed.
        std::vector<std::string> enteredSeen;
    };
    // The key is named for the old password, but the enabling flow shows the same prompt for its
    // first entry, and again after a confirmation that differs. The prompt under newKey appears
    // only in the changing flow.
    const char* oldKey = "AccountPasswordPlaceholder";
    const char* newKey = "AccountNewPassword";
    const char* confirmKey = "AccountConfirmPasswordPlaceholder";
    // In the case where the confirmation differs, 1111 followed by 2222 discards both and returns
    // to the first prompt; 3333 typed twice is then saved. Both the first choice and the failed
    // confirmation have to be gone by then.
    const Case cases[] = {
        {"enabling, simple",
         Entry::Enabling,
         "",
         true,
         true,
         false,
         {{"2580", true, oldKey}, {"2580", true, confirmKey}},
         "ProfileChangePIN",
         "2580",
         true,
         {""}},
        {"enabling, free",
         Entry::Enabling,
         "",
         true,
         false,
         false,
         {{"open sesame", false, oldKey}, {"open sesame", false, confirmKey}},
         "ProfileChangePIN",
         "open sesame",
         false,
         {""}},
        {"enabling, confirmation differs once",
         Entry::Enabling,
         "",
         true,
         true,
         false,
         {{"1111", true, oldKey},
          {"2222", true, confirmKey},
          {"3333", true, oldKey},
          {"3333", true, confirmKey}},
         "ProfileChangePIN",
         "3333",
         true,
         {""}},
        {"changing",
         Entry::Changing,
         "1234",
         true,
         true,
         false,
         {{"1234", true, oldKey}, {"5678", true, newKey}, {"5678", true, confirmKey}},
         "ChangePinCellTitle",
         "5678",
         true,
         {""}},
        {"changing, wrong old password first",
         Entry::Changing,
         "1234",
         true,
         true,
         false,
         {{"0000", true, oldKey},
          {"1234", true, oldKey},
          {"5678", true, newKey},
          {"5678", true, confirmKey}},
         "ChangePinCellTitle",
         "5678",
         true,
         {""}},
        {"switching simple to free",
         Entry::Changing,
         "1234",
         true,
         false,
         true,
         {{"1234", true, oldKey}, {"word", false, newKey}, {"word", false, confirmKey}},
         "ChangePinCellTitle",
         "word",
         false,
         {""}},
        {"switching free to simple",
         Entry::Changing,
         "word",
         false,
         true,
         true,
         {{"word", false, oldKey}, {"4321", true, newKey}, {"4321", true, confirmKey}},
         "ChangePinCellTitle",
         "4321",
         true,
         {""}},
        {"turning off",
         Entry::TurningOff,
         "1234",
         true,
         true,
         false,
         {{"1234", true, oldKey}},
         "DeletePinCellTitle",
         "",
         true,
         {"1234"}},
        {"log-in",
         Entry::Login,
         "1234",
         true,
         true,
         false,
         {{"1234", true, oldKey}},
         "LoginButtonTitle",
         "1234",
         true,
         {"1234"}},
        {"edit log-in, free",
         Entry::EditLogin,
         "word",
         false,
         false,
         false,
         {{"nope", false, oldKey}, {"word", false, oldKey}},
         "LoginButtonTitle",
         "word",
         false,
         {"word"}},
        {"sharing",
         Entry::Sharing,
         "1234",
         true,
         true,
         false,
         {{"1234", true, oldKey}},
         "AboutShare",
         "1234",
         true,
         {"1234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen and the counters serve every case of the table, so these two start afresh
        // each time. cancels_ is left to add up and is checked once after the loop: no completed
        // flow may call the cancel handler.
        successes_ = 0;
        passwordsSeen_.clear();
        auto profile = addProfile(c.name, c.password, c.storedSimple, true, false);
        // Everything is set again for each case, because the same screen still holds the previous
        // case's profile and mode.
        screen_->setUserAccountOrBackupFileInfo(profile);
        screen_->setIsSimple(c.targetSimple);
        screen_->setIsUserSwitchingBetweenPasscodeModes(c.switching);
        show(c.entry);
        ASSERT_TRUE(shown());
        EXPECT_EQ(screen_->title(), text(c.titleKey));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(i);
            ASSERT_TRUE(shown());
            EXPECT_EQ(screen_->passcodeView()->isSimple(), step.simple);
            EXPECT_EQ(screen_->enterPasscodeLabel()->text(), text(step.promptKey));
            enter(step.entry);
        }
        EXPECT_FALSE(shown());
        EXPECT_EQ(successes_, 1);
        EXPECT_EQ(passwordsSeen_, c.enteredSeen);
        EXPECT_EQ(screen_->enteredPassord(), "");
        // The switching flag has to fall when a flow ends. Left on, it would make the next showing
        // ask for the old password in the wrong mode.
        EXPECT_FALSE(screen_->isUserSwitchingBetweenPasscodeModes());
        // What the profile list and the keychain hold now.
        auto stored = reread(profile);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->hasPassword(), !c.passwordAfter.empty());
        // Also covers the profile whose password was turned off: it has to accept the empty
        // string.
        EXPECT_TRUE(stored->isValidPassword(c.passwordAfter));
        EXPECT_EQ(stored->isSimplePassword(), c.simpleAfter);
    }
    EXPECT_EQ(cancels_, 0);
}

// The four rows of the validation, each from the state that selects it.
TEST_F(PasscodeViewControllerTest, ValidationRows) {
    struct Case {
        const char* name;
        std::string password;
        Entry entry;
        std::vector<std::string> before;  // entries that bring the screen to the row
        std::string entryText;
        // Tells whether the entry was taken as a step, not whether it was correct: a confirmation
        // that differs answers true because it moves the flow back to the new password.
        bool answer;
        // The screen's own count and the limiter's are stated apart because they differ: a wrong
        // old password during a change counts with the limiter but leaves the screen's count at 0.
        int64_t errorCount;
        int64_t limiterCount;
        bool askingNew;
        bool confirming;
        const char* errorKey;  // the error line after the step, none when hidden
    };
    const Case cases[] = {
        {"1: wrong log-in",
         "1234",
         Entry::Login,
         {},
         "0000",
         false,
         1,
         1,
         false,
         false,
         "ErrorLoginMessage"},
        {"1: turning off, right",
         "1234",
         Entry::TurningOff,
         {},
         "1234",
         true,
         0,
         0,
         false,
         false,
         nullptr},
        {"2: first entry without a password",
         "",
         Entry::Enabling,
         {},
         "1111",
         true,
         0,
         0,
         false,
         true,
         nullptr},
        {"3: confirmation differs",
         "",
         Entry::Enabling,
         {"1111"},
         "2222",
         true,
         0,
         0,
         true,
         false,
         "ErrorAccountPasswordConfirmationMessage"},
        {"4: wrong old password",
         "1234",
         Entry::Changing,
         {},
         "0000",
         false,
         0,
         1,
         false,
         false,
         "ErrorLoginMessage"},
        {"4: right old password",
         "1234",
         Entry::Changing,
         {},
         "1234",
         true,
         0,
         0,
         true,
         false,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new profile for each row brings its own limiter key, so the failure counts start at
        // zero whatever the rows before did.
        auto profile = addProfile(c.name, c.password, true, true, false);
        screen_->setUserAccountOrBackupFileInfo(profile);
        screen_->setIsSimple(true);
        show(c.entry);
        for (const auto& entry : c.before) {
            enter(entry);
        }
        // Entries that prepare a row record push transitions too. In the row with the differing
        // confirmation, 1111 has already caused one, which would hide a missing transition for
        // 2222.
        ui::AnimationLog::shared().clear();
        // Calls the validation directly, past the entry view, to get at its answer. The answer
        // comes at once, while the visible step follows only when settle() runs the delays.
        EXPECT_EQ(screen_->validatePasscode(c.entryText), c.answer);
        settle();
        EXPECT_EQ(screen_->errorPasswordCount(), c.errorCount);
        EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), c.limiterCount);
        // The row that turns the password off with the right entry has closed the screen by now,
        // so there is no step or error line left to look at.
        if (shown()) {
            EXPECT_EQ(screen_->isUserBeingAskedForNewPasscode(), c.askingNew);
            EXPECT_EQ(screen_->isUserConfirmingPasscode(), c.confirming);
            EXPECT_EQ(screen_->failedAttemptLabel()->isHidden(), c.errorKey == nullptr);
            if (c.errorKey) {
                EXPECT_EQ(screen_->failedAttemptLabel()->text(), text(c.errorKey));
            }
            // A new step comes with the push transition over the steps' container.
            bool swiped = false;
            for (const auto& record : ui::AnimationLog::shared().entries()) {
                swiped = swiped || (record.name == PasscodeViewController::kStepTransitionKey &&
                                    record.duration == 0.15);
            }
            // A transition is expected exactly when a new step begins. A wrong password stays on
            // the same step, so its error has to appear without the push.
            EXPECT_EQ(swiped, c.askingNew || c.confirming);
            screen_->cancel();
            ui::testing::runUntilIdle();
        }
        EXPECT_FALSE(shown());
    }
}

// Enters four wrong passwords in each flow. Only the edit log-in of a profile that allows a reset
// may offer the form, at the third entry and again at the fourth; the other flows have to stay
// silent with the same number of failures.
TEST_F(PasscodeViewControllerTest, ForgottenPasswordAlertOnlyInEditLogInFromTheThirdWrongEntry) {
    struct Case {
        const char* name;
        Entry entry;
        bool enableReset;
        bool offered;
    };
    const Case cases[] = {
        {"edit log-in", Entry::EditLogin, true, true},
        {"edit log-in, reset not allowed", Entry::EditLogin, false, false},
        {"log-in", Entry::Login, true, false},
        {"sharing", Entry::Sharing, true, false},
        {"changing: wrong old passwords", Entry::Changing, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile = addProfile(c.name, "1234", true, c.enableReset, false);
        screen_->setUserAccountOrBackupFileInfo(profile);
        screen_->setIsSimple(true);
        show(c.entry);
        for (int wrong = 1; wrong <= 4; ++wrong) {
            SCOPED_TRACE(wrong);
            // From the fourth wrong entry on, a check waits its turn.
            ui::testing::advance(PasswordAttemptLimiter::waitAfterFailures(wrong - 1));
            enter("9999");
            EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), wrong);
            // By the next showing the count has to be back at zero: one case ends at 4 and the
            // following one expects 1 after its first wrong entry.
            EXPECT_EQ(screen_->errorPasswordCount(), c.entry == Entry::Changing ? 0 : wrong);
            EXPECT_EQ(forgotAlertShows(), c.offered && wrong >= 3);
            // Closes the alert before the next round so that the next entry is made on the
            // password screen itself.
            if (ui::testing::presentedAlert()) {
                ASSERT_TRUE(ui::testing::tapAlertButton(text("CloseButtonTitle")));
            }
        }
        screen_->cancel();
        ui::testing::runUntilIdle();
    }
}

// Follows the offer through to its end: the form is pushed in the screen's own navigation
// controller with the profile under log-in, and its reset handler finishes the flow as a
// successful password would.
TEST_F(PasscodeViewControllerTest, ForgottenPasswordFormGetsTheProfileAndClosesLikeALogIn) {
    auto fake = ui::create<FakeForgotPassword>();
    // The factory returns the same object each time, so the form the screen pushes is the one the
    // test can inspect. The registry outlives the test, which is why the entry is removed at the
    // end.
    ControllerRegistry::add(PasscodeViewController::kForgotPasswordIdentifier,
                            [fake] { return std::static_pointer_cast<ui::ViewController>(fake); });
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    show(Entry::EditLogin);
    for (int wrong = 0; wrong < 3; ++wrong) {
        enter("9999");
    }
    ASSERT_TRUE(ui::testing::tapAlertButton(text("ForgotPassword")));
    ui::testing::advance(1);
    auto navigation = screen_->navigationController();
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), fake);
    EXPECT_EQ(fake->account, profile);
    ASSERT_TRUE(fake->resetHandler);

    // The form removed the password and hands back: the screen closes, then the handler runs.
    profile->setPassword("");
    fake->resetHandler();
    settle();
    EXPECT_FALSE(shown());
    EXPECT_EQ(successes_, 1);
    // The handler runs with an empty password because no typed entry passed a check.
    EXPECT_EQ(passwordsSeen_, std::vector<std::string>{""});
    ControllerRegistry::remove(PasscodeViewController::kForgotPasswordIdentifier);
}

// Covers the refusal during a wait, both for a log-in and for the old password of a change.
TEST_F(PasscodeViewControllerTest, ChecksWaitWhileTheLimiterSaysSo) {
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    show(Entry::Login);
    for (int wrong = 0; wrong < 4; ++wrong) {
        ui::testing::advance(PasswordAttemptLimiter::waitAfterFailures(wrong));
        enter("0000");
    }
    // The fourth wrong entry asks for a second's wait: the label says so.
    EXPECT_NE(screen_->failedAttemptLabel()->text().find('1'), std::string::npos);
    EXPECT_NE(screen_->failedAttemptLabel()->text(), text("ErrorLoginMessage"));
    // The right password during the wait is not even checked.
    EXPECT_FALSE(screen_->validatePasscode("1234"));
    settle();
    EXPECT_TRUE(shown());
    // A refused entry isn't a wrong one: the count stays at the four real failures.
    EXPECT_EQ(screen_->errorPasswordCount(), 4);
    EXPECT_FALSE(screen_->failedAttemptLabel()->isHidden());
    ui::testing::advance(1);
    enter("1234");
    EXPECT_FALSE(shown());
    EXPECT_EQ(successes_, 1);
    // A password that passes clears the count from 4 to 0, so the second half of the test has to
    // build up four failures again.
    EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), 0);

    // The old password of a change is rationed the same way.
    for (int wrong = 0; wrong < 4; ++wrong) {
        ui::testing::advance(PasswordAttemptLimiter::waitAfterFailures(wrong));
        // A temporary limiter is enough because the count belongs to the profile's key, not to the
        // object: the screen's own limiter sees these failures.
        PasswordAttemptLimiter(profile->primaryKey()).recordFailure();
    }
    show(Entry::Changing);
    EXPECT_FALSE(screen_->validatePasscode("1234"));
    settle();
    EXPECT_FALSE(screen_->isUserBeingAskedForNewPasscode());
    EXPECT_FALSE(screen_->failedAttemptLabel()->isHidden());
}

// Cancels at the last possible moment, with the new password typed once and its confirmation still
// open. Nothing may have been saved by then, neither in the profile object nor in its stored row,
// and the flags of the flow have to be cleared.
TEST_F(PasscodeViewControllerTest, CancelInTheMiddleOfAChangeKeepsThePassword) {
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    screen_->setIsSimple(true);
    show(Entry::Changing);
    enter("1234");
    enter("5678");
    ASSERT_TRUE(screen_->isUserConfirmingPasscode());
    ASSERT_TRUE(ui::testing::tap("passcode.cancel"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(shown());
    EXPECT_EQ(cancels_, 1);
    EXPECT_EQ(successes_, 0);
    EXPECT_FALSE(screen_->isUserChangingPasscode());
    EXPECT_FALSE(screen_->isUserConfirmingPasscode());
    EXPECT_FALSE(screen_->isUserBeingAskedForNewPasscode());
    EXPECT_TRUE(profile->isValidPassword("1234"));
    EXPECT_TRUE(reread(profile)->isValidPassword("1234"));
}

// A profile-list write that fails halfway through a change leaves the stored password and mode
// as they were: the keychain only follows a written row.
TEST_F(PasscodeViewControllerTest, AFailedSaveLeavesTheStoredPasswordAndModeAsTheyWere) {
    auto profile = addProfile("Home", "1234");
    // The trigger makes each UPDATE of the account table fail with an abort, so the save at the
    // end of the change is refused by the database itself.
    ASSERT_EQ(accounts_->executeSQL("CREATE TRIGGER refuse_edit BEFORE UPDATE ON account "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"),
              SQLITE_DONE);
    screen_->setUserAccountOrBackupFileInfo(profile);
    screen_->setIsSimple(false);
    screen_->setIsUserSwitchingBetweenPasscodeModes(true);
    show(Entry::Changing);
    enter("1234");
    enter("word");
    enter("word");
    // The screen closes even though the save failed, so the stored data is the only thing that
    // tells the outcomes apart.
    EXPECT_FALSE(shown());
    ASSERT_EQ(accounts_->executeSQL("DROP TRIGGER refuse_edit"), SQLITE_DONE);
    // The check needs a fresh copy from the database: the object given to the screen says nothing
    // certain about what was written.
    auto stored = reread(profile);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isValidPassword("1234"));
    EXPECT_FALSE(stored->isValidPassword("word"));
    EXPECT_TRUE(stored->isSimplePassword());
}

// A change closed from outside (no handler runs) must not let the next change skip the old
// password.
TEST_F(PasscodeViewControllerTest, AChangeClosedFromOutsideStartsAgainAtTheOldPassword) {
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    show(Entry::Changing);
    enter("1234");
    ASSERT_TRUE(screen_->isUserBeingAskedForNewPasscode());
    // Dismisses from the presenting side, past cancel(), so the screen gets no call that would
    // reset its flow. The next entry point has to do that.
    root_->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
    ASSERT_FALSE(shown());

    show(Entry::Changing);
    EXPECT_EQ(screen_->enterPasscodeLabel()->text(), text("AccountPasswordPlaceholder"));
    // Two equal entries are chosen on purpose. If the screen still thought it was asking for a new
    // password, the first 9999 would be the new one and the second its confirmation, and the
    // profile would be saved with it.
    enter("9999");
    enter("9999");
    EXPECT_TRUE(shown());
    EXPECT_EQ(screen_->failedAttemptLabel()->text(), text("ErrorLoginMessage"));
    EXPECT_TRUE(reread(profile)->isValidPassword("1234"));
}

// Each title set by a caller is followed by a showing of the same flow without one, for log-in and
// sharing, to prove that the default title returns.
TEST_F(PasscodeViewControllerTest, CustomTitleLastsOneShowing) {
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    struct Case {
        Entry entry;
        std::string custom;
        std::string title;
    };
    const Case cases[] = {
        {Entry::Login, "Restore Backup", "Restore Backup"},
        {Entry::Login, "", text("LoginButtonTitle")},
        {Entry::Sharing, "Share Home", "Share Home"},
        {Entry::Sharing, "", text("AboutShare")},
        {Entry::EditLogin, "Open Home", "Open Home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // An empty entry means that setCustomTitle isn't called at all, so the row tests that the
        // screen dropped the earlier title by itself.
        if (!c.custom.empty()) {
            screen_->setCustomTitle(c.custom);
        }
        show(c.entry);
        EXPECT_EQ(screen_->title(), c.title);
        screen_->cancel();
        ui::testing::runUntilIdle();
        EXPECT_EQ(screen_->customTitle(), "");
    }
}

// A backup takes the place of a profile in the log-in flow: wrong entries show the same error and
// raise the screen's count, and the password that passes reaches the handler.
TEST_F(PasscodeViewControllerTest, BackupCheckWorksWithoutAProfile) {
    auto backup = std::make_shared<FakeBackup>("vault");
    screen_->setUserAccountOrBackupFileInfo(backup);
    EXPECT_EQ(screen_->userAccount(), nullptr);
    EXPECT_EQ(screen_->backupFileInfo(), backup);
    // The password contains letters, so it can be typed only in the free field.
    screen_->setIsSimple(false);
    screen_->setCustomTitle("Restore");
    show(Entry::Login);
    enter("wrong");
    EXPECT_TRUE(shown());
    EXPECT_EQ(screen_->errorPasswordCount(), 1);
    EXPECT_EQ(screen_->failedAttemptLabel()->text(), text("ErrorLoginMessage"));
    enter("vault");
    EXPECT_FALSE(shown());
    EXPECT_EQ(backup->checks, 2);
    EXPECT_EQ(passwordsSeen_, std::vector<std::string>{"vault"});
    EXPECT_EQ(screen_->enteredPassord(), "");

    // A profile given afterwards replaces the backup.
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    EXPECT_EQ(screen_->backupFileInfo(), nullptr);
    EXPECT_EQ(screen_->userAccount(), profile);
}

// A biometric unlock fills the four places and closes without typing; the handler never sees
// a password typed in an earlier showing, not even another profile's.
TEST_F(PasscodeViewControllerTest, BiometricUnlockLeavesNoPasswordForTheHandler) {
    auto home = addProfile("Home", "1234");
    auto work = addProfile("Work", "2468", true, true, false);
    work->setUseTouchID(true);
    screen_->setUserAccountOrBackupFileInfo(home);
    show(Entry::Login);
    enter("1234");
    ASSERT_EQ(passwordsSeen_, std::vector<std::string>{"1234"});

    ui::BiometricsScript::setAvailable(ui::BiometryType::FaceID);
    ui::BiometricsScript::queueSuccess();
    // One recorded failure gives the unlock something to clear; without it the zero expected below
    // would prove nothing.
    PasswordAttemptLimiter(work->primaryKey()).recordFailure();
    screen_->setUserAccountOrBackupFileInfo(work);
    show(Entry::Login);
    ui::BiometricsScript::waitForReplies();
    ui::testing::runUntilIdle();
    auto application = ui::Application::sharedApplication();
    // Touches are blocked from the successful reply until the screen begins to close, 0.1 s to
    // fill the places and another 0.5 s after that, so nothing can be typed in between.
    EXPECT_TRUE(application->isIgnoringInteractionEvents());
    ui::testing::advance(PasscodeViewController::kBiometricFillDelay);
    for (size_t place = 0; place < 4; ++place) {
        EXPECT_TRUE(screen_->passcodeView()->digitTextField(place)->isSecureTextEntry()) << place;
    }
    ui::testing::advance(PasscodeViewController::kBiometricCloseDelay);
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    settle();
    EXPECT_FALSE(shown());
    EXPECT_EQ(passwordsSeen_, (std::vector<std::string>{"1234", ""}));
    EXPECT_EQ(PasswordAttemptLimiter(work->primaryKey()).failureCount(), 0);
    // Only Work was set to use biometrics, so the earlier log-in to Home must not have asked for
    // them.
    EXPECT_EQ(ui::BiometricsScript::prompts().size(), 1u);

    // A failed biometric check leaves the password entry.
    ui::BiometricsScript::queueFailure(ui::AuthenticationErrorCode::UserCancel);
    show(Entry::Login);
    ui::BiometricsScript::waitForReplies();
    ui::testing::advance(1);
    EXPECT_TRUE(shown());
    EXPECT_FALSE(application->isIgnoringInteractionEvents());
    enter("2468");
    EXPECT_EQ(passwordsSeen_, (std::vector<std::string>{"1234", "", "2468"}));
}

// Checks how the screen is wrapped and laid out on a phone, and that the registry and instance()
// agree on the shared screen.
TEST_F(PasscodeViewControllerTest, PresentedInANavigationControllerThatCannotBeSwipedAway) {
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    show(Entry::Login);
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        ui::testing::topPresentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->topViewController(), screen_);
    EXPECT_TRUE(navigation->isModalInPresentation());
    ASSERT_TRUE(screen_->navDelegate());
    EXPECT_EQ(navigation->delegate(), screen_->navDelegate());
    EXPECT_EQ(screen_->navigationItem()->rightBarButtonItem(), screen_->cancelItem());
    EXPECT_EQ(screen_->cancelItem()->title(), text("CancelButtonTitle"));
    EXPECT_TRUE(screen_->passcodeView()->keyboard()->isVisible());
    // The entry sits below the prompt and the error line below the entry.
    window_->layoutIfNeeded();
    const auto prompt = screen_->enterPasscodeLabel()->frame();
    const auto entry = screen_->passcodeView()->frame();
    const auto error = screen_->failedAttemptLabel()->frame();
    const double promptBottom = prompt.origin.y + prompt.height();
    EXPECT_DOUBLE_EQ(entry.height(), 46);
    // With a height of 46 and its centre 25 below the prompt, the entry reaches from 2 to 48
    // points below it. The error line is centred at 73, another 48 points down.
    EXPECT_NEAR(entry.origin.y + entry.height() / 2, promptBottom + 25, 1e-9);
    EXPECT_NEAR(error.origin.y + error.height() / 2, promptBottom + 73, 1e-9);
    EXPECT_DOUBLE_EQ(error.origin.x, 15);
    EXPECT_DOUBLE_EQ(error.width(), window_->bounds().width() - 30);
    screen_->cancel();
    ui::testing::runUntilIdle();

    // The registry answers the one screen of the process.
    EXPECT_EQ(ControllerRegistry::instantiate(PasscodeViewController::kClassName),
              PasscodeViewController::instance());
}

// Runs the base setup in the tablet environment, where the screen is presented differently.
class PasscodeViewControllerPadTest : public PasscodeViewControllerTest {
protected:
    PasscodeViewControllerPadTest()
        : PasscodeViewControllerTest(Measurer::FixedWidth, ui::Environment::pad()) {}
};

// On a tablet the screen has a fixed size and leaves the presenting context around it, hence the
// view behind it that catches taps. That view has to go after a success too, or it would stay over
// the content; the screen holds it weakly, so the getter answers null once it is gone.
TEST_F(PasscodeViewControllerPadTest, TabletShowsItOverTheContextWithATapViewBehind) {
    auto profile = addProfile("Home", "1234");
    screen_->setUserAccountOrBackupFileInfo(profile);
    show(Entry::Login);
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        ui::testing::topPresentedViewController());
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->modalPresentationStyle(), ui::ModalPresentationStyle::CurrentContext);
    EXPECT_EQ(navigation->preferredContentSize(), fnd::Size(375, 562));
    ASSERT_TRUE(screen_->tapView());
    enter("1234");
    EXPECT_FALSE(shown());
    EXPECT_EQ(screen_->tapView(), nullptr);
    EXPECT_EQ(successes_, 1);
}

// Uses the drawing measurer and the lock drawing colors for comparison with stored images. The
// colors are chosen in the constructor, which runs before SetUp creates the window and the screen.
class PasscodeViewControllerRenderTest : public PasscodeViewControllerTest {
protected:
    PasscodeViewControllerRenderTest() : PasscodeViewControllerTest(Measurer::Drawing) {
        useLockDrawingColors();
    }
    void expectGolden(const std::string& name) {
        window_->layoutIfNeeded();
        // The whole window is drawn, so the picture includes the navigation bar and the keypad
        // along with the screen.
        auto image = ui::Renderer::imageOfView(*window_, 1, true);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/shell/app/lock/testing/goldens/" + name + ".png")));
    }
};

// Taps two of the four digits: the picture shows filled and empty places side by side, and an
// incomplete entry starts no validation that could change it.
TEST_F(PasscodeViewControllerRenderTest, SimpleEntryWithItsKeypad) {
    auto profile = addProfile("Home", "");
    screen_->setUserAccountOrBackupFileInfo(profile);
    screen_->setIsSimple(true);
    show(Entry::Enabling);
    ASSERT_TRUE(ui::testing::tap("keypad.1"));
    ASSERT_TRUE(ui::testing::tap("keypad.2"));
    expectGolden("PasscodeSimple");
}

// enter() has already run the prompt's reset delay, so the picture shows the resting state after a
// wrong password, with the error line visible.
TEST_F(PasscodeViewControllerRenderTest, FreeEntryAfterAWrongPassword) {
    auto profile = addProfile("Home", "word", false);
    screen_->setUserAccountOrBackupFileInfo(profile);
    screen_->setIsSimple(false);
    show(Entry::Login);
    enter("wrong");
    expectGolden("PasscodeFree");
}

}  // namespace
}  // namespace orv
