/*
 * Drives the lock screen through its real controls and checks what the application delegate, the
 * attempt limiter, the profile list and the keychain record as a result. Each test adds profiles
 * through the fixture, presents the screen, then types a code on the keypad or text into the free
 * field and moves the test clock over the screen's delays. The order of the recorded delegate
 * calls is the main evidence that a profile was opened, refused or never checked. The later tests
 * draw the window and compare its layout and, in some cases, its pixels with stored images.
 */
#include "app/shell/app/lock/AuthViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/foundation/files/HashFunctions.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/lock/PasscodeKeyboard.h"
#include "app/shell/app/lock/PasswordAttemptLimiter.h"
#include "app/shell/app/lock/PasswordView.h"
#include "app/shell/app/testing/LockTestFixture.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/FloatingLabelTextField.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Expected texts are looked up by key, so the tests compare with what the current interface
// language yields rather than with fixed wording.
std::string lockText(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Shared steps for the lock tests. present() has to run before the typing helpers, which act on
// the controls of the screen now shown. Inside namespace orv a plain `testing` means orv::testing,
// which is why GoogleTest's own names further down carry a leading `::`.
class AuthViewControllerTest : public testing::LockTest {
protected:
    // Fixed-width measuring is the default for the tests of behaviour; those that draw the screen
    // pass Measurer::Drawing instead.
    explicit AuthViewControllerTest(Measurer measurer = Measurer::FixedWidth)
        : LockTest(measurer) {}

    // The lock as the application delegate shows it: "AuthControllerID" presented over the
    // window's root.
    std::shared_ptr<AuthViewController> present(fnd::Size windowSize = {375, 812}) {
        // The window must be key and visible, with a root controller in place, before the lock can
        // be presented over it and tapped.
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, windowSize.width, windowSize.height));
        root_ = ui::create<ui::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
            ControllerRegistry::instantiate(AuthViewController::kStoryboardIdentifier));
        EXPECT_TRUE(navigation);
        // The registry makes a navigation controller; the lock itself is its top controller. The
        // null check lets a wrong type end as a reported failure and a null return, which each
        // test then asserts on.
        auto screen = std::dynamic_pointer_cast<AuthViewController>(
            navigation ? navigation->topViewController() : nullptr);
        EXPECT_TRUE(screen);
        if (!screen) {
            return nullptr;
        }
        // The provider has to be set before the presentation below: the screen falls back to the
        // shared list if none is set by the time its view loads.
        screen->setAccountsProvider(accounts_);
        root_->presentViewController(navigation, false, nullptr);
        ui::testing::runUntilIdle();
        return screen;
    }
    // Enters a code key by key, then waits out the pause before the entry is validated, so callers
    // see the result of the check on return. An ASSERT in here leaves only this helper, not the
    // calling test.
    void typeCode(const std::string& code) {
        for (char digit : code) {
            ASSERT_TRUE(ui::testing::tap(std::string("keypad.") + digit)) << digit;
        }
        ui::testing::advance(PasswordView::kValidationDelay);
    }
    // Sets the free field's text directly and submits it with the log-in button. The first
    // runUntilIdle lets pending work, such as the change of layout after selectProfile, finish
    // before the button is tapped.
    void typeFree(const std::shared_ptr<AuthViewController>& screen, const std::string& text) {
        ui::testing::runUntilIdle();
        screen->passwordCell()->textField()->setText(text);
        ASSERT_TRUE(ui::testing::tap("auth.login"));
        ui::testing::runUntilIdle();
    }
    // The reset offer is told from the plain wrong-password alert by its shape: two actions, the
    // second titled "ForgotPassword". The size is tested first, so index 1 is never read from a
    // shorter list.
    bool resetAlertShows() {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->actions().size() == 2 &&
               alert->actions()[1]->title() == lockText("ForgotPassword");
    }
    // Does nothing when no alert is up, so loops can call it after every entry, including those of
    // the simple layout that show only the label.
    void closeAlert() {
        if (ui::testing::presentedAlert()) {
            ASSERT_TRUE(ui::testing::tapAlertButton(lockText("CloseButtonTitle")));
        }
    }
    // The full sequence of delegate calls for a successful unlock. The first two arrive with the
    // login itself, the other four only once kCloseDelay has passed, so tests that stop earlier
    // compare with a shorter list.
    std::vector<std::string> closingCalls() const {
        return {"didAuthentication",   "hideBackImage",          "closed",
                "showUseiCloudIfNeed", "checkLocalNotification", "afterDidAuthentication"};
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
};

using Cells = AuthViewController::Cells;

// Walks one screen through four kinds of profile and checks the layout after each selection. Both
// conditions are needed for the simple layout: a password that is not empty and the simple mark.
TEST_F(AuthViewControllerTest, SimpleLayoutOnlyForAProfileWithASimplePassword) {
    auto last = addProfile("Home", "1234");
    auto screen = present();
    ASSERT_TRUE(screen);
    struct Case {
        const char* name;
        std::string password;
        bool simple;
        bool expectSimple;
    };
    // The second and third rows each meet just one of the two conditions, so either one being
    // ignored would show here.
    const Case cases[] = {
        {"four digits, simple", "1234", true, true},
        {"four digits, marked free", "1234", false, false},
        {"no password, marked simple", "", true, false},
        {"free text", "open sesame", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These profiles are created in memory and not added to the store; selecting one is enough
        // to change the layout.
        auto profile = UserAccount::create();
        profile->setName(c.name);
        profile->setPassword(c.password);
        profile->setIsSimplePassword(c.simple);
        screen->selectProfile(profile);
        EXPECT_EQ(screen->showSimpleInterface(), c.expectSimple);
        EXPECT_EQ(screen->accountCell()->textField()->text(), c.name);
        if (c.expectSimple) {
            EXPECT_EQ(screen->cellArray(),
                      (Cells{{screen->accountCell(), screen->simplePasswordViewCell()}, {}}));
            // The profile row of 50 plus the code row of 100 gives 150.
            EXPECT_DOUBLE_EQ(screen->heightConstraint(), 150);
            EXPECT_TRUE(screen->passwordView()->keyboard()->isVisible());
        } else {
            EXPECT_EQ(screen->cellArray(), (Cells{{screen->accountCell(), screen->passwordCell()},
                                                  {screen->loginCell()}}));
            // Two rows of 50 give 100. The log-in button sits in the second section, below the
            // panel, and does not count.
            EXPECT_DOUBLE_EQ(screen->heightConstraint(), 100);
        }
        ui::testing::runUntilIdle();
    }
    // A profile without a password opens with an empty entry.
    screen->selectProfile(last);
    auto open = UserAccount::create();
    open->setName("Open");
    ASSERT_TRUE(store_->addAccount(open, false, false));
    screen->selectProfile(open);
    ui::testing::runUntilIdle();
    typeFree(screen, "");
    // Stops the test if nothing was recorded, since front() on an empty vector is undefined.
    ASSERT_FALSE(delegate_->calls.empty());
    EXPECT_EQ(delegate_->calls.front(), "didAuthentication");
}

// The profile and password rows show their texts in the tint on the panel behind them, so the
// panel takes the theme's card colour (white in the light themes, dark in the dark ones, where
// the tint is light), and follows a theme switch.
TEST_F(AuthViewControllerTest, PanelBehindTheRowsTakesTheThemesCardColour) {
    const cg::Color white(1, 1, 1, 1);
    const cg::Color night(0.16, 0.19, 0.26, 1);
    // current() is changed in place, and the dark theme below is copied from it afterwards. The
    // copy therefore starts with the white card colour and must override it, or the switch would
    // prove nothing.
    theme().current().colors["popoverColor"] = white;
    testing::TestThemeSource::Theme dark = theme().current();
    dark.colors["popoverColor"] = night;
    dark.namedColors["tintColor"] = cg::Color(0.38, 0.67, 1, 1);
    theme().setTheme("theme_4", dark);
    addProfile("Home", "open sesame", false);
    auto screen = present();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->roundedView()->backgroundColor(), white);

    // The switch happens with the screen already up, so the panel has to be recoloured by the
    // theme change and not just when it is built.
    theme().switchToTheme("theme_4");
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->roundedView()->backgroundColor(), night);
}

// Makes five wrong entries for each mix of layout and permission, all on the same screen. The
// entry count is expected to start from 1 for each case, which holds because selecting a profile
// resets it.
TEST_F(AuthViewControllerTest, ResetIsOfferedFromTheThirdWrongEntryWhenTheProfileAllowsIt) {
    struct Case {
        const char* name;
        bool simple;
        bool enableReset;
    };
    const Case cases[] = {
        {"simple, reset allowed", true, true},
        {"simple, no reset", true, false},
        {"free, reset allowed", false, true},
        {"free, no reset", false, false},
    };
    addProfile("Start", "1234");
    auto screen = present();
    ASSERT_TRUE(screen);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto profile =
            addProfile(c.name, c.simple ? "2468" : "secret", c.simple, c.enableReset, false);
        screen->selectProfile(profile);
        ui::testing::runUntilIdle();
        for (int entry = 1; entry <= 5; ++entry) {
            SCOPED_TRACE(entry);
            // From the fourth wrong entry on, a check waits its turn.
            ui::testing::advance(PasswordAttemptLimiter::waitAfterFailures(entry - 1));
            if (c.simple) {
                typeCode("1111");
                // In the simple layout the wrong entry shows as a label, and the digits are
                // cleared so that the next four taps form a new code.
                EXPECT_FALSE(screen->wrongPasswordLabel()->isHidden());
                EXPECT_EQ(screen->passwordView()->keyboard()->text(), "");
            } else {
                typeFree(screen, "wrong");
            }
            EXPECT_EQ(screen->errorNumber(), entry);
            // With reset allowed the offer is absent at entries 1 and 2 and present at 3, 4 and 5;
            // without it, absent at all five.
            EXPECT_EQ(resetAlertShows(), entry >= 3 && c.enableReset);
            // The free layout has no label under its field, so an entry without the reset offer
            // must still bring up an alert with the plain message.
            if (!c.simple && !resetAlertShows()) {
                auto alert = ui::testing::presentedAlert();
                ASSERT_TRUE(alert);
                EXPECT_EQ(alert->message(), lockText("ErrorLoginMessage"));
            }
            // Clears the alert before the next pass, so that one left over cannot be taken for the
            // answer to the next entry.
            closeAlert();
        }
    }
    EXPECT_TRUE(delegate_->calls.empty());
}

TEST_F(AuthViewControllerTest, ResetOpensTheForgottenPasswordScreenWhenOneIsRegistered) {
    addProfile("Home", "1234");
    auto screen = present();
    ASSERT_TRUE(screen);
    int performed = 0;
    // The registered segue captures the local counter by reference, so it has to be removed before
    // the test returns.
    ui::Segues::add(AuthViewController::kForgotPasswordSegue,
                    [&](const std::shared_ptr<ui::ViewController>& source) {
                        ++performed;
                        return std::make_shared<ui::StoryboardSegue>(
                            AuthViewController::kForgotPasswordSegue, source,
                            ui::create<ui::ViewController>(), ui::StoryboardSegue::Kind::Custom);
                    });
    // Three checks in a row need no pause; waiting starts with the fourth. The alert after the
    // third entry is left open because the reset button is tapped in it.
    for (int entry = 0; entry < 3; ++entry) {
        typeCode("9999");
        if (entry < 2) {
            closeAlert();
        }
    }
    ASSERT_TRUE(resetAlertShows());
    EXPECT_TRUE(ui::testing::tapAlertButton("auth.reset"));
    EXPECT_EQ(performed, 1);
    ui::Segues::remove(AuthViewController::kForgotPasswordSegue);
}

TEST_F(AuthViewControllerTest, CorrectCodeOpensTheProfileThenClosesInOrder) {
    auto profile = addProfile("Home", "1234");
    const auto listFile = *accounts_->databasePath();
    // Taken after the profile is stored and before the lock appears, so a later write to the list
    // during the unlock would change the time compared at the end.
    const auto writtenBefore = std::filesystem::last_write_time(listFile);
    auto screen = present();
    ASSERT_TRUE(screen);
    // One wrong code first puts a failure on record, so that the count of 0 after the unlock shows
    // a real clearing. A limiter made afresh from the same profile key sees that count.
    typeCode("0000");
    EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), 1);

    typeCode("1234");
    // The clock has moved only by the validation delay here: the profile is open and the screen is
    // closing, but the dismissal is still to come.
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"didAuthentication", "hideBackImage"}));
    EXPECT_TRUE(screen->closing());
    ui::testing::advance(AuthViewController::kCloseDelay);
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->calls, closingCalls());
    EXPECT_FALSE(screen->closing());
    EXPECT_EQ(ui::testing::topPresentedViewController(), nullptr);
    EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), 0);
    // The profile was the last one already: no record was written and nothing reopened.
    EXPECT_EQ(std::filesystem::last_write_time(listFile), writtenBefore);
}

// A digest of older editions opens once and is replaced by the salted form in the keychain.
TEST_F(AuthViewControllerTest, CorrectEntryAgainstAnUnsaltedDigestStoresTheSaltedOne) {
    auto profile = addProfile("Home", "1234");
    // The old digest is put in after the profile was added and then saved, replacing what
    // addProfile stored. The assertion below makes sure it reached the keychain, as otherwise the
    // test would start from the new form.
    profile->setPasswordHash(HashFunctions::md5("1234"));
    store_->editAccount(std::static_pointer_cast<UserAccountRecord>(profile), false);
    ASSERT_EQ(OVKeychain::passwordHashForProfileID(profile->primaryKey()),
              HashFunctions::md5("1234"));
    auto screen = present();
    ASSERT_TRUE(screen);
    typeCode("1234");
    ASSERT_FALSE(delegate_->calls.empty());
    auto stored = OVKeychain::passwordHashForProfileID(profile->primaryKey());
    ASSERT_TRUE(stored);
    // rfind with position 0 can match only at the start, so a result of 0 means the stored value
    // begins with the scheme prefix.
    EXPECT_EQ(stored->rfind(OVKeychain::kDigestScheme, 0), 0u) << *stored;
    EXPECT_EQ(OVKeychain::verifyPassword("1234", *stored), OVKeychain::PasswordCheck::Match);
}

TEST_F(AuthViewControllerTest, RefusedOpeningKeepsTheLockUp) {
    addProfile("Home", "1234");
    // The delegate is told to refuse before the screen exists. The code is right, so what keeps
    // the lock up is the delegate's answer and not the check.
    delegate_->authenticationAnswer = false;
    auto screen = present();
    ASSERT_TRUE(screen);
    typeCode("1234");
    // One second is well past kCloseDelay of 0.3, so a dismissal scheduled by mistake would have
    // run by now.
    ui::testing::advance(1);
    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"didAuthentication"}));
    EXPECT_FALSE(screen->closing());
    EXPECT_NE(ui::testing::topPresentedViewController(), nullptr);
}

TEST_F(AuthViewControllerTest, AnotherProfileBecomesTheLastOneBeforeItOpens) {
    auto home = addProfile("Home", "1234");
    auto work = addProfile("Work", "word", false, true, false);
    auto screen = present();
    ASSERT_TRUE(screen);
    screen->selectProfile(work);
    typeFree(screen, "word");
    ui::testing::advance(1);
    EXPECT_EQ(delegate_->calls, closingCalls());
    EXPECT_EQ(accounts_->lastAccount()->primaryKey(), work->primaryKey());
    // Looks the profiles up in the store again, so the marks are checked on the saved records and
    // not only on the objects the test holds.
    auto reread = store_->getAccount(home->primaryKey());
    ASSERT_TRUE(reread);
    EXPECT_FALSE(reread->isLast());
    EXPECT_TRUE(store_->getAccount(work->primaryKey())->isLast());
}

// Reset is not allowed for this profile, so no alert comes between the entries and the label alone
// carries the message.
TEST_F(AuthViewControllerTest, WrongEntriesBeyondTheThirdWaitBeforeTheNextCheck) {
    auto profile = addProfile("Home", "1234", true, false);
    auto screen = present();
    ASSERT_TRUE(screen);
    // Waits for 0, 1, 2 and 3 failures before the four entries, so all four are really checked.
    // Nothing is waited after the last one, which leaves the screen inside the pause that follows
    // four failures.
    for (int i = 0; i < 4; ++i) {
        ui::testing::advance(PasswordAttemptLimiter::waitAfterFailures(i));
        typeCode("0000");
    }
    // The label now tells the wait instead of the plain error, with a 1 in its text.
    EXPECT_NE(screen->wrongPasswordLabel()->text(), lockText("ErrorLoginMessage"));
    EXPECT_NE(screen->wrongPasswordLabel()->text().find('1'), std::string::npos);
    // The right code during the wait is not even checked.
    typeCode("1234");
    EXPECT_TRUE(delegate_->calls.empty());
    // A refused entry is not counted: the number stays at 4 even though a fifth code was typed.
    EXPECT_EQ(screen->errorNumber(), 4);
    ui::testing::advance(1);
    typeCode("1234");
    EXPECT_EQ(delegate_->calls.front(), "didAuthentication");
    EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), 0);
}

TEST_F(AuthViewControllerTest, BiometricSuccessShowsAFullCodeThenLogsIn) {
    // Runs the same biometric unlock for both layouts. The recorded calls and the biometrics
    // script are reset on each pass so that the first one's results do not leak into the second.
    for (bool simple : {true, false}) {
        SCOPED_TRACE(simple ? "simple" : "free");
        delegate_->calls.clear();
        ui::BiometricsScript::reset();
        ui::BiometricsScript::setAvailable(ui::BiometryType::FaceID);
        ui::BiometricsScript::queueSuccess();
        auto profile = addProfile(simple ? "Home" : "Work", simple ? "1234" : "word", simple);
        profile->setUseTouchID(true);
        // Gives the limiter a failure to clear, so that the count of 0 further down shows that a
        // biometric unlock resets it too.
        PasswordAttemptLimiter(profile->primaryKey()).recordFailure();
        auto screen = present();
        ASSERT_TRUE(screen);
        screen->selectProfile(profile);
        ui::BiometricsScript::waitForReplies();
        ui::testing::runUntilIdle();
        auto application = ui::Application::sharedApplication();
        // Touches are ignored from the biometric success until the login has run, so the user
        // cannot disturb the entry while it is being filled in.
        EXPECT_TRUE(application->isIgnoringInteractionEvents());
        ui::testing::advance(AuthViewController::kBiometricUnlockDelay);
        EXPECT_TRUE(screen->passwordView()->fourthDigitTextField()->isSecureTextEntry());
        // Stops 0.01 short of the 0.5 delay, at 0.49, where nothing may have opened yet; the next
        // step of 0.01 completes it and the login runs.
        ui::testing::advance(AuthViewController::kLoginAfterFullPasskeyDelay - 0.01);
        EXPECT_TRUE(delegate_->calls.empty());
        ui::testing::advance(0.01);
        EXPECT_EQ(delegate_->calls,
                  (std::vector<std::string>{"didAuthentication", "hideBackImage"}));
        EXPECT_FALSE(application->isIgnoringInteractionEvents());
        EXPECT_EQ(PasswordAttemptLimiter(profile->primaryKey()).failureCount(), 0);
        // Back in the foreground while closing: no second prompt.
        const size_t prompts = ui::BiometricsScript::prompts().size();
        screen->didBecomeActive();
        ui::BiometricsScript::waitForReplies();
        EXPECT_EQ(ui::BiometricsScript::prompts().size(), prompts);
        ui::testing::advance(1);
        EXPECT_EQ(delegate_->calls, closingCalls());
    }
}

// A cancelled prompt must not open the profile, block touches or ask again by itself; the code
// entry stays usable as the way in.
TEST_F(AuthViewControllerTest, BiometricFailureLeavesThePasswordEntry) {
    ui::BiometricsScript::setAvailable(ui::BiometryType::TouchID);
    ui::BiometricsScript::queueFailure(ui::AuthenticationErrorCode::UserCancel);
    auto profile = addProfile("Home", "1234");
    profile->setUseTouchID(true);
    auto screen = present();
    ASSERT_TRUE(screen);
    ui::BiometricsScript::waitForReplies();
    ui::testing::advance(1);
    EXPECT_EQ(ui::BiometricsScript::prompts().size(), 1u);
    EXPECT_TRUE(delegate_->calls.empty());
    EXPECT_FALSE(ui::Application::sharedApplication()->isIgnoringInteractionEvents());
    typeCode("1234");
    EXPECT_EQ(delegate_->calls.front(), "didAuthentication");
}

// The profile screens as a test gives them: plain screens that keep the handler they got.
class FakeProfileScreens : public AuthProfileScreens {
public:
    // Keeps the handler and the list it returned, so a test can check which controller is on top
    // and play the user's choice by calling the handler itself.
    std::shared_ptr<ui::ViewController> makeProfileList(bool blockEditProfiles,
                                                        ProfileHandler handler) override {
        blocked = blockEditProfiles;
        chosen = std::move(handler);
        list = ui::create<ui::ViewController>();
        return list;
    }
    std::shared_ptr<ui::ViewController> makeProfileEditor(ProfileHandler handler) override {
        created = std::move(handler);
        return ui::create<ui::ViewController>();
    }
    bool blocked = false;
    ProfileHandler chosen;
    ProfileHandler created;
    std::shared_ptr<ui::ViewController> list;
};

// A cloud session that reports being logged in, handed to the screen before the profile list is
// opened.
class LoggedInCloud : public AuthCloudSession {
public:
    bool isLoggedIn() const override { return true; }
};

TEST_F(AuthViewControllerTest, ProfileRowOpensTheListOnlyWhenProfileScreensExist) {
    addProfile("Home", "1234");
    auto work = addProfile("Work", "word", false, true, false);
    auto screen = present();
    ASSERT_TRUE(screen);
    auto navigation = screen->navigationController();
    // Without the profile screens the row does nothing.
    ASSERT_TRUE(ui::testing::tapRow(screen->tableView(), ui::IndexPath::forRow(0, 0)));
    ui::testing::advance(0.2);
    // The lock is still the only controller on the stack, so the tap pushed nothing.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    auto screens = std::make_shared<FakeProfileScreens>();
    AuthProfileScreens::setShared(screens);
    screen->setOvcAuth(std::make_shared<LoggedInCloud>());
    // A wrong entry raises the count to 1, so that the 0 expected after choosing another profile
    // shows a reset.
    typeCode("0000");
    EXPECT_EQ(screen->errorNumber(), 1);
    ASSERT_TRUE(ui::testing::tapRow(screen->tableView(), ui::IndexPath::forRow(0, 0)));
    ui::testing::advance(0.2);
    ASSERT_EQ(navigation->topViewController(), screens->list);
    EXPECT_TRUE(screens->blocked);

    // The chosen profile takes the screen over, with a fresh count, and the list goes.
    screens->chosen(work);
    ui::testing::advance(1);
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_EQ(screen->profile(), work);
    EXPECT_EQ(screen->errorNumber(), 0);
    EXPECT_FALSE(screen->showSimpleInterface());
    EXPECT_EQ(screen->accountCell()->textField()->text(), "Work");
}

// Uses drawing measurements and fixed colours so that the picture can be compared with a stored
// one. `current` is a reference, so the colours go into the active theme, and they are in place
// before a test presents the screen.
class AuthViewControllerRenderTest : public AuthViewControllerTest {
protected:
    AuthViewControllerRenderTest() : AuthViewControllerTest(Measurer::Drawing) {
        useLockDrawingColors();
        auto& current = theme().current();
        current.colors["tableViewCellSeparatorColor"] = cg::Color(0.85, 0.85, 0.87, 1);
        current.colors["popoverColor"] = cg::Color(1, 1, 1, 1);
    }
};

TEST_F(AuthViewControllerRenderTest, LockScreenWithItsKeypad) {
    addProfile("Home", "1234");
    auto screen = present();
    ASSERT_TRUE(screen);
    // Only two of the four digits are typed: the picture shows a half-filled entry, and no check
    // starts.
    ASSERT_TRUE(ui::testing::tap("keypad.1"));
    ASSERT_TRUE(ui::testing::tap("keypad.2"));
    window_->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window_, 1, true);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/shell/app/lock/testing/goldens/AuthScreen.png")));
}

// How people see the lock: on a phone (its window, drawn at 3 pixels a point) or in the
// tablet's 540 by 620 point box (drawn at 2), in a light or a dark theme.
struct LockLook {
    // Used in the name of the written picture and, without its hyphen, in the name of the test.
    const char* name;
    bool pad;
    testing::LookTheme theme;
};
// GoogleTest finds this by argument-dependent lookup and prints the look's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const LockLook& look, std::ostream* out) {
    *out << look.name;
}

// The base class is already a test fixture, so only the parameter interface is added. GetParam()
// is static and can be read in the constructor, which sets the device and theme before any view is
// made.
class AuthViewControllerLookTest : public AuthViewControllerTest,
                                   public ::testing::WithParamInterface<LockLook> {
protected:
    AuthViewControllerLookTest() : AuthViewControllerTest(Measurer::Drawing) {
        const LockLook& look = GetParam();
        setEnvironment(look.pad ? ui::Environment::pad() : ui::Environment::phone());
        theme().setTheme("theme_0", testing::lookTheme(look.theme));
    }

    std::shared_ptr<AuthViewController> presentInLook() {
        const bool pad = GetParam().pad;
        auto screen = present(pad ? fnd::Size{540, 620} : fnd::Size{375, 812});
        if (pad) {
            // The tablet shows the lock in a box of the popover colour.
            window_->setBackgroundColor(UIColorOrvane::popoverColor());
        }
        return screen;
    }
    // The window drawn at the device's scale, also written to the tests' output for people
    // to look at.
    std::shared_ptr<cg::Image> render(const std::string& name) {
        const LockLook& look = GetParam();
        window_->layoutIfNeeded();
        // A phone window of 375 by 812 points becomes 1125 by 2436 pixels, the tablet box of 540
        // by 620 becomes 1080 by 1240.
        auto image = ui::Renderer::imageOfView(*window_, look.pad ? 2 : 3, true);
        if (image) {
            // For example "AuthWrongCode-phone-light.png". Writing the file is a by-product whose
            // result is ignored; the image is returned either way, and callers check it for null.
            const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) /
                             (name + "-" + look.name + ".png");
            std::filesystem::create_directories(out.parent_path());
            (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        }
        return image;
    }
};

// After a wrong code the message shows whole, centred under the code entry inside the white
// panel: the entry and the message are laid out across the row as wide as the table makes
// it, the message 15 points in from each side.
TEST_P(AuthViewControllerLookTest, AWrongCodeShowsItsWholeMessageUnderTheEntry) {
    addProfile("Home", "1234", true, false);
    auto screen = presentInLook();
    ASSERT_TRUE(screen);
    typeCode("0000");
    window_->layoutIfNeeded();

    const auto& label = screen->wrongPasswordLabel();
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), lockText("ErrorLoginMessage"));
    const double width = label->superview()->bounds().width();
    EXPECT_EQ(width, screen->tableView()->bounds().width());
    // The rectangles are compared as strings so that a failure prints them readably. In a row 375
    // wide, 15 points on each side leave 345 for the message.
    EXPECT_EQ(cg::stringFromRect(label->frame()),
              cg::stringFromRect(fnd::Rect(15, 76, width - 30, 22)));
    // The text's natural width fits its frame, so the message is not cut short.
    EXPECT_LE(label->intrinsicContentSize().width, label->frame().width());
    // The entry, flexible in its margins too, stays centred and inside them.
    const fnd::Rect entry = screen->passwordView()->frame();
    EXPECT_DOUBLE_EQ(cg::midX(entry), width / 2);
    EXPECT_GE(entry.origin.x, 15);
    // The entry must fill more than nine tenths of the space between the margins: over 310.5 of
    // 345 points in a row 375 wide.
    EXPECT_GT(entry.width(), (width - 30) * 0.9);
    // The panel and the label have different superviews, so both are converted to the same target
    // before one is tested against the other.
    const fnd::Rect panel =
        screen->roundedView()->convertRectToView(screen->roundedView()->bounds(), nullptr);
    const fnd::Rect shown = label->convertRectToView(label->bounds(), nullptr);
    EXPECT_TRUE(cg::contains(panel, shown))
        << cg::stringFromRect(shown) << " outside " << cg::stringFromRect(panel);
    EXPECT_EQ(label->textColor(), *UIColorOrvane::tintColor());

    auto image = render("AuthWrongCode");
    ASSERT_NE(image, nullptr);
    // Only the light phone look is compared with a stored picture; the other three rely on the
    // layout checks above and on their drawn images.
    if (!GetParam().pad && GetParam().theme == testing::LookTheme::Light) {
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/shell/app/lock/testing/goldens/AuthWrongCode.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, AuthViewControllerLookTest,
                         ::testing::Values(LockLook{"phone-light", false, testing::LookTheme::Light},
                                           LockLook{"phone-dark", false, testing::LookTheme::Dark},
                                           LockLook{"pad-light", true, testing::LookTheme::Light},
                                           LockLook{"pad-dark", true, testing::LookTheme::Dark}),
                         [](const ::testing::TestParamInfo<LockLook>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "phone-light" becomes "phonelight". The
                             // results must also stay unique within the suite.
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
}  // namespace orv
