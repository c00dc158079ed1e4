/*
 * Drives the rows and entry points of the More screen and checks what each leads to: a pushed
 * screen on a phone, a popover on a tablet, an opened address, a share sheet, a backup list or
 * account settings. The base fixture registers recording screens under the segue and controller
 * identifiers and puts its own session and sign-in log into the shared hooks, so results are read
 * back as class names and call lists. Derived fixtures change the environment to a tablet, swap in
 * a recording backup list, or place the screen in the fifth tab. A test calls show() or
 * showInTabs() first, acts on the screen, then moves the test clock or drains pending work before
 * it looks at the outcome.
 */
#include "app/features/more/screens/MoreViewController.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/model/UserAccount.h"
#include "app/features/more/screens/HelpViewController.h"
#include "app/features/more/screens/MoreScreens.h"
#include "app/features/more/screens/testing/MoreScreensTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AnimationLog.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"

namespace orv {
namespace more_actions_test {

using Row = MoreViewController::Row;

// Expected texts go through the same lookup as the interface language, so the checks don't depend
// on one language's wording.
std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// A screen standing for another part of the application, named after what opened it.
class RecordingScreen : public ui::ViewController {
public:
    explicit RecordingScreen(std::string name) : name_(std::move(name)) {}
    // The tests tell screens apart by this name, so a check on className() shows which identifier
    // was used to open the screen.
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// Segue identifiers that the phone rows perform. Each is registered under its own string, so the
// order here carries no meaning.
const std::vector<std::string> kSegues = {"ProfileListSegue", "ShowSyncSettingsViewController",
                                          "BackupSegue", "LanguageSegue",
                                          "CurrencyListViewController",
                                          "ThemeManagerViewControllerSegue", "SettingsSegue",
                                          "AboutViewController"};
// Controller identifiers that the tablet rows ask the registry for. They differ from the segue
// names, so a row that took the wrong route would show up under the wrong name.
const std::vector<std::string> kIdentifiers = {
    "ProfileListViewController", "SyncSettingsNavigationViewController", "BackupViewController",
    "LanguageViewController",    "CurrencyListViewControllerID",        "ThemeManagerNavigationController",
    "SettingsViewController",    "AboutNavigationController"};

// Replaces process-wide registrations and hooks for the length of one test. The constructor body
// may already use session and signInLog, because their default initialisers run before it.
class MoreActionsTest : public testing::MoreScreensTest {
protected:
    explicit MoreActionsTest(const ui::Environment& environment = ui::Environment::phone())
        : MoreScreensTest(environment) {
        for (const auto& identifier : kSegues) {
            // The identifier is captured by value, since the factory runs long after this loop has
            // ended. The source is passed on to the segue, which pairs it with a new recording
            // screen.
            ui::Segues::add(identifier, [identifier](const std::shared_ptr<ui::ViewController>& source) {
                return std::make_shared<ui::StoryboardSegue>(identifier, source,
                                                             ui::create<RecordingScreen>(identifier));
            });
        }
        for (const auto& identifier : kIdentifiers) {
            // Each recording screen is wrapped in a navigation controller. Tests must therefore
            // look at the top controller of what is presented to find the recorded name.
            ControllerRegistry::add(identifier, [identifier] {
                return std::static_pointer_cast<ui::ViewController>(
                    ui::create<ui::NavigationController>(ui::create<RecordingScreen>(identifier)));
            });
        }
        // The hook and the fixture hold the same session object, so a flag changed in the middle
        // of a test reaches the screen without building it again.
        MoreHooks::shared().accountSession = session;
        // The factory captures the fixture, so it may run only while the fixture lives. Each
        // coordinator it makes writes to the one shared log, which keeps the sequence over several
        // taps.
        MoreHooks::shared().makeSignInCoordinator = [this](const std::shared_ptr<ui::NavigationController>&,
                                                           std::function<void()>) {
            return std::make_shared<testing::RecordingSignIn>(signInLog);
        };
    }
    // The screens are let go first and pending work is drained while the session, the log and the
    // other members still exist. Registering the real screens comes last, so that late work still
    // meets the recording ones.
    ~MoreActionsTest() override {
        more.reset();
        navigation.reset();
        ui::testing::runUntilIdle();
        // Put the real screens back for later tests of this program.
        MoreScreens::registerServices();
    }

    // Builds a new screen and a new navigation stack on each call and makes it the window's root,
    // so loops can call it once per case. It hands its results back through more and navigation
    // because ASSERT_TRUE needs a function returning void.
    void show() {
        more = std::dynamic_pointer_cast<MoreViewController>(
            ControllerRegistry::instantiate(MoreViewController::kClassName));
        ASSERT_TRUE(more);
        navigation = ui::create<ui::NavigationController>(more);
        window->setRootViewController(navigation);
        ui::testing::runUntilIdle();
        // Layout is forced once the pending work is done, so that later reads of cells and their
        // bounds see settled geometry.
        window->layoutIfNeeded();
    }
    // Calls the table's selection method directly instead of sending a touch. The index path is
    // looked up from the row, so tests don't depend on where a row sits in its section; a row that
    // isn't in the table fails the assertion.
    void tapRow(Row row) {
        auto path = more->indexPathOf(row);
        ASSERT_TRUE(path);
        more->tableViewDidSelectRowAtIndexPath(*more->tableView(), *path);
        // Moves the test clock by 0.2, so that work the tap has put off for a short while has
        // happened before the caller looks.
        ui::testing::advance(0.2);
    }
    // Copies just the addresses out of the application's record, so that back() gives the latest
    // one. Something must have been opened before back() is used, as it may not be called on an
    // empty vector.
    std::vector<std::string> openedURLs() const {
        std::vector<std::string> urls;
        for (const auto& opened : ui::Application::sharedApplication()->openedURLs()) {
            urls.push_back(opened.url);
        }
        return urls;
    }

    // Held by shared pointer because the hooks keep it too. Tests change its flags to move from
    // signed out to signed in.
    std::shared_ptr<testing::FakeAccountSession> session = std::make_shared<testing::FakeAccountSession>();
    // Shared with each sign-in coordinator, so entries stay readable after the coordinator itself
    // is gone.
    std::shared_ptr<std::vector<std::string>> signInLog = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<MoreViewController> more;
    std::shared_ptr<ui::NavigationController> navigation;
};

// On a phone every row of another screen pushes it through its segue.
TEST_F(MoreActionsTest, APhoneRowPushesItsScreen) {
    struct Case {
        Row row;
        const char* segue;
    };
    for (const Case& c : std::vector<Case>{{Row::Profile, "ProfileListSegue"},
                                           {Row::Sync, "ShowSyncSettingsViewController"},
                                           {Row::Backup, "BackupSegue"},
                                           {Row::Language, "LanguageSegue"},
                                           {Row::Currency, "CurrencyListViewController"},
                                           {Row::Theme, "ThemeManagerViewControllerSegue"},
                                           {Row::Settings, "SettingsSegue"},
                                           {Row::About, "AboutViewController"}}) {
        SCOPED_TRACE(c.segue);
        show();
        tapRow(c.row);
        auto top = navigation->topViewController();
        ASSERT_TRUE(top);
        EXPECT_EQ(top->className(), c.segue);
        // The More screen as root plus the one pushed. The count stays at two for each case
        // because show() starts a new stack.
        EXPECT_EQ(navigation->viewControllers().size(), 2u);
        // Nothing may be presented on a phone; a popover here would mean that the tablet's route
        // was taken.
        EXPECT_EQ(more->presentedViewController(), nullptr);
    }
}

// Links open through the system; a social page opens in its application when it can, else on
// the web; the help row starts the guide; the account row starts the sign-in when signed out.
TEST_F(MoreActionsTest, LinkRowsOpenAddressesAndTheGuideAndSignInStart) {
    show();
    tapRow(Row::HelpGuide);
    EXPECT_EQ(openedURLs().back(), localized("HelpiPhoneLink"));
    // Answering yes for any address makes the social row choose its application's own scheme.
    ui::Application::sharedApplication()->setCanOpenURLHandler([](const std::string&) { return true; });
    tapRow(Row::Facebook);
    EXPECT_EQ(openedURLs().back(), "fb://profile/orvane.example");
    // Answering no sends the next social row down the other branch, to the web page.
    ui::Application::sharedApplication()->setCanOpenURLHandler([](const std::string&) { return false; });
    tapRow(Row::Instagram);
    EXPECT_EQ(openedURLs().back(), "https://instagram.example/orvane");
    // Takes the refusing handler away again, so the remaining steps don't run under it.
    ui::Application::sharedApplication()->setCanOpenURLHandler(nullptr);
    more->helpButtonClick();
    EXPECT_EQ(openedURLs().back(), localized("HelpiPhoneLink"));
    more->termsButtonClick();
    EXPECT_EQ(openedURLs().back(), "https://orvane.example/terms");

    tapRow(Row::Account);
    // The whole log is compared, not just its last entry, so a second start from the same tap
    // would fail.
    EXPECT_EQ(*signInLog, std::vector<std::string>{"start"});
    session->loggedIn = true;
    // With both flags set the account row has to sign in again, although the session counts as
    // logged in.
    session->relogin = true;
    tapRow(Row::Account);
    EXPECT_EQ(signInLog->back(), "relogin ann@example.test");

    tapRow(Row::LocalHelp);
    ui::testing::runUntilIdle();
    // The guide is presented from the navigation controller and comes in one of its own, so the
    // help screen is found by type one level down.
    auto guide = std::dynamic_pointer_cast<ui::NavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(guide);
    EXPECT_TRUE(std::dynamic_pointer_cast<HelpViewController>(guide->topViewController()));
}

// The share texts: the desktop edition's two platforms with their store links, the
// application's own text and link; the mail subject only for mail.
TEST_F(MoreActionsTest, SharingTheDesktopEditionAndTheApplication) {
    show();
    tapRow(Row::Desktop);
    auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(more->presentedViewController());
    ASSERT_TRUE(sheet);
    // The test asks for the text and subject itself and compares them with what the screen holds,
    // which leaves the wording free to change. The searches below pin down just the two platform
    // names.
    const auto [desktop, desktopSubject] = MoreViewController::desktopShareText();
    EXPECT_EQ(more->sendString(), desktop);
    EXPECT_NE(desktop.find("Mac"), std::string::npos);
    EXPECT_NE(desktop.find("Windows"), std::string::npos);
    EXPECT_EQ(more->activityViewControllerSubjectForActivityType(*sheet, ui::kActivityTypeMail),
              desktopSubject);
    // Another activity type gets no subject at all, which is different from an empty one.
    EXPECT_EQ(more->activityViewControllerSubjectForActivityType(*sheet, "activity.message"),
              std::nullopt);
    // Opening the share sheet also sets the window's tint, so the colour is read while the sheet
    // is still up.
    EXPECT_EQ(window->tintColor(), UIColorOrvane::standartButtonTintColor());
    // The first sheet has to be gone before the next row is tapped, so that the second share
    // starts with nothing presented.
    sheet->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();
    tapRow(Row::TellFriend);
    const auto [app, appSubject] = MoreViewController::applicationShareText();
    EXPECT_EQ(more->sendString(), app);
    EXPECT_EQ(more->subjectString(), appSubject);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix. A text with the prefix at position 3 would give npos, not 0.
    EXPECT_EQ(app.rfind(localized("ShareOrvaneOpenInBody") + "\n\n", 0), 0u);
}

// The profile handshake: a profile without a password or just created only closes the list;
// another one asks for its password.
TEST_F(MoreActionsTest, ChoosingAProfileAsksForItsPasswordOnlyWhenDue) {
    // One combination of inputs, with the calls the delegate should receive in that order. An
    // empty list means that no password is asked for.
    struct Case {
        bool password;
        bool isNew;
        std::vector<std::string> calls;
    };
    for (const Case& c : std::vector<Case>{{false, false, {}},
                                           {false, true, {}},
                                           {true, true, {}},
                                           {true, false, {"showBackImage YES", "showAuthView"}}}) {
        // The flags print as digits, so a failure marked "1 0" is the profile that has a password
        // and isn't new.
        SCOPED_TRACE(std::to_string(c.password) + " " + std::to_string(c.isNew));
        show();
        // Cleared after show() so that the comparison covers only what choosing the profile
        // causes.
        delegate->calls.clear();
        // Pushes the profile list, which gives the handshake something to close: the stack goes
        // from two controllers here to one at the end.
        tapRow(Row::Profile);
        ASSERT_EQ(navigation->viewControllers().size(), 2u);
        auto profile = UserAccount::create();
        profile->setName("Second");
        if (c.password) {
            profile->setPasswordHash(std::string("digest"));
        }
        // The handshake has two halves. This one marks a choice as pending, and accountBlock()
        // below finishes it, clears both flags and returns to the root.
        more->newAccountBlock(profile);
        EXPECT_TRUE(more->needSelectAccount());
        more->accountBlock(profile, c.isNew);
        ui::testing::runUntilIdle();
        EXPECT_FALSE(more->needSelectAccount());
        EXPECT_FALSE(more->selectedAccountIsNew());
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        // For a password on an existing profile the background image must come before the password
        // view. With the same password on a new profile the list stays empty, yet the stack is
        // still back at one.
        EXPECT_EQ(delegate->calls, c.calls);
    }
    // No profile: nothing happens.
    delegate->calls.clear();
    more->accountBlock(nullptr, false);
    EXPECT_TRUE(delegate->calls.empty());
}

// The same fixture under the tablet environment, where rows present popovers instead of pushing.
class MorePadActionsTest : public MoreActionsTest {
protected:
    MorePadActionsTest() : MoreActionsTest(ui::Environment::pad()) {}
};

// On a tablet every row of another screen comes as a popover pointing at the row: left of it
// (right in a right-to-left layout), 10 × 10 at x 300 (400), the row's middle less 5.
TEST_F(MorePadActionsTest, APadRowShowsItsScreenAsARowPopover) {
    struct Case {
        Row row;
        const char* identifier;
    };
    const std::vector<Case> cases = {{Row::Profile, "ProfileListViewController"},
                                     {Row::Sync, "SyncSettingsNavigationViewController"},
                                     {Row::Backup, "BackupViewController"},
                                     {Row::Language, "LanguageViewController"},
                                     {Row::Theme, "ThemeManagerNavigationController"},
                                     {Row::Settings, "SettingsViewController"},
                                     {Row::About, "AboutNavigationController"}};
    for (bool rightToLeft : {false, true}) {
        ui::Environment environment = ui::Environment::pad();
        environment.layoutDirection =
            rightToLeft ? ui::UserInterfaceLayoutDirection::RightToLeft : ui::UserInterfaceLayoutDirection::LeftToRight;
        // The environment is set before show() builds the screen, so the screen is made under the
        // layout direction being tested.
        setEnvironment(environment);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.identifier) + (rightToLeft ? " rtl" : ""));
            show();
            tapRow(c.row);
            auto presented = std::dynamic_pointer_cast<ui::NavigationController>(more->presentedViewController());
            ASSERT_TRUE(presented);
            // The presented controller is the wrapper from the fixture's factory, so the recorded
            // name belongs to its top controller.
            EXPECT_EQ(presented->topViewController()->className(), c.identifier);
            EXPECT_EQ(presented->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
            auto popover = presented->popoverPresentationController();
            ASSERT_TRUE(popover);
            auto cell = more->cellFor(c.row);
            EXPECT_EQ(popover->sourceView(), cell);
            const fnd::Rect bounds = cell->bounds();
            // The y value centres a square of side 10 on the row. For a row 44 high it is 44 / 2 -
            // 5 = 17, so the square runs from 17 to 27 around the middle at 22.
            EXPECT_EQ(popover->sourceRect(),
                      fnd::Rect(rightToLeft ? 400 : 300, bounds.size.height / 2 - 5, 10, 10));
            EXPECT_EQ(popover->permittedArrowDirections(),
                      rightToLeft ? ui::PopoverArrowDirections::Right : ui::PopoverArrowDirections::Left);
            EXPECT_EQ(popover->backgroundColor(), UIColorOrvane::popoverColor());
            // These two screens also get a fixed content size; for the other rows the size isn't
            // checked.
            if (c.row == Row::Theme || c.row == Row::About) {
                EXPECT_EQ(presented->topViewController()->preferredContentSize(), fnd::Size(375, 562));
            }
            // Closes the popover before the next case, so that the next show() doesn't replace a
            // screen that is still presenting.
            presented->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
    }
}

// A tab bar whose More tab never shows the More screen: the tablet's selection gives up after
// its tries instead of retrying for ever.
class CountingTabBarController : public ui::TabBarController {
public:
    // Counts each request, also one for the tab already selected, and then lets the base class
    // carry it out.
    void setSelectedIndex(int64_t index) override {
        ++selections;
        ui::TabBarController::setSelectedIndex(index);
    }
    int selections = 0;
};

TEST_F(MorePadActionsTest, BringingTheTabForwardGivesUpWhenItsRootNeverComes) {
    auto tabs = ui::create<CountingTabBarController>();
    std::vector<std::shared_ptr<ui::ViewController>> controllers;
    // Five tabs make index 4 valid, but each root is a plain controller, so the search for the
    // More screen there can't succeed.
    for (int tab = 0; tab < 5; ++tab) {
        controllers.push_back(ui::create<ui::NavigationController>(ui::create<ui::ViewController>()));
    }
    tabs->setViewControllers(controllers);
    window->setRootViewController(tabs);
    ui::testing::runUntilIdle();
    // The screen exists but is put in no tab, which is the condition the retries run into.
    more = ui::create<MoreViewController>();
    int called = 0;
    more->selectMoreInTabbar([&called](const std::shared_ptr<ui::ViewController>&) { ++called; });
    ui::testing::runUntilIdle();
    // Drops whatever was counted so far and goes on from one, so the steps below must add exactly
    // kSelectMoreTries - 1 selections.
    tabs->selections = 1;
    // Eighty steps of 0.1 move the clock by 8, which has to outlast the tries. With a larger limit
    // or a longer pause between tries this loop would have to grow as well.
    for (int step = 0; step < 80; ++step) {
        ui::testing::advance(0.1);
    }
    EXPECT_EQ(called, 0);
    EXPECT_EQ(tabs->selections, MoreViewController::kSelectMoreTries);
    // Giving up leaves the fifth tab selected; just the callback is withheld.
    EXPECT_EQ(tabs->selectedIndex(), 4);
}

// A backup list that writes down what the More tab asked of it.
class RecordingBackupList : public ui::ViewController, public BackupListScreen {
public:
    void setPathToRestoreBackup(std::optional<std::string> path) override {
        calls.push_back("path " + path.value_or("none"));
    }
    void restoreBackupWithUrl(const std::optional<std::string>& path) override {
        calls.push_back("restore " + path.value_or("none"));
    }
    // The completion is kept and not run, so the test decides when the backup counts as made.
    void createBackup(std::function<void()> completion) override {
        calls.push_back("create");
        pendingCreate = std::move(completion);
    }
    void shareBackup() override { calls.push_back("share"); }

    std::vector<std::string> calls;
    std::function<void()> pendingCreate;
};

// Runs after the base constructor, so registering the real services here takes the place of the
// recording segue for backups.
class MoreBackupListTest : public MoreActionsTest {
protected:
    MoreBackupListTest() {
        // The tab's own backup segue over a recording list.
        MoreViewController::registerServices();
        // The list is kept in made as well as returned, so the size of made is the number of lists
        // opened and each can still be examined after it is popped.
        ControllerRegistry::add(BackupListScreen::kControllerID, [this] {
            made.push_back(ui::create<RecordingBackupList>());
            return made.back();
        });
    }
    // The factory captures this fixture, so it is removed before made is destroyed and before the
    // base destructor runs pending work.
    ~MoreBackupListTest() override { ControllerRegistry::remove(BackupListScreen::kControllerID); }
    std::vector<std::shared_ptr<RecordingBackupList>> made;
};

// An opened backup file goes to the list on top, or to a new list pushed with it.
TEST_F(MoreBackupListTest, AnOpenedBackupGoesToTheListShownOrToANewOne) {
    show();
    more->openBackupListViewControllerWithRestoreBackupPath(std::string("/docs/a.back"));
    ui::testing::runUntilIdle();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(navigation->topViewController(), made[0]);
    EXPECT_EQ(made[0]->calls, std::vector<std::string>{"path /docs/a.back"});
    // The path is handed over once and then forgotten; otherwise a list opened later would restore
    // the same file again.
    EXPECT_EQ(more->pathToRestoreBackup(), std::nullopt);
    more->openBackupListViewControllerWithRestoreBackupPath(std::string("/docs/b.back"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(made.size(), 1u);
    // With a list already on top no new one is made, and the path arrives through the restore call
    // instead of being set beforehand.
    EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"path /docs/a.back", "restore /docs/b.back"}));
}

// The quick action makes the backup and shares it only once it is made; the backup row pushes
// a plain list.
TEST_F(MoreBackupListTest, TheQuickActionSharesOnlyOnceTheNewBackupIsMade) {
    auto tabs = ui::create<ui::TabBarController>();
    std::vector<std::shared_ptr<ui::ViewController>> controllers;
    for (int tab = 0; tab < 4; ++tab) {
        controllers.push_back(ui::create<ui::NavigationController>(ui::create<ui::ViewController>()));
    }
    more = ui::create<MoreViewController>();
    navigation = ui::create<ui::NavigationController>(more);
    controllers.push_back(navigation);
    tabs->setViewControllers(controllers);
    window->setRootViewController(tabs);
    ui::testing::runUntilIdle();
    more->openBackupListAndShareBackupViewController();
    // Gives the tab change and the push time to finish before the list is examined.
    ui::testing::advance(0.6);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(tabs->selectedIndex(), 4);
    // The path is set even when there is none to restore, and the backup is asked for after that.
    // No "share" may appear yet, as the completion is still waiting.
    EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"path none", "create"}));
    ASSERT_TRUE(made[0]->pendingCreate);
    // Plays the moment when the backup is ready; sharing follows within this very call, with no
    // waiting in between.
    made[0]->pendingCreate();
    EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"path none", "create", "share"}));
    // Takes the first list off the stack, so the row tap below starts from the menu.
    navigation->popToRootViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    tapRow(Row::Backup);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(navigation->topViewController(), made[1]);
    // No "create" here: the quick action's request must not linger and start a backup in a list
    // opened from the row.
    EXPECT_EQ(made[1]->calls, std::vector<std::string>{"path none"});
}

// The tab bar of the application with the More screen as the root of its fifth tab.
class MoreInTabsTest : public MoreActionsTest {
protected:
    explicit MoreInTabsTest(const ui::Environment& environment = ui::Environment::phone())
        : MoreActionsTest(environment) {
        // The sync settings screen, counted each time it is made.
        ui::Segues::add(MoreViewController::kSyncSegue, [this](const std::shared_ptr<ui::ViewController>& source) {
            // Counts screens made, while syncOnStack() counts those on the stack. Together they
            // catch both a screen opened twice and one that was made but never pushed.
            ++syncScreens;
            return std::make_shared<ui::StoryboardSegue>(
                MoreViewController::kSyncSegue, source, ui::create<RecordingScreen>("SyncSettingsViewController"));
        });
    }
    void showInTabs(int64_t selected) {
        tabs = ui::create<ui::TabBarController>();
        std::vector<std::shared_ptr<ui::ViewController>> controllers;
        for (int tab = 0; tab < 4; ++tab) {
            controllers.push_back(ui::create<ui::NavigationController>(ui::create<ui::ViewController>()));
        }
        more = std::dynamic_pointer_cast<MoreViewController>(
            ControllerRegistry::instantiate(MoreViewController::kClassName));
        navigation = ui::create<ui::NavigationController>(more);
        controllers.push_back(navigation);
        tabs->setViewControllers(controllers);
        // The tab is chosen before the window takes the tab bar. With another tab selected, the
        // More screen has therefore not appeared when the test begins.
        tabs->setSelectedIndex(selected);
        window->setRootViewController(tabs);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    int64_t syncOnStack() const {
        int64_t count = 0;
        for (const auto& controller : navigation->viewControllers()) {
            count += controller->className() == "SyncSettingsViewController" ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<ui::TabBarController> tabs;
    int syncScreens = 0;
};

// Sync settings asked for from elsewhere open exactly once, whether the More screen had
// appeared before or not; the screen appearing again later does not open them again.
TEST_F(MoreInTabsTest, SyncSettingsAskedForFromElsewhereOpenOnce) {
    // Index 0 leaves the More screen not yet appeared, so opening must wait for it to appear;
    // index 4 starts with the screen already shown.
    for (int64_t selected : {0, 4}) {
        SCOPED_TRACE(selected == 4 ? "More tab shown" : "another tab shown");
        syncScreens = 0;
        showInTabs(selected);
        EXPECT_EQ(more->isViewAppeared(), selected == 4);
        more->openSyncController();
        // Ten steps of 0.1 move the clock by 1, long enough for a delayed second opening to show
        // itself.
        for (int step = 0; step < 10; ++step) {
            ui::testing::advance(0.1);
        }
        EXPECT_EQ(tabs->selectedIndex(), 4);
        EXPECT_EQ(syncScreens, 1);
        EXPECT_EQ(syncOnStack(), 1);
        EXPECT_FALSE(more->needOpenSync());
        // Back to the menu: it appears again without opening anything.
        navigation->popToRootViewControllerAnimated(false);
        ui::testing::runUntilIdle();
        // Reports an appearance directly as well, since a request still pending at that point
        // would open the settings again.
        more->viewDidAppear(false);
        for (int step = 0; step < 10; ++step) {
            ui::testing::advance(0.1);
        }
        EXPECT_EQ(syncScreens, 1);
        EXPECT_EQ(navigation->topViewController(), more);
    }
}

// The two-factor settings on a phone: the account screen starts at once at those settings.
TEST_F(MoreInTabsTest, TwoFactorSettingsOnAPhoneOpenAtOnce) {
    std::vector<bool> started;
    MoreHooks::shared().startCloudProfile = [&started](const std::shared_ptr<ui::NavigationController>&,
                                                       const std::shared_ptr<ui::View>&,
                                                       const fnd::Rect&, bool mfa) {
        started.push_back(mfa);
    };
    session->loggedIn = true;
    showInTabs(0);
    // The log is shared by the whole program, so it is emptied after the screen is shown and holds
    // just what the request causes.
    ui::AnimationLog::shared().clear();
    more->openMFASettings();
    ui::testing::runUntilIdle();
    EXPECT_EQ(tabs->selectedIndex(), 4);
    // Exactly one start, with the two-factor flag set.
    EXPECT_EQ(started, std::vector<bool>{true});
    // No entry may have the duration of the account scroll; an empty log passes too.
    for (const auto& record : ui::AnimationLog::shared().entries()) {
        EXPECT_NE(record.duration, MoreViewController::kAccountScrollDuration);
    }
}

class MorePadInTabsTest : public MoreInTabsTest {
protected:
    MorePadInTabsTest() : MoreInTabsTest(ui::Environment::pad()) {}
};

// On a tablet the menu first scrolls the account row into view in a quarter-second animation
// the user may interrupt, and the account screen starts at its two-factor settings only when
// that animation ends, pointing at the row.
TEST_F(MorePadInTabsTest, TwoFactorSettingsOnATabletOpenAfterTheScrollToTheAccountRow) {
    // The arguments of one start, kept so that the test can check both when it came and where it
    // points.
    struct Start {
        std::shared_ptr<ui::View> source;
        fnd::Rect rect;
        bool mfa;
    };
    std::vector<Start> started;
    MoreHooks::shared().startCloudProfile = [&started](const std::shared_ptr<ui::NavigationController>&,
                                                       const std::shared_ptr<ui::View>& source,
                                                       const fnd::Rect& rect, bool mfa) {
        started.push_back({source, rect, mfa});
    };
    session->loggedIn = true;
    showInTabs(4);
    auto& table = *more->tableView();
    // Scrolls to the very end: content 1000 high in a table 600 high gives an offset of 400, which
    // shows 400 to 1000 and leaves the top rows out of view.
    table.setContentOffset(fnd::Point(0, table.contentSize().height - table.bounds().size.height));
    window->layoutIfNeeded();
    auto account = more->cellFor(Row::Account);
    // The test proves nothing unless the account row starts out of sight. The table's bounds move
    // with its offset, so they can be compared with the row's frame.
    ASSERT_FALSE(cg::intersects(table.bounds(), account->frame()));
    ui::AnimationLog::shared().clear();

    more->scrollToTopAndOpenMFASettings();
    // No pending work has been run since the call, so the animation's end hasn't been reported
    // yet.
    EXPECT_TRUE(started.empty()) << "the account screen waits for the scroll";
    ASSERT_FALSE(ui::AnimationLog::shared().empty());
    // Refers to an entry inside the log, so it is read before more work runs and can add entries.
    // The assertion above makes front() valid.
    const ui::AnimationRecord& scroll = ui::AnimationLog::shared().entries().front();
    EXPECT_EQ(scroll.duration, MoreViewController::kAccountScrollDuration);
    EXPECT_EQ(scroll.delay, 0);
    EXPECT_EQ(scroll.options, ui::AnimationOption::AllowUserInteraction);
    // The scroll is made inside that animation, not as one of its own.
    EXPECT_TRUE(cg::intersects(table.bounds(), account->frame()));
    // Lets the animation end, and its completion starts the account screen.
    ui::testing::runUntilIdle();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].mfa);
    EXPECT_EQ(started[0].source, account);
    // The same square beside the row as for the popovers of the other rows, in the left-to-right
    // layout.
    EXPECT_EQ(started[0].rect, fnd::Rect(300, account->bounds().size.height / 2 - 5, 10, 10));
}

// A row's screen that stays a popover has no close button and dims the menu; one the system
// shows full screen instead gets a close button that closes it, and the menu is not dimmed.
// A popover that is modal in presentation refuses to be dismissed by a tap outside.
TEST_F(MorePadActionsTest, APopoverAdaptsItsCloseButtonAndTheMenusDimming) {
    show();
    tapRow(Row::Theme);
    ui::testing::runUntilIdle();
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(more->presentedViewController());
    ASSERT_TRUE(presented);
    auto first = presented->viewControllers().front();
    auto popover = presented->popoverPresentationController();
    ASSERT_TRUE(popover);
    // Shown as a popover by the platform.
    EXPECT_EQ(first->navigationItem()->leftBarButtonItem(), nullptr);
    // The menu is dimmed through the opacity of the navigation controller's view: 0.5 under a
    // popover, 1.0 otherwise.
    EXPECT_EQ(navigation->view()->alpha(), 0.5);

    // The tests call this method themselves, in place of the system, to report that the popover is
    // about to be shown full screen.
    more->presentationControllerWillPresentWithAdaptiveStyle(*popover, ui::ModalPresentationStyle::FullScreen,
                                                             nullptr);
    ui::testing::runUntilIdle();
    auto close = std::dynamic_pointer_cast<ui::BarButtonItem>(first->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->title(), localized("CloseButtonTitle"));
    EXPECT_EQ(navigation->view()->alpha(), 1.0);
    // The None style means that the popover stays one, so both changes have to be undone: the
    // button goes and the menu is dim again.
    more->presentationControllerWillPresentWithAdaptiveStyle(*popover, ui::ModalPresentationStyle::None,
                                                             nullptr);
    ui::testing::runUntilIdle();
    EXPECT_EQ(first->navigationItem()->leftBarButtonItem(), nullptr);
    EXPECT_EQ(navigation->view()->alpha(), 0.5);

    presented->setModalInPresentation(true);
    // A refused dismissal must leave the dimming alone, because the popover remains on screen.
    EXPECT_FALSE(more->popoverPresentationControllerShouldDismissPopover(*popover));
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->view()->alpha(), 0.5);
    presented->setModalInPresentation(false);
    // Agreeing to the dismissal already lifts the dimming. The method itself closes nothing, so
    // the popover is still there for the steps below.
    EXPECT_TRUE(more->popoverPresentationControllerShouldDismissPopover(*popover));
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->view()->alpha(), 1.0);

    more->presentationControllerWillPresentWithAdaptiveStyle(*popover, ui::ModalPresentationStyle::FullScreen,
                                                             nullptr);
    auto closeAgain = std::dynamic_pointer_cast<ui::BarButtonItem>(first->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(closeAgain);
    // Runs the button's action as a tap would, and the presented screen has to be gone afterwards.
    closeAgain->sendAction();
    ui::testing::runUntilIdle();
    EXPECT_EQ(more->presentedViewController(), nullptr);
}

// A popover's screen with a close button of its own (the sync settings on a tablet) keeps it
// as a popover and shown full screen alike: the menu takes away only the close it gave.
TEST_F(MorePadActionsTest, APopoversScreenKeepsItsOwnCloseButtonInEitherStyle) {
    auto own = ui::BarButtonItem::itemWithTitle("Close", ui::BarButtonItemStyle::Plain);
    // Registered before show() and under the identifier the sync row uses, so it replaces the
    // fixture's plain screen with one that brings its own button.
    ControllerRegistry::add("SyncSettingsNavigationViewController", [own] {
        auto screen = ui::create<RecordingScreen>("SyncSettingsNavigationViewController");
        screen->navigationItem()->setLeftBarButtonItem(own);
        return std::static_pointer_cast<ui::ViewController>(ui::create<ui::NavigationController>(screen));
    });
    show();
    tapRow(Row::Sync);
    ui::testing::runUntilIdle();
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(more->presentedViewController());
    ASSERT_TRUE(presented);
    auto first = presented->viewControllers().front();
    auto popover = presented->popoverPresentationController();
    ASSERT_TRUE(popover);
    EXPECT_EQ(first->navigationItem()->leftBarButtonItem(), own) << "shown as a popover";
    // Full screen comes first and again last, with None between them, so the step that takes a
    // close button away is followed by another that could add one. The same button object must
    // survive each change.
    for (const auto style : {ui::ModalPresentationStyle::FullScreen, ui::ModalPresentationStyle::None,
                             ui::ModalPresentationStyle::FullScreen}) {
        more->presentationControllerWillPresentWithAdaptiveStyle(*popover, style, nullptr);
        ui::testing::runUntilIdle();
        EXPECT_EQ(first->navigationItem()->leftBarButtonItem(), own) << static_cast<int>(style);
    }
}

}  // namespace more_actions_test
}  // namespace orv
