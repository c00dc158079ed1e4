/*
 * Runs the profile editor as a live screen: profiles are put in a store, the editor is shown on a
 * navigation stack, controls are worked by identifier, and the outcome is read from the screen,
 * the two return handlers and the database file. The sensor, service and search index states are
 * scripted before the editor is opened, because its rows are checked straight after. Work the
 * screen leaves pending is run by runUntilIdle or advance before anything is checked. A second
 * fixture repeats the setup in an environment with force touch, which the quick-action row needs.
 */
#include "app/features/lists/profiles/ProfileViewController.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "app/core/model/UserAccount.h"
#include "app/features/lists/profiles/SpotlightSearchViewController.h"
#include "app/features/lists/profiles/testing/ProfileScreensTestFixture.h"
#include "app/features/lists/spotlight/SearchDataSource.h"
#include "app/kit/common/ProfileEditingScreen.h"
#include "app/kit/common/SettingsListSupport.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/ButtonCell.h"
#include "app/kit/uikit/cells/SwitchCell.h"
#include "app/kit/uikit/cells/TextFieldCell.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Rows = std::vector<std::string>;

// Expected titles go through the same lookup as the screen's own, so the checks do not depend on
// the language in use.
std::string text(const std::string& key) {
    return InterfaceLanguage::localizedString(key);
}

// Opens editors with both return handlers recording, so a test can tell which of the two was
// called, how often and with which profile. It also reads the account table through a connection
// of its own, which shows what was really written and not just what the objects in memory say.
class ProfileEditorTest : public testing::ProfileScreensTest {
protected:
    // A null profile opens the editor for a new one, and the editor then makes the object itself:
    // tests read it back through editor->profile(). Both handlers capture the fixture, so the
    // lists they fill last as long as the test.
    std::shared_ptr<ProfileViewController> open(const std::shared_ptr<UserAccount>& profile) {
        auto editor = ui::create<ProfileViewController>();
        editor->setProfile(profile);
        editor->setAccountsProvider(accounts_);
        editor->setReturnValueHandler([this](const std::shared_ptr<UserAccount>& saved) {
            // A null profile is recorded as "(none)" and not skipped, since leaving without saving
            // calls this handler with null. An empty list therefore means that the handler was not
            // called at all.
            existing.push_back(saved ? saved->name() : "(none)");
        });
        editor->setReturnNewValueHandler([this](const std::shared_ptr<UserAccount>& saved) {
            made.push_back(saved ? saved->name() : "(none)");
        });
        show(editor, ui::create<ui::ViewController>());
        return editor;
    }
    // The stored row of a profile, read beside the application: name and useTouchID, or none.
    std::optional<std::pair<std::string, int>> storedRow(const std::string& key) {
        // Stays empty when no row has the key, and also when the file cannot be opened or the
        // query cannot be prepared.
        std::optional<std::pair<std::string, int>> row;
        sqlite3* db = nullptr;
        const auto file = fnd::Sandbox::documents() / AccountDataProvider::kDatabaseFileName;
        // Opened read-only, so the check cannot change the data, and a missing file is an error
        // instead of being created empty.
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT name, useTouchID FROM account WHERE primaryKey = ?",
                                   -1, &statement, nullptr) == SQLITE_OK) {
                // Parameters count from 1 while the result columns below count from 0. The length
                // -1 reads up to the terminating zero, and SQLITE_TRANSIENT makes SQLite keep its
                // own copy of the key.
                sqlite3_bind_text(statement, 1, key.c_str(), -1, SQLITE_TRANSIENT);
                if (sqlite3_step(statement) == SQLITE_ROW) {
                    // The text belongs to the statement and is gone once that is finalized, so it
                    // is copied into the pair's string here.
                    row.emplace(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                sqlite3_column_int(statement, 1));
                }
            }
            // Finalizing a null statement does nothing, so this also serves the path where prepare
            // failed. The close below likewise runs after a failed open, which can still leave a
            // handle to release.
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return row;
    }
    // Sets the control and then calls the cell's change handler by hand, as a user's touch would
    // lead to both. A failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void flip(const std::shared_ptr<SwitchCell>& cell, bool on) {
        ASSERT_TRUE(cell && cell->switchControl());
        cell->switchControl()->setOn(on);
        cell->switchValueChange();
        ui::testing::runUntilIdle();
    }
    // Goes through the button's identifier, so the button has to be on screen and accept the tap.
    // The refused-save test calls saveButtonClick directly instead.
    void save() {
        ASSERT_TRUE(ui::testing::tap("profile.save"));
        ui::testing::runUntilIdle();
    }

    // Names told to the handler for stored profiles; a new profile that is saved goes to the other
    // list.
    std::vector<std::string> existing;
    std::vector<std::string> made;
};

// Which rows the editor shows, for which profile and which services.
TEST_F(ProfileEditorTest, RowsFollowTheProfileAndTheServicesThere) {
    // One setup and what the editor must show for it. In the table the share row needs service
    // type 2 and a stored profile: types 0 and 1 leave it out, and so does a new profile with type
    // 2.
    struct Case {
        const char* name;
        const char* profile;  // "new", "current", "other"
        bool password;
        int64_t serviceType;
        bool invited;
        bool biometrics;  // a sensor; without one evaluation fails as "not available"
        bool index;
        bool todayWidget;
        Rows rows;
        bool deleteRow;
        // False for a new profile, whose name is still empty, and for an invited one, whose name
        // cannot be edited.
        bool saveEnabled;
        double deleteHeader;  // 0: no delete row
    };
    // The rows left when there is no password and no service around: one row to set a password
    // takes the place of the delete and change rows.
    const Rows noPassword{"name", "setPassword", "simplePassword", "reset"};
    const Case cases[] = {
        {"new profile, nothing around", "new", false, 0, false, false, false, false, noPassword,
         false, false, 0},
        {"new profile with the cloud service on: no share row", "new", false, 2, false, false,
         false, false, noPassword, false, false, 0},
        {"the current profile: no delete row", "current", true, 0, false, false, false, false,
         {"name", "deletePassword", "changePassword", "simplePassword", "reset"}, false, true,
         0},
        {"another profile with everything", "other", true, 2, false, true, true, true,
         {"name", "share", "todayWidget", "spotlight", "deletePassword", "changePassword",
          "simplePassword", "touchID", "reset"},
         true, true, 80},
        {"an invited profile", "other", false, 2, true, false, false, false,
         {"name", "share", "setPassword", "simplePassword", "reset"}, true, false,
         ProfileViewController::kInvitedHeaderHeight},
        {"the cloud service off: no share row", "other", false, 1, false, false, false, false,
         noPassword, true, true, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store, so profiles of the case before cannot decide which
        // one is current.
        store_->deleteAllAccount();
        // "Home" is added in every case to be the current profile, which the last argument
        // selects, so "Work" below is a stored profile that can be deleted. Home gets a password
        // only when it is the one being edited. The std::string on one side makes the comparison
        // go by content and not by pointer.
        auto current = addProfile("Home", c.profile == std::string("current") && c.password
                                              ? "1234"
                                              : "",
                                  true, true, true);
        // Stays null for "new", which is how the editor is asked to create a profile.
        std::shared_ptr<UserAccount> profile;
        if (c.profile == std::string("current")) {
            profile = current;
        } else if (c.profile == std::string("other")) {
            profile = addProfile("Work", c.password ? "1234" : "", true, true, false);
        }
        // A fresh set of hooks per case: the widget hook stays unset unless the case wants it, and
        // the Today widget row is then absent. The lambdas capture the values by copy, so they do
        // not refer to the loop's case.
        ProfileScreensHooks hooks;
        hooks.serviceType = [type = c.serviceType] { return type; };
        hooks.isInvitedProfile = [invited = c.invited](const UserAccount&) { return invited; };
        if (c.todayWidget) {
            hooks.allowTodayWidgetTransactionsForAccount = [](const UserAccount&) { return true; };
        }
        ProfileScreensHooks::setShared(hooks);
        ui::BiometricsScript::reset();
        if (c.biometrics) {
            ui::BiometricsScript::setAvailable(ui::BiometryType::TouchID);
        } else {
            // The error code matters. "Not available" hides the biometric row, while a sensor with
            // nothing enrolled keeps it, as a later test shows.
            ui::BiometricsScript::setUnavailable(ui::BiometryType::None,
                                                 ui::AuthenticationErrorCode::BiometryNotAvailable);
        }
        cs::SearchableIndex::setIndexingAvailable(c.index);

        auto editor = open(profile);
        // Compares the whole list, so a wrong order or an extra row fails as well as a missing
        // one.
        EXPECT_EQ(editor->rowIdentifiers(), c.rows);
        auto table = editor->tableView();
        EXPECT_EQ(table->numberOfRowsInSection(0), static_cast<int64_t>(c.rows.size()));
        EXPECT_EQ(table->numberOfRowsInSection(1), c.deleteRow ? 1 : 0);
        EXPECT_EQ(editor->saveButton()->isEnabled(), c.saveEnabled);
        EXPECT_EQ(editor->nameCell()->textField()->isEnabled(), !c.invited);
        if (c.deleteRow) {
            // A missing height becomes -1, which matches neither 40 for an invited profile nor 80
            // for another one.
            EXPECT_DOUBLE_EQ(editor->tableViewHeightForHeaderInSection(*table, 1).value_or(-1),
                             c.deleteHeader);
        }
        // Biometric and recovery switches work only with a password.
        EXPECT_EQ(editor->resetCell()->switchControl()->isEnabled(), c.password);
        if (c.index) {
            EXPECT_EQ(editor->spotlightSearchCell()->detailLabel()->text(),
                      text(c.password ? "OFFButtonTitle" : "OnButtonTitle"));
        }
        if (c.serviceType == 2 && !c.invited && c.profile != std::string("new")) {
            // Not uploaded yet: the share row turns its spinner and shows no line.
            EXPECT_EQ(editor->shareCell()->detailLabel()->text(), "");
        }
    }
}

TEST_F(ProfileEditorTest, TheBiometricTitleNamesTheSensor) {
    addProfile("Home", "1234", true, true, true);
    auto work = addProfile("Work", "1234", true, true, false);
    // The first pair fixes the element type, with the title as a const char*, and the second
    // braces convert to it. The sensor is set before each opening because the title is checked on
    // a newly made cell.
    for (const auto& [type, title] :
         {std::pair{ui::BiometryType::FaceID, "Face ID"}, {ui::BiometryType::TouchID, "Touch ID"}}) {
        ui::BiometricsScript::setAvailable(type);
        auto editor = open(work);
        EXPECT_EQ(rowTitleLabel(*editor->touchIDCell())->text(), title);
    }
}

// The biometric switch reaches the stored profile only through Save.
TEST_F(ProfileEditorTest, TheBiometricSwitchIsKeptInTheScreenUntilSave) {
    addProfile("Home", "", true, true, true);
    auto work = addProfile("Work", "1234", true, true, false);
    ui::BiometricsScript::setAvailable(ui::BiometryType::TouchID);

    // First round: the switch is turned on and the screen left with the back button. The screen's
    // value is true while the profile's stays false, and after leaving, the stored column is still
    // 0.
    auto editor = open(work);
    flip(editor->touchIDCell(), true);
    EXPECT_TRUE(editor->touchIDValue());
    EXPECT_FALSE(work->useTouchID());
    editor->backButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_EQ(existing, std::vector<std::string>{"(none)"});
    EXPECT_FALSE(work->useTouchID());
    EXPECT_EQ(storedRow(work->primaryKey())->second, 0);

    // Second round, with the same flip followed by Save. The list is cleared so that the "(none)"
    // of the first round does not count; now the object and the stored column both change, and the
    // screen is popped back to the root.
    existing.clear();
    editor = open(work);
    flip(editor->touchIDCell(), true);
    save();
    EXPECT_EQ(existing, std::vector<std::string>{"Work"});
    EXPECT_TRUE(work->useTouchID());
    EXPECT_EQ(storedRow(work->primaryKey())->second, 1);
    EXPECT_EQ(navigation_->topViewController(), navigation_->viewControllers().front());
}

TEST_F(ProfileEditorTest, BiometricsThatCannotBeUsedAreRefusedAndTheSwitchGoesBack) {
    addProfile("Home", "", true, true, true);
    auto work = addProfile("Work", "1234", true, true, false);
    // A sensor with nothing enrolled: the row shows, turning it on is refused.
    ui::BiometricsScript::setUnavailable(ui::BiometryType::FaceID,
                                         ui::AuthenticationErrorCode::BiometryNotEnrolled);
    auto editor = open(work);
    ASSERT_NE(std::find(editor->rowIdentifiers().begin(), editor->rowIdentifiers().end(),
                        ProfileViewController::kTouchIDRow),
              editor->rowIdentifiers().end());
    // The refusal has to undo two things, the value the screen holds and the position of the
    // control. If only the first went back, the switch would show on while Save wrote off.
    flip(editor->touchIDCell(), true);
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), text("FaceIDErrorTitle"));
    EXPECT_FALSE(editor->touchIDValue());
    EXPECT_FALSE(editor->touchIDCell()->switchControl()->isOn());
}

// A save the profile list refuses leaves the screen open with nothing told and the lock free.
TEST_F(ProfileEditorTest, ARefusedSaveCallsNothingAndReleasesTheLock) {
    addProfile("Home", "", true, true, true);
    struct Case {
        const char* name;
        const char* typed;
        bool breakList;
    };
    // The order matters: the trigger made for the second case stays in the database and would make
    // any later insert fail too.
    const Case cases[] = {
        {"a name of blanks", "   ", false},
        {"a profile list that cannot take the row", "Travel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made.clear();
        auto editor = open(nullptr);
        ASSERT_TRUE(ui::testing::type("profile.name", c.typed));
        if (c.breakList) {
            sqlite3* db = nullptr;
            const auto file = fnd::Sandbox::documents() / AccountDataProvider::kDatabaseFileName;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            // The trigger aborts each insert into the account table, so a valid name gets as far
            // as the write and fails there. "Home" was stored before it existed and is not
            // affected.
            ASSERT_EQ(sqlite3_exec(db,
                                   "CREATE TRIGGER refuse BEFORE INSERT ON account BEGIN "
                                   "SELECT RAISE(ABORT, 'refused'); END;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        // Called directly and not by a tap, so the refusal is tested in the save itself, whatever
        // state the button is in.
        editor->saveButtonClick();
        ui::testing::runUntilIdle();
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(navigation_->topViewController(), editor);
        EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
        // The new profile must not be left marked as the current one when its row was never
        // written.
        EXPECT_FALSE(editor->profile()->isLast());
        EXPECT_FALSE(storedRow(editor->profile()->primaryKey()));
        // Another thread can take the profile list's update lock: the screen let it go.
        auto other = std::async(std::launch::async, [this] {
            accounts_->beginUpdatesWithWaitView(false);
            accounts_->endUpdatesWithWaitView(false);
            return true;
        });
        // The lock is tried from another thread because one that its owner may take again would
        // look free from this one. std::launch::async is needed for that: a deferred task would
        // not start, and wait_for would report it as deferred, not ready.
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
}

TEST_F(ProfileEditorTest, ANewProfileIsAddedAsCurrentAndToldToTheNewHandlerOnly) {
    addProfile("Home", "", true, true, true);
    auto editor = open(nullptr);
    EXPECT_TRUE(editor->isNew());
    EXPECT_FALSE(editor->saveButton()->isEnabled());
    // The blanks and the line break around the name are there to be trimmed: "  Travel \n" must
    // reach both the handler and the stored row as "Travel".
    ASSERT_TRUE(ui::testing::type("profile.name", "  Travel \n"));
    EXPECT_TRUE(editor->saveButton()->isEnabled());
    save();
    EXPECT_EQ(made, std::vector<std::string>{"Travel"});
    EXPECT_TRUE(existing.empty());
    auto row = storedRow(editor->profile()->primaryKey());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->first, "Travel");
}

// Unlike the biometric switch, this one cannot simply wait for Save when a password exists,
// because the password has to be entered first. Cancelling must restore the screen's value and the
// control, and leave the profile as it was.
TEST_F(ProfileEditorTest, TheSimpleSwitchWithAPasswordAsksForItAndCancelPutsItBack) {
    addProfile("Home", "", true, true, true);
    auto work = addProfile("Work", "1234", true, true, false);
    auto editor = open(work);
    flip(editor->simplePasswordCell(), false);
    // Lets the passcode screen finish appearing before its button is looked for; the same wait
    // after the tap lets it go away again.
    ui::testing::advance(1);
    ASSERT_TRUE(ui::testing::findView("passcode.cancel"));
    ASSERT_TRUE(ui::testing::tap("passcode.cancel"));
    ui::testing::advance(1);
    EXPECT_TRUE(editor->simplePasswordValue());
    EXPECT_TRUE(editor->simplePasswordCell()->switchControl()->isOn());
    EXPECT_TRUE(work->isSimplePassword());
}

TEST_F(ProfileEditorTest, DeletingAnotherProfileRemovesItsRowAndFolder) {
    addProfile("Home", "", true, true, true);
    auto work = addProfile("Work", "", true, true, false);
    // The profile's folder is named by a dot and its key, so a key "abc" gives ".abc". The path is
    // built before the deletion.
    const auto folder = fnd::Sandbox::documents() / ("." + work->primaryKey());
    auto editor = open(work);
    ASSERT_TRUE(editor->deleteCell());
    // The tap only brings up the question; the deletion starts with the sheet's own button below.
    ASSERT_TRUE(ui::testing::tap("profile.delete"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::presentedAlert());
    ASSERT_TRUE(ui::testing::tapAlertButton(text("DeleteAccountButtonTitle")));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(storedRow(work->primaryKey()));
    EXPECT_FALSE(std::filesystem::exists(folder));
    // The current profile's row must survive, and the return handler stays silent, since a
    // deletion is not reported as a saved profile.
    EXPECT_TRUE(storedRow(accounts_->lastAccount()->primaryKey()));
    EXPECT_TRUE(existing.empty());
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

TEST_F(ProfileEditorTest, TheSearchRowOpensTheProfilesSearchSwitch) {
    addProfile("Home", "", true, true, true);
    auto work = addProfile("Work", "1234", true, true, false);
    cs::SearchableIndex::setIndexingAvailable(true);
    auto editor = open(work);
    const auto& rows = editor->rowIdentifiers();
    const auto at = std::find(rows.begin(), rows.end(), ProfileViewController::kSpotlightRow);
    ASSERT_NE(at, rows.end());
    // A profile with a password starts with its transactions kept out of the search.
    EXPECT_EQ(editor->spotlightSearchCell()->detailLabel()->text(), text("OFFButtonTitle"));
    // The row number is worked out from the identifiers, as it shifts with the other rows shown.
    ASSERT_TRUE(ui::testing::tapRow(editor->tableView(),
                                    ui::IndexPath::forRow(at - rows.begin(), 0)));
    ui::testing::advance(0.5);
    auto screen =
        std::dynamic_pointer_cast<SpotlightSearchViewController>(navigation_->topViewController());
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->profile(), work);
    EXPECT_EQ(screen->title(), text("SpotlightSearchTitle"));
    auto cell = screen->transactionsCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(rowTitleLabel(*cell)->text(), text("TransactionsPageTitle"));
    EXPECT_FALSE(cell->switchControl()->isOn());
    ASSERT_TRUE(ui::testing::tap("spotlight.transactions"));
    ui::testing::runUntilIdle();
    // This switch takes effect at once, without a Save in the editor. After the pop the editor
    // must show the new state, so its detail text is read again when it returns.
    EXPECT_TRUE(SearchDataSource::isSpotlightSearchActivatedForAccount(work));
    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(editor->spotlightSearchCell()->detailLabel()->text(), text("OnButtonTitle"));
}

// What "ForceTouchSegue" opens, standing in for the quick-action switches of the settings
// screens: it keeps the profile it is handed.
class HandedProfileScreen : public ui::ViewController, public ProfileEditingScreen {
public:
    void setProfile(std::shared_ptr<UserAccount> profile) override {
        handed = std::move(profile);
    }
    // Stays null if the screen is opened without being given a profile, so the comparison in the
    // test then fails.
    std::shared_ptr<UserAccount> handed;
};

// The usual phone with force touch turned on, the condition for the quick-action row to appear.
ui::Environment phoneWithForceTouch() {
    auto environment = ui::Environment::phone();
    environment.forceTouchCapability = ui::ForceTouchCapability::Available;
    return environment;
}

class ProfileQuickActionsTest : public testing::ProfileScreensTest {
protected:
    ProfileQuickActionsTest()
        : testing::ProfileScreensTest(Measurer::FixedWidth, phoneWithForceTouch()) {
        registerShowSegue<HandedProfileScreen>(ProfileViewController::kForceTouchSegue);
    }
};

TEST_F(ProfileQuickActionsTest, TheQuickActionsRowHandsTheScreenItOpensThisProfile) {
    addProfile("Home", "", true, true, true);
    auto work = addProfile("Work", "1234", true, true, false);
    // Built by hand because this fixture has no open helper; neither return handler is set, as
    // nothing is saved here.
    auto editor = ui::create<ProfileViewController>();
    editor->setProfile(work);
    editor->setAccountsProvider(accounts_);
    show(editor, ui::create<ui::ViewController>());
    const auto& rows = editor->rowIdentifiers();
    const auto at = std::find(rows.begin(), rows.end(), ProfileViewController::kQuickActionsRow);
    ASSERT_NE(at, rows.end());
    ASSERT_TRUE(ui::testing::tapRow(editor->tableView(),
                                    ui::IndexPath::forRow(at - rows.begin(), 0)));
    ui::testing::advance(0.5);
    auto screen = std::dynamic_pointer_cast<HandedProfileScreen>(navigation_->topViewController());
    ASSERT_TRUE(screen);
    // Compares the pointers, so the screen must receive the very object being edited, not an equal
    // copy of it.
    EXPECT_EQ(screen->handed, work);
}

}  // namespace
}  // namespace orv
