// The sync settings: the sections and rows by service, the taps with their sign-in, re-login and
// address-verification detours, the profile rows' states, the password before a protected
// profile is shared, and the look on a phone at 3x and a tablet at 2x in the light and the dark
// theme (testing/goldens/, ORVANE_UPDATE_GOLDENS=1 writes them again).

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "app/kit/uikit/cells/UITableViewCellExtensions.h"

#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgress.h"
#include "app/features/account/syncsettings/SyncSettingsViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Drives the real settings screen against a fake set of services and checks what it shows and what
// it asks for. World holds the answers the services give and records their requests; the fixture
// pushes the screen into a live window, and a tap travels through the table and the view model to
// a lambda that notes it in `calls` or `switches`. Flows such as sign-in leave their completion in
// a `pending` field, which the test calls to play the user finishing. A test changes World first,
// then shows or reloads the screen and waits, because loads arrive asynchronously.
std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

// The state the fake services answer from, and what the screen asked of them.
struct World {
    int64_t service = 2;
    bool loggedIn = true;
    bool reLogIn = false;
    bool verified = true;
    bool deprecated = false;
    bool iCloud = true;
    bool peers = true;
    std::string lastOpened;
    std::string cloudStatus = "Synchronised";
    std::vector<std::shared_ptr<UserAccount>> profiles;
    // Each set lists the exceptions by primary key. A profile whose key is in none of them is own,
    // unshared, uploaded and unmarked, so a test names just what differs.
    std::set<std::string> notOwn, shared, notUploaded, marked;
    std::map<std::string, std::shared_ptr<OVProfileSyncProgress>> progress;
    std::function<void()> statusChanged;

    std::vector<std::string> calls;
    std::vector<int64_t> switches;
    // Completions the screen handed over and is waiting on. Nothing calls them until a test does,
    // which lets it check the state in the middle of a flow.
    SyncSettingsServices::Done pendingSignIn, pendingVerify, pendingPassword;

    SyncSettingsServices services() {
        SyncSettingsServices s;
        s.serviceType = [this] { return service; };
        // The switch completes before the call returns, and `service` changes before `done` runs,
        // so whatever the completion reads already sees the new type. Tests can therefore check
        // `switches` right after a tap.
        s.setServiceType = [this](int64_t type, SyncSettingsServices::Done done) {
            switches.push_back(type);
            service = type;
            done();
        };
        s.isLoggedIn = [this] { return loggedIn; };
        s.needsReLogIn = [this] { return reLogIn; };
        s.isEmailVerified = [this] { return verified; };
        s.setEmailVerified = [this] { verified = true; };
        s.userEmail = [] { return std::string("ann@example.com"); };
        s.isAPIDeprecated = [this] { return deprecated; };
        s.isICloudAvailable = [this] { return iCloud; };
        s.cloudSyncStatus = [this] { return std::optional<std::string>(cloudStatus); };
        s.iCloudSyncStatus = [] { return std::string("iCloud ready"); };
        // Keeps the latest handler whatever type is observed. The returned token is merely
        // non-null: releasing it does not clear `statusChanged`.
        s.observeStatus = [this](int64_t, std::function<void()> changed) -> std::shared_ptr<void> {
            statusChanged = changed;
            return std::make_shared<int>(0);
        };
        s.allProfiles = [this] { return profiles; };
        s.sharingInfo = [this](const std::shared_ptr<UserAccount>& p) {
            return shared.count(p->primaryKey()) ? std::string("Shared with 1 user") : std::string();
        };
        s.isProfileOwn = [this](const std::shared_ptr<UserAccount>& p) { return !notOwn.count(p->primaryKey()); };
        s.hasSharingUsers = [this](const std::shared_ptr<UserAccount>& p) { return shared.count(p->primaryKey()) > 0; };
        s.isSyncAvailable = [](const std::shared_ptr<UserAccount>&) { return true; };
        // The set holds the keys that are not uploaded, so the answer is inverted: with "K2" in
        // `notUploaded`, "K2" gives false and "K1" gives true.
        s.isProfileSentToServer = [this](const std::string& key) { return !notUploaded.count(key); };
        s.isNewInvitationProfile = [this](const std::string& key) { return marked.count(key) > 0; };
        s.removeNewInvitationMark = [this](const std::string& key) {
            marked.erase(key);
            calls.push_back("unmark " + key);
        };
        s.syncProgress = [this](const std::string& key) -> std::shared_ptr<OVProfileSyncProgress> {
            auto found = progress.find(key);
            return found == progress.end() ? nullptr : found->second;
        };
        s.lastOpenedProfileKey = [this] { return lastOpened; };
        s.startSignIn = [this](const SyncSettingsServices::Navigation&, SyncSettingsServices::Done done) {
            calls.push_back("signIn");
            pendingSignIn = done;
        };
        // Shares `pendingSignIn` with the plain sign-in, so a later flow of either kind replaces
        // the waiting completion. The email goes into the record so that a test can tell which
        // account was asked for.
        s.startReLogIn = [this](const SyncSettingsServices::Navigation&, const std::string& email,
                                SyncSettingsServices::Done done) {
            calls.push_back("reLogIn " + email);
            pendingSignIn = done;
        };
        s.verifyEmail = [this](const SyncSettingsServices::Navigation&, SyncSettingsServices::Done done) {
            calls.push_back("verify");
            pendingVerify = done;
        };
        // The completion is dropped: here an accepted invitation is recorded as started and never
        // reports that it was handled.
        s.startAcceptInvitation = [this](const SyncSettingsServices::Navigation&, SyncSettingsServices::Done) {
            calls.push_back("accept");
        };
        s.startCloudData = [this](const SyncSettingsServices::Navigation&) { calls.push_back("cloudData"); };
        s.showPrivacy = [this] { calls.push_back("privacy"); };
        s.askProfilePassword = [this](const SyncSettingsServices::Navigation&, const std::shared_ptr<UserAccount>& p,
                                      SyncSettingsServices::Done given) {
            calls.push_back("password " + p->name());
            pendingPassword = given;
        };
        // The model takes an unset function as "not offered", so the member is left empty rather
        // than made to do nothing. `peers` is read here, once, and must be set before services()
        // is called; the other flags are read at each call.
        if (peers) s.startPeerSync = [this](const SyncSettingsServices::Navigation&) { calls.push_back("peers"); };
        s.stopPeerSync = [this] { calls.push_back("stop peers"); };
        return s;
    }

    // The returned pointer is the same object that goes into `profiles`, so a test can set a
    // password on it later and the listed profile has it too.
    std::shared_ptr<UserAccount> addProfile(const std::string& name, const std::string& key) {
        auto profile = UserAccount::create();
        profile->setName(name);
        profile->setPrimaryKey(key);
        profiles.push_back(profile);
        return profile;
    }
};

class SyncSettingsTest : public testing::UIKitTest {
protected:
    explicit SyncSettingsTest(Measurer measurer = Measurer::FixedWidth,
                              const ui::Environment& environment = ui::Environment::phone())
        : testing::UIKitTest(measurer, environment) {}
    // The opener is the root of the navigation controller and the settings are pushed over it.
    // This lets a test pop to the root and so leave the settings as a user would.
    void SetUp() override {
        sandbox_.setUpFolder();
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        opener = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(opener);
        testing::setShellRoot(*window, navigation);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // A presented alert or controller is dismissed first, while the navigation controller that
        // presents it still exists. The screen, the navigation controller and the window are then
        // released in that order.
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        screen.reset();
        navigation.reset();
        window.reset();
        // Loads still running on the models' queues read the world; it outlives them.
        fnd::testing::settleQueues(20);
        sandbox_.tearDownFolder();
    }
    // Lets pending interface work finish before every look at the condition, so a condition sees
    // laid-out views and applied loads. The result must be checked by the caller; running out of
    // time does not fail the test by itself.
    static bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil([&] {
            ui::testing::runUntilIdle();
            return condition();
        }, 20);
    }
    // Shows the screen and waits for its first load.
    void show() {
        screen = SyncSettingsViewController::instantiate();
        ASSERT_TRUE(screen);
        screen->setServices(world.services());
        screen->setMakeSharedProfileScreen([this](const std::shared_ptr<UserAccount>& profile) {
            // Recorded only: the settings stay on top for the next tap.
            world.calls.push_back("members " + profile->name());
            return std::shared_ptr<ui::ViewController>();
        });
        navigation->pushViewController(screen, false);
        // The model may not exist yet, so it is tested before it is used. Its section list starts
        // empty and is filled by the first load, which makes a count above zero the sign that the
        // load was applied.
        ASSERT_TRUE(settle([this] { return screen->viewModel() && screen->viewModel()->numberOfSections() > 0; }));
    }
    // Waits until the table shows `sections` sections.
    bool shownSections(int64_t sections) {
        return settle([&] { return screen->tableView()->numberOfSections() == sections; });
    }
    // False means that no element with this identifier could be tapped. The work the tap set off
    // is run before returning, so a recorded call can be checked on the next line.
    bool tapRow(const std::string& identifier) {
        const bool tapped = ui::testing::tap(identifier) != nullptr;
        ui::testing::runUntilIdle();
        return tapped;
    }
    std::vector<std::string> rowIdentifiers() {
        std::vector<std::string> ids;
        auto& table = *screen->tableView();
        for (int64_t s = 0; s < table.numberOfSections(); ++s) {
            for (int64_t r = 0; r < table.numberOfRowsInSection(s); ++r) {
                // A table keeps cells just for the rows in view, so each row is scrolled in and
                // laid out before its cell is asked for. A row without a cell gives "?", which
                // shows up as a mismatch at its own position instead of a crash.
                table.scrollToRowAtIndexPath(ui::IndexPath::forRow(r, s), ui::TableViewScrollPosition::None, false);
                window->layoutIfNeeded();
                auto cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(r, s));
                ids.push_back(cell ? cell->accessibilityIdentifier() : "?");
            }
        }
        return ids;
    }
    // Null when the row is out of view or its cell is of another class, so callers test the result
    // before using it. No scrolling is done here, unlike in rowIdentifiers().
    template <typename Cell>
    std::shared_ptr<Cell> cellOf(int64_t section, int64_t row) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<Cell>(screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, section)));
    }

    fnd::testing::SandboxFolder sandbox_;
    World world;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<SyncSettingsViewController> screen;
};

TEST_F(SyncSettingsTest, TheSectionsAndRowsFollowTheActiveService) {
    // Added out of order on purpose. "Alpha" and "alpha" are equal when case is ignored, so K1
    // comes before K2 by key, and "zeta" with K3 ends last.
    world.addProfile("zeta", "K3");
    world.addProfile("Alpha", "K2");
    world.addProfile("alpha", "K1");
    struct Case {
        int64_t service;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {0, {"syncSettings.service.0", "syncSettings.service.1", "syncSettings.service.2", "syncSettings.hint",
             "syncSettings.cloudData", "syncSettings.hint"}},
        {1, {"syncSettings.service.0", "syncSettings.service.1", "syncSettings.service.2", "syncSettings.hint",
             "syncSettings.cloudData", "syncSettings.hint"}},
        {2, {"syncSettings.service.0", "syncSettings.service.1", "syncSettings.service.2", "syncSettings.hint",
             "syncSettings.profile.0", "syncSettings.profile.1", "syncSettings.profile.2", "syncSettings.accept",
             "syncSettings.hint", "syncSettings.cloudData", "syncSettings.hint"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        world.service = c.service;
        // The screen is made in the first round, with service 0, and kept for the rest. Later
        // rounds thus also check that a reload moves a living table from one set of sections to
        // another.
        if (!screen) show();
        screen->viewModel()->reloadData();
        ASSERT_TRUE(shownSections(c.service == 2 ? 3 : 2));
        EXPECT_EQ(rowIdentifiers(), c.rows);
        EXPECT_EQ(screen->viewModel()->hasHeaderInSection(1), c.service == 2);
    }
    // By name whatever the letter case; equal names by their keys.
    const auto& listed = screen->viewModel()->allProfiles();
    // These checks follow the loop because its last case is service 2, the one whose profiles are
    // loaded. Changing the order of the cases would break them.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]->primaryKey(), "K1");
    EXPECT_EQ(listed[1]->primaryKey(), "K2");
    EXPECT_EQ(listed[2]->primaryKey(), "K3");
    EXPECT_EQ(screen->viewModel()->headerViewModelInSection(1),
              [] { std::string t = text("OVCProfilesTitle"); for (auto& c : t) c = static_cast<char>(std::toupper(c)); return t; }());
    // The last row of every section has no separator below it; the others have one.
    auto& table = *screen->tableView();
    for (int64_t s = 0; s < table.numberOfSections(); ++s) {
        const int64_t rows = table.numberOfRowsInSection(s);
        for (int64_t r = 0; r < rows; ++r) {
            table.scrollToRowAtIndexPath(ui::IndexPath::forRow(r, s), ui::TableViewScrollPosition::None, false);
            window->layoutIfNeeded();
            auto cell = table.cellForRowAtIndexPath(ui::IndexPath::forRow(r, s));
            ASSERT_TRUE(cell);
            // In the services section with its 4 rows, rows 0 to 2 satisfy r + 1 < 4 and need a
            // separator, while row 3, the hint, must have none.
            EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell) != nullptr, r + 1 < rows) << s << "/" << r;
        }
    }
}

TEST_F(SyncSettingsTest, ServiceRowsChangeTheServiceOnlyAfterWhatTheyNeed) {
    // The current row does nothing.
    world.service = 0;
    show();
    ASSERT_TRUE(tapRow("syncSettings.service.0"));
    EXPECT_TRUE(world.switches.empty());

    // iCloud without an account: the alert, no change.
    world.iCloud = false;
    ASSERT_TRUE(tapRow("syncSettings.service.1"));
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), text("iCloudAccessErrorTitle"));
    EXPECT_TRUE(world.switches.empty());
    // The alert lies over the table, so it has to go before the next row can be tapped.
    navigation->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();

    // Signed out, the cloud service waits for the sign-in.
    world.loggedIn = false;
    ASSERT_TRUE(tapRow("syncSettings.service.2"));
    EXPECT_EQ(world.calls, std::vector<std::string>{"signIn"});
    EXPECT_TRUE(world.switches.empty());
    // The world is signed in before the completion runs, as it would be after a real sign-in. A
    // model that looks at the session again would otherwise find it signed out.
    world.loggedIn = true;
    ASSERT_TRUE(world.pendingSignIn);
    world.pendingSignIn();
    // Comparing the whole list shows that the earlier taps, on the current row and on iCloud, left
    // no change behind and that the sign-in led to exactly one.
    EXPECT_EQ(world.switches, std::vector<int64_t>{2});
    ASSERT_TRUE(shownSections(3));

    // The current cloud row asks the password again while the session needs it, else nothing.
    world.calls.clear();
    ASSERT_TRUE(tapRow("syncSettings.service.2"));
    EXPECT_TRUE(world.calls.empty());
    world.reLogIn = true;
    ASSERT_TRUE(tapRow("syncSettings.service.2"));
    EXPECT_EQ(world.calls, std::vector<std::string>{"reLogIn ann@example.com"});

    // Back to no sync: the profiles leave.
    world.reLogIn = false;
    // `reLogIn` is cleared first so that the switch is checked with an ordinary session. The list
    // is now {2, 0}, and the last entry is the one that counts.
    ASSERT_TRUE(tapRow("syncSettings.service.0"));
    EXPECT_EQ(world.switches.back(), 0);
    EXPECT_TRUE(shownSections(2));
}

TEST_F(SyncSettingsTest, TheCloudServiceRowShowsWhyItWarns) {
    struct Case {
        const char* name;
        bool reLogIn, deprecated;
        std::string status;
        bool badge, warning;
    };
    // The badge goes with the outdated version alone, the warning look with either reason. When
    // both hold, the sign-in hint takes the status text and the badge stays off: {true, true}
    // gives false, true.
    const std::vector<Case> cases = {
        {"synchronising", false, false, "Synchronised", false, false},
        {"re-login", true, false, text("SignInReqiredHint"), false, true},
        {"deprecated", false, true, text("AppVersionIsOutOfDateLabel"), true, true},
        {"re-login wins", true, true, text("SignInReqiredHint"), false, true},
    };
    show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.reLogIn = c.reLogIn;
        world.deprecated = c.deprecated;
        // Asking the model for the row again is what brings its status up to date; the loop does
        // no reload between cases.
        auto row = screen->viewModel()->serviceTypeViewModel(2);
        EXPECT_TRUE(row->isCurrent());
        EXPECT_EQ(row->statusString(), c.status);
        EXPECT_EQ(row->needShowWarningBadge(), c.badge);
        EXPECT_EQ(row->isWarningMode(), c.warning);
        // The fake would answer "iCloud ready", so an empty text shows that a service that is not
        // current gets no status.
        EXPECT_EQ(screen->viewModel()->serviceTypeViewModel(1)->statusString(), "");
    }
    // The engine's status reaches the shown cell through the main queue.
    world.reLogIn = world.deprecated = false;
    screen->viewModel()->reloadData();
    ASSERT_TRUE(settle([&] {
        auto cell = cellOf<OVSyncServiceTypeCell>(0, 2);
        return cell && cell->subtitleLabel()->text() == "Synchronised";
    }));
    ASSERT_TRUE(world.statusChanged);
    world.cloudStatus = "Sending changes";
    // The handler is called from a second thread, as an engine may do. join() ends that thread
    // before the wait begins, and the new text was stored before it started, so World is not
    // touched by both at once. The label then changes while settle() runs the main loop.
    std::thread([changed = world.statusChanged] { changed(); }).join();
    EXPECT_TRUE(settle([&] {
        // The cell is fetched anew at every look because a reload may have put another one in its
        // place.
        auto cell = cellOf<OVSyncServiceTypeCell>(0, 2);
        return cell && cell->subtitleLabel()->text() == "Sending changes" && cell->badgeLabel()->isHidden();
    }));
}

TEST_F(SyncSettingsTest, ProfileTapsOpenTheMembersScreenAfterVerificationAndPassword) {
    auto own = world.addProfile("Home", "K1");
    world.addProfile("Pending", "K2");
    world.notUploaded.insert("K2");
    auto theirs = world.addProfile("Theirs", "K3");
    world.notOwn.insert("K3");
    show();
    ASSERT_TRUE(shownSections(3));
    // Picks out the opened member screens, since `calls` also holds "verify" and "password"
    // entries. Searching backwards from position 0 finds a match just at the start, so it works as
    // a prefix test.
    const auto members = [&] {
        std::vector<std::string> opened;
        for (const auto& call : world.calls) {
            if (call.rfind("members ", 0) == 0) opened.push_back(call);
        }
        return opened;
    };

    // Not uploaded yet: nothing.
    ASSERT_TRUE(tapRow("syncSettings.profile.1"));
    EXPECT_TRUE(world.calls.empty());
    // Another owner's profile opens at once, even unverified.
    world.verified = false;
    ASSERT_TRUE(tapRow("syncSettings.profile.2"));
    EXPECT_EQ(members(), std::vector<std::string>{"members Theirs"});

    // An own profile with an unverified address: the alert, then the verification, then the profile.
    world.calls.clear();
    ASSERT_TRUE(tapRow("syncSettings.profile.0"));
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), text("AWSNeedEmailConfirmTitle"));
    ASSERT_TRUE(ui::testing::tapAlertButton("syncSettings.verifyEmail"));
    ui::testing::runUntilIdle();
    // The model remembers what the verification was for; without this the completion could not
    // tell opening a profile from switching the service or accepting an invitation.
    EXPECT_EQ(screen->viewModel()->afterVerifyEmailAction(), SyncSettingsViewModel::OpenProfile);
    ASSERT_TRUE(world.pendingVerify);
    EXPECT_TRUE(members().empty());
    world.pendingVerify();
    // The fake sets `verified` in setEmailVerified and nowhere else, so this proves that the model
    // itself stored the result before it went on to the profile.
    EXPECT_TRUE(world.verified);
    EXPECT_EQ(members(), std::vector<std::string>{"members Home"});

    // A protected profile that is not the open one asks its password first; the open one not.
    ASSERT_TRUE(own->setPassword("1234"));
    ASSERT_TRUE(theirs->setPassword("5678"));
    world.lastOpened = "K3";
    world.calls.clear();
    ASSERT_TRUE(tapRow("syncSettings.profile.0"));
    EXPECT_EQ(world.calls, std::vector<std::string>{"password Home"});
    ASSERT_TRUE(tapRow("syncSettings.profile.2"));
    EXPECT_EQ(members(), std::vector<std::string>{"members Theirs"});
    world.pendingPassword();
    // "Home" was tapped first but opens second: its tap stopped at the password, "Theirs" opened
    // meanwhile, and the given password then let "Home" continue.
    EXPECT_EQ(members(), (std::vector<std::string>{"members Theirs", "members Home"}));

    // While the session needs its password again every profile asks for it instead.
    world.calls.clear();
    world.reLogIn = true;
    // "Theirs" is the strongest choice here: it belongs to someone else and is the open profile,
    // which skipped both earlier checks, yet the re-login still comes first.
    ASSERT_TRUE(tapRow("syncSettings.profile.2"));
    EXPECT_EQ(world.calls, std::vector<std::string>{"reLogIn ann@example.com"});
}

TEST_F(SyncSettingsTest, AProtectedProfileStaysClosedWithoutAPasswordScreen) {
    auto own = world.addProfile("Home", "K1");
    ASSERT_TRUE(own->setPassword("1234"));
    show();
    ASSERT_TRUE(shownSections(3));
    auto services = world.services();
    // The function is emptied on a copy. Both the screen and a new model get that copy, because
    // the model made by show() has the full set.
    services.askProfilePassword = nullptr;
    screen->setServices(services);
    auto model = SyncSettingsViewModel::make(navigation, services);
    screen->setViewModel(model);
    // Calls the screen's handler directly, so the outcome rests on the profile and the services
    // and not on which rows are shown. With no way to ask for the password, the profile must stay
    // shut rather than open unasked.
    screen->didSelectProfile(own);
    EXPECT_TRUE(world.calls.empty());
    // Under iCloud nothing opens at all.
    world.service = 1;
    // The password is removed so that it cannot be the reason for the refusal; what remains is the
    // service. The copied services still read World, so they see service 1 at once.
    own->setPasswordHash(std::nullopt);
    screen->didSelectProfile(own);
    EXPECT_TRUE(world.calls.empty());
}

TEST_F(SyncSettingsTest, TheInvitationAndCloudDataRowsStartTheirFlows) {
    world.addProfile("Home", "K1");
    world.verified = false;
    show();
    ASSERT_TRUE(shownSections(3));
    ASSERT_TRUE(tapRow("syncSettings.accept"));
    ASSERT_TRUE(ui::testing::tapAlertButton("syncSettings.verifyEmail"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->viewModel()->afterVerifyEmailAction(), SyncSettingsViewModel::AcceptInvitation);
    world.pendingVerify();
    EXPECT_EQ(world.calls, (std::vector<std::string>{"verify", "accept"}));
    world.calls.clear();
    // The second tap records no "verify": the first round left the address verified, so the flow
    // starts straight away.
    ASSERT_TRUE(tapRow("syncSettings.accept"));
    EXPECT_EQ(world.calls, std::vector<std::string>{"accept"});
    world.calls.clear();
    ASSERT_TRUE(tapRow("syncSettings.cloudData"));
    EXPECT_EQ(world.calls, std::vector<std::string>{"cloudData"});
    // The hints do nothing, except the cloud data's, which opens the privacy page.
    world.calls.clear();
    auto& model = *screen->viewModel();
    // With one profile, section 1 has the profile at row 0, the invitation at row 1 and the hint
    // at row 2. Row 3 of section 0 is the hint below the three services, and row 1 of section 2
    // the cloud data's.
    model.didSelectRowAtIndexPath(0, 3);
    model.didSelectRowAtIndexPath(1, 2);
    EXPECT_TRUE(world.calls.empty());
    model.didSelectRowAtIndexPath(2, 1);
    EXPECT_EQ(world.calls, std::vector<std::string>{"privacy"});
}

TEST_F(SyncSettingsTest, LeavingClearsTheNewMarksOnlyUnderTheCloudService) {
    world.addProfile("Home", "K1");
    world.addProfile("Gift", "K2");
    world.marked = {"K1", "K2"};
    show();
    ASSERT_TRUE(shownSections(3));
    // "Gift" sorts before "Home", so row 0 is K2 although it was added second. Both are marked, so
    // the badge is expected either way.
    auto cell = cellOf<OVSyncSettingsProfileTableViewCell>(1, 0);
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->badgeLabel()->isHidden());
    screen->backButtonClick();
    EXPECT_TRUE(world.marked.empty());

    world.marked = {"K1"};
    world.service = 0;
    // The model is called directly because the screen has already gone back once. The service is 0
    // by now, so the mark on K1 has to survive.
    screen->viewModel()->didSelectBack();
    EXPECT_EQ(world.marked, std::set<std::string>{"K1"});
}

TEST_F(SyncSettingsTest, TheDeviceToDeviceButtonShowsOnlyWithoutTheCloudService) {
    struct Case {
        int64_t service;
        bool peers, shown;
    };
    // The cases separate the two conditions: service 2 hides the button although sessions are
    // available, and service 0 hides it when there is no way to start one.
    for (const Case c : {Case{0, true, true}, Case{1, true, true}, Case{2, true, false}, Case{0, false, false}}) {
        SCOPED_TRACE(std::to_string(c.service) + (c.peers ? " peers" : ""));
        world.service = c.service;
        world.peers = c.peers;
        if (screen) navigation->popToRootViewControllerAnimated(false);
        show();
        auto item = std::dynamic_pointer_cast<ui::BarButtonItem>(screen->navigationItem()->rightBarButtonItem());
        EXPECT_EQ(item != nullptr, c.shown);
        if (item) {
            EXPECT_EQ(item->accessibilityIdentifier(), "syncSettings.peers");
            // A session started in an earlier round can leave entries of its own when its screen
            // goes, so the list is emptied just before the press.
            world.calls.clear();
            ui::testing::tap(item);
            ui::testing::runUntilIdle();
            EXPECT_EQ(world.calls, std::vector<std::string>{"peers"});
        }
    }
}

// The device-to-device session a screen's button started ends when that screen goes; a screen
// that started none ends none (another screen's may be running).
TEST_F(SyncSettingsTest, LeavingTheSettingsEndsTheDeviceToDeviceSessionTheyStarted) {
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "not started");
        world.service = 0;
        if (screen) navigation->popToRootViewControllerAnimated(false);
        show();
        world.calls.clear();
        if (started) {
            auto item = std::dynamic_pointer_cast<ui::BarButtonItem>(screen->navigationItem()->rightBarButtonItem());
            ASSERT_TRUE(item);
            ui::testing::tap(item);
            ui::testing::runUntilIdle();
        }
        // A weak pointer lets the test see the screen end without keeping it alive. The stack's
        // reference and the fixture's own must both be dropped; with either left, the session
        // would go on and "stop peers" would never be recorded.
        std::weak_ptr<SyncSettingsViewController> gone = screen;
        navigation->popToRootViewControllerAnimated(false);
        screen.reset();
        ui::testing::runUntilIdle();
        ASSERT_TRUE(settle([&] { return gone.expired(); })) << "the screen was kept";
        const std::vector<std::string> expected =
            started ? std::vector<std::string>{"peers", "stop peers"} : std::vector<std::string>{};
        EXPECT_EQ(world.calls, expected);
    }
}

TEST_F(SyncSettingsTest, ProfileRowsShowTheirSyncState) {
    world.addProfile("Busy", "K1");
    // Rows follow the names, not the order of adding: Busy 0, Failed 1, Ready 2, Waiting 3. That
    // is why "Waiting", added third, is looked up at row 3 below.
    world.progress["K1"] = OVProfileSyncProgress::normalProgressOfKind(OVProfileSyncProgress::kUploadingProfile);
    world.addProfile("Failed", "K2");
    world.progress["K2"] = OVProfileSyncProgress::failedWithError(fnd::Error("OrvaneErrorDomain", 7));
    world.addProfile("Waiting", "K3");
    world.notUploaded.insert("K3");
    world.addProfile("Ready", "K4");
    show();
    ASSERT_TRUE(shownSections(3));

    auto busy = cellOf<OVSyncSettingsProfileTableViewCell>(1, 0);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->subtitleLabel()->text(), world.progress["K1"]->infoString());
    EXPECT_DOUBLE_EQ(busy->subtitleLabel()->alpha(), 0.5);
    EXPECT_TRUE(busy->activityIndicator()->isAnimating());
    EXPECT_TRUE(busy->warningButton()->isHidden());
    EXPECT_TRUE(busy->detailLabel()->isHidden());

    auto failed = cellOf<OVSyncSettingsProfileTableViewCell>(1, 1);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->warningButton()->isHidden());
    EXPECT_FALSE(failed->activityIndicator()->isAnimating());
    failed->handleTouchUpInsideWarningButton();
    ui::testing::runUntilIdle();
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), text("ErrorDialogTitle"));
    navigation->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();

    auto waiting = cellOf<OVSyncSettingsProfileTableViewCell>(1, 3);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(screen->viewModel()->allProfiles()[3]->name(), "Waiting");
    // A profile not yet uploaded spins like a busy one although it has no progress object. What
    // sets it apart is the detail label, and it has no accessory since a tap would do nothing.
    EXPECT_FALSE(waiting->detailLabel()->isHidden());
    EXPECT_TRUE(waiting->activityIndicator()->isAnimating());
    EXPECT_FALSE(waiting->accessoryView());

    auto ready = cellOf<OVSyncSettingsProfileTableViewCell>(1, 2);
    ASSERT_TRUE(ready);
    EXPECT_TRUE(ready->detailLabel()->isHidden());
    EXPECT_FALSE(ready->activityIndicator()->isAnimating());
    EXPECT_TRUE(ready->accessoryView());
}

// On a tablet the settings come in a navigation controller of their own and close; pushed
// they go back.
TEST_F(SyncSettingsTest, OnATabletTheSettingsOfTheirOwnClose) {
    // The environment is switched before the screen is made, so the screen is built for the tablet
    // from the start. show() is not used because it would push the screen, and the close button
    // belongs to a presented one.
    setEnvironment(ui::Environment::pad());
    screen = SyncSettingsViewController::instantiate();
    ASSERT_TRUE(screen);
    screen->setServices(world.services());
    auto own = ui::create<ui::NavigationController>(screen);
    navigation->presentViewController(own, false, nullptr);
    ASSERT_TRUE(settle([&] { return screen->isViewLoaded() && screen->viewModel(); }));
    auto close = std::dynamic_pointer_cast<ui::BarButtonItem>(screen->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibilityIdentifier(), "syncSettings.close");
    EXPECT_EQ(close->title(), text("CloseButtonTitle"));
    ui::testing::tap(close);
    EXPECT_TRUE(settle([&] { return !navigation->presentedViewController(); }));
}

// MARK: look

struct SyncSettingsLook {
    const char* name;
    bool pad;
    testing::LookTheme theme;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const SyncSettingsLook& look, std::ostream* out) { *out << look.name; }

class SyncSettingsLookTest : public SyncSettingsTest, public ::testing::WithParamInterface<SyncSettingsLook> {
protected:
    // The parameter is already set when GoogleTest constructs the fixture, so the device can be
    // chosen here, before SetUp() sizes the window by it.
    SyncSettingsLookTest()
        : SyncSettingsTest(Measurer::Drawing, GetParam().pad ? ui::Environment::pad() : ui::Environment::phone()) {}
    void SetUp() override {
        // The theme is in place before the base SetUp() builds the window, so views that read a
        // colour while they are being made get the right one.
        auto look = testing::lookTheme(GetParam().theme);
        // The status and hint texts' colour, as the shipped themes have it.
        look.colors["budgetLightTextColor"] = GetParam().theme == testing::LookTheme::Dark
                                                  ? cg::Color(0.62, 0.66, 0.72)
                                                  : cg::Color(102 / 255.0, 108 / 255.0, 121 / 255.0);
        theme().setTheme("look", look);
        theme().switchToTheme("look");
        SyncSettingsTest::SetUp();
    }
    ::testing::AssertionResult matches(const std::string& name) {
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3, true);
        if (!image) return ::testing::AssertionFailure() << "nothing drawn";
        return cg::testing::matchesGolden(*image, cg::testing::sourcePath("app/features/account/syncsettings/testing/goldens") /
                                                      (name + "-" + GetParam().name + ".png"));
    }
};

TEST_P(SyncSettingsLookTest, TheServicesAndTheProfiles) {
    world.service = 0;
    show();
    ASSERT_TRUE(shownSections(2));
    EXPECT_TRUE(matches("SyncSettingsOff"));

    world.service = 2;
    // Sorted by name the picture shows "Flat share", someone else's and new, then "Holidays",
    // still waiting for its upload, then "Household", own and shared. One image thus covers three
    // different row states.
    world.addProfile("Household", "K1");
    world.shared.insert("K1");
    world.addProfile("Holidays", "K2");
    world.notUploaded.insert("K2");
    world.addProfile("Flat share", "K3");
    world.notOwn.insert("K3");
    world.marked.insert("K3");
    screen->viewModel()->reloadData();
    ASSERT_TRUE(shownSections(3));
    EXPECT_TRUE(matches("SyncSettingsCloud"));

}

INSTANTIATE_TEST_SUITE_P(Looks, SyncSettingsLookTest,
                         ::testing::Values(SyncSettingsLook{"phone-light", false, testing::LookTheme::Light},
                                           SyncSettingsLook{"phone-dark", false, testing::LookTheme::Dark},
                                           SyncSettingsLook{"pad-light", true, testing::LookTheme::Light},
                                           SyncSettingsLook{"pad-dark", true, testing::LookTheme::Dark}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 // GoogleTest accepts letters, digits and underscores in a
                                 // parameter's name, so "phone-light" becomes "phone_light" here.
                                 // The image files keep the hyphen, as they use the look's name
                                 // unchanged.
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace orv
