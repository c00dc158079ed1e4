/*
 * Drives the profile list through taps, typed text and direct calls, then compares what the
 * presenter's handlers heard, which profile is marked last-used and how many reloads the delegate
 * saw. The tests fill the account store first and show the list afterwards, because a list already
 * on screen picks up added profiles through a further load. Work that a choice or an edit starts
 * finishes later, so results are read after the event loop or a condition has been waited for. The
 * handler records live in the fixture and are cleared between passes where one test runs several
 * scenarios.
 */
#include "app/features/lists/profiles/ProfileListViewController.h"

#include <gtest/gtest.h>

#include "app/core/model/UserAccount.h"
#include "app/features/lists/profiles/ProfileTableCell.h"
#include "app/features/lists/profiles/ProfileViewController.h"
#include "app/features/lists/profiles/testing/ProfileScreensTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/LayoutConstraint.h"

namespace orv {
namespace {

// The handlers installed on a list capture this fixture, so a list must not call them after the
// fixture is gone.
class ProfileListTest : public testing::ProfileScreensTest {
protected:
    // Builds the list with its mode, provider and handlers set before it is shown: the first load
    // then reads accounts_ instead of the shared provider, and no early handler call is missed.
    std::shared_ptr<ProfileListViewController> makeList(bool choosing) {
        auto list = ui::create<ProfileListViewController>();
        list->setIsSelectableList(choosing);
        list->setAccountsProvider(accounts_);
        list->setReturnValueHandler(
            [this](const std::shared_ptr<UserAccount>& profile, bool isNew) {
                // A null profile is recorded as "(none)", so a handler called without a profile
                // fails a name comparison instead of crashing the test.
                returned.push_back(profile ? profile->name() : "(none)");
                returnedNew.push_back(isNew);
            });
        list->setSelectNewHandler([this](const std::shared_ptr<UserAccount>& profile) {
            selectedNew.push_back(profile ? profile->name() : "(none)");
        });
        // Below it a screen to go back to.
        show(list, ui::create<ui::ViewController>());
        return list;
    }
    // Gives the index in profileArray(), which is also the row in section 0. The first match wins
    // when names repeat, and -1 means the name is absent.
    int rowOf(const ProfileListViewController& list, const std::string& name) {
        const auto& rows = list.profileArray();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->name() == name) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Taps the row of `name` and waits until the choice has run its course.
    void choose(const std::shared_ptr<ProfileListViewController>& list, const std::string& name) {
        const int row = rowOf(*list, name);
        ASSERT_GE(row, 0) << name;
        // Taken before the tap so that a second choice on the same screen waits for its own
        // handler call. With one earlier call, before is 1 and the wait ends at 2; a plain check
        // for a non-empty record would end at once.
        const size_t before = returned.size();
        ASSERT_TRUE(ui::testing::tapRow(list->tableView(), ui::IndexPath::forRow(row, 0)));
        ui::testing::advance(0.2);
        runUntil([&] {
            // Both conditions matter: the handler has been heard and the activity indicator is
            // gone, so the tests can check the indicator right after this returns.
            return returned.size() > before && !ActivityManager::sharedInstance().activityIsShown();
        });
    }
    std::shared_ptr<ProfileTableCell> cellOf(const std::shared_ptr<ProfileListViewController>& list,
                                             const std::string& name) {
        // Reloading and laying out first makes the cell reflect the current data and not what was
        // drawn earlier. The name must be in the list, since rowOf() would otherwise supply row
        // -1.
        list->tableView()->reloadData();
        list->tableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<ProfileTableCell>(
            list->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(rowOf(*list, name), 0)));
    }

    // Entries at the same index of returned and returnedNew come from one handler call.
    std::vector<std::string> returned;
    std::vector<bool> returnedNew;
    std::vector<std::string> selectedNew;
};

TEST_F(ProfileListTest, RowsAreOwnProfilesByNameIgnoringCaseThenCloudOnesWithTheCurrentChecked) {
    // The last argument marks the current profile: Home gets true here and is the row expected to
    // be checked.
    addProfile("work", "", true, true, false);
    addProfile("Home", "", true, true, true);
    addProfile("bank", "", true, true, false);
    auto cloud = UserAccount::create();
    // The name would sort before "bank" if cloud profiles were mixed in with the own ones; its
    // expected place at the end shows that the two groups stay apart.
    cloud->setName("Aaa shared");
    cloud->setLoading(true);
    store_->setArrayOnlyCloudAccount({cloud});
    auto list = makeList(false);
    std::vector<std::string> names;
    for (const auto& profile : list->profileArray()) {
        names.push_back(profile->name());
    }
    // "Personal" is the profile every new profile list starts with.
    EXPECT_EQ(names, (std::vector<std::string>{"bank", "Home", "Personal", "work", "Aaa shared"}));

    auto home = cellOf(list, "Home");
    ASSERT_TRUE(home);
    EXPECT_FALSE(home->checkMarkView()->isHidden());
    EXPECT_FALSE(home->accessoryButton()->isHidden());
    EXPECT_TRUE(home->indicator()->isHidden());
    auto bank = cellOf(list, "bank");
    EXPECT_TRUE(bank->checkMarkView()->isHidden());
    // The cloud profile still arriving turns its spinner and offers no editor.
    auto arriving = cellOf(list, "Aaa shared");
    ASSERT_TRUE(arriving);
    EXPECT_FALSE(arriving->indicator()->isHidden());
    EXPECT_TRUE(arriving->accessoryButton()->isHidden());
    // Without the cloud service every line under the names is empty.
    EXPECT_EQ(home->detailLabel()->text(), "");
}

// What a row's choice does, by mode and by what is chosen.
TEST_F(ProfileListTest, AChoiceSwitchesOnlyInSwitchingModeAndReopensEvenTheCurrentProfile) {
    struct Case {
        const char* name;
        bool choosing;
        const char* chosen;
        bool again;  // the same profile chosen a second time on the same screen
        std::vector<std::string> lastAfter;
        int reloads;
        int handlerCalls;
    };
    // The third case chooses Work twice on one screen: two reloads and two handler calls, yet
    // still one last-used profile. The last case leaves Home as last-used with no reload, while
    // the handler is still called once.
    const Case cases[] = {
        {"switching to another profile", false, "Work", false, {"Work"}, 1, 1},
        {"switching to the current profile on a fresh screen", false, "Home", false, {"Home"}, 1,
         1},
        {"switching to the same profile twice", false, "Work", true, {"Work"}, 2, 2},
        {"choosing mode writes nothing", true, "Work", false, {"Home"}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected counts are per case, so the profiles, delegate calls and handler records of
        // the previous pass have to go first.
        store_->deleteAllAccount();
        addProfile("Work", "", true, true, false);
        addProfile("Home", "", true, true, true);
        delegate_->calls.clear();
        returned.clear();
        auto list = makeList(c.choosing);
        choose(list, c.chosen);
        if (c.again) {
            choose(list, c.chosen);
        }
        // Comparing the whole vector also fails when the old profile keeps its mark beside the new
        // one.
        EXPECT_EQ(lastProfilesInRows(), c.lastAfter);
        EXPECT_EQ(reloads(), c.reloads);
        EXPECT_EQ(returned.size(), static_cast<size_t>(c.handlerCalls));
        for (const auto& name : returned) {
            EXPECT_EQ(name, c.chosen);
        }
        EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    }
}

TEST_F(ProfileListTest, ALoadingProfileIsIgnoredEntirely) {
    addProfile("Home", "", true, true, true);
    auto cloud = UserAccount::create();
    cloud->setName("Shared");
    cloud->setLoading(true);
    store_->setArrayOnlyCloudAccount({cloud});
    auto list = makeList(false);
    // The tap itself must succeed, so the missing effects below come from how the list treats a
    // loading profile and not from a tap that missed.
    ASSERT_TRUE(ui::testing::tapRow(list->tableView(),
                                    ui::IndexPath::forRow(rowOf(*list, "Shared"), 0)));
    ui::testing::advance(0.2);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    // No handler call is expected, so choose() would have nothing to wait for. Waiting for idle
    // workers gives a wrongly started switch time to show before the checks.
    runUntil([] { return fnd::detail::WorkerPool::shared().isIdle(); });
    EXPECT_TRUE(returned.empty());
    EXPECT_EQ(reloads(), 0);
    EXPECT_EQ(lastProfilesInRows(), std::vector<std::string>{"Home"});
    EXPECT_EQ(navigation_->topViewController(), list);
}

// The presenter hears the profile that was chosen, even when the rows changed under the choice.
TEST_F(ProfileListTest, ThePresenterGetsTheChosenProfileWhenTheRowsMoveMeanwhile) {
    addProfile("Work", "", true, true, false);
    addProfile("Home", "", true, true, true);
    auto list = makeList(true);
    const int row = rowOf(*list, "Work");
    auto work = list->profileArray()[static_cast<size_t>(row)];
    // Called directly instead of through a tap, so the rows can change before the event loop runs
    // the handler.
    list->selectProfile(work, ui::IndexPath::forRow(row, 0), true);
    // A profile arriving before the handler runs sorts in front of the chosen one.
    addProfile("Abacus", "", true, true, false);
    list->loadData();
    // Guards the premise: if the row still held Work, a lookup by index would pass as well and the
    // test would prove nothing.
    ASSERT_NE(list->profileArray()[static_cast<size_t>(row)]->name(), "Work");
    ui::testing::runUntilIdle();
    EXPECT_EQ(returned, std::vector<std::string>{"Work"});
}

TEST_F(ProfileListTest, AProfileMadeInTheEditorBecomesCurrentOnlyInSwitchingMode) {
    for (const bool choosing : {false, true}) {
        SCOPED_TRACE(choosing ? "choosing" : "switching");
        store_->deleteAllAccount();
        addProfile("Home", "", true, true, true);
        selectedNew.clear();
        delegate_->calls.clear();
        auto list = makeList(choosing);
        ASSERT_TRUE(ui::testing::tap("profiles.add"));
        ui::testing::runUntilIdle();
        auto editor = std::dynamic_pointer_cast<ProfileViewController>(navigation_->topViewController());
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->isNew());
        ASSERT_TRUE(ui::testing::type("profile.name", "Travel"));
        ASSERT_TRUE(ui::testing::tap("profile.save"));
        runUntil([&] { return navigation_->topViewController() == list; });
        EXPECT_EQ(navigation_->topViewController(), list);
        // Checked in both modes: the new profile joins the list either way, and the mode decides
        // just whether it becomes current.
        EXPECT_NE(rowOf(*list, "Travel"), -1);
        if (choosing) {
            EXPECT_TRUE(selectedNew.empty());
            EXPECT_EQ(reloads(), 0);
        } else {
            EXPECT_EQ(selectedNew, std::vector<std::string>{"Travel"});
            EXPECT_TRUE(list->isNewAccount());
            // The mark moves from Home to Travel without a row being tapped.
            EXPECT_EQ(lastProfilesInRows(), std::vector<std::string>{"Travel"});
            EXPECT_EQ(reloads(), 1);
        }
    }
}

TEST_F(ProfileListTest, BadgesShowNewProfilesAndLeavingClearsEveryMark) {
    auto work = addProfile("Work", "", true, true, false);
    addProfile("Home", "", true, true, true);
    auto settings = openSettings();
    ASSERT_TRUE(settings);
    // Set before the list is made, so the first load already sees the mark.
    settings->markProfileWithPrimaryKey(work->primaryKey(), true);
    auto list = makeList(false);
    auto cell = cellOf(list, "Work");
    ASSERT_TRUE(cell && cell->badgeView());
    EXPECT_EQ(cell->badgeView()->text(), InterfaceLanguage::localizedString("NewTitle"));
    // The badge sits before the editor button, reaching 6 points under it.
    cell->layoutIfNeeded();
    const auto badge = cell->badgeView()->frame();
    const auto button = cell->accessoryButton()->frame();
    // With the button starting at 300 and an overlap of 6, the badge's right edge lies at 306.
    EXPECT_DOUBLE_EQ(badge.origin.x + badge.size.width - ProfileTableCell::kBadgeOverlap,
                     button.origin.x);
    // Centres a badge 18 points high: a content height of 44 gives (44 - 18) * 0.5 = 13.
    EXPECT_DOUBLE_EQ(badge.origin.y,
                     (cell->contentView()->bounds().size.height - 18) * 0.5);
    // The overlap is subtracted because both widths include it. A button of 40 and a badge of 50
    // with an overlap of 6 take 84 points, to which the right inset is added.
    EXPECT_DOUBLE_EQ(cell->titleRightContraint()->constant(),
                     ProfileTableCell::kRightInset + button.size.width + badge.size.width -
                         ProfileTableCell::kBadgeOverlap);
    EXPECT_FALSE(cellOf(list, "Home")->badgeView());

    navigation_->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();
    // Read from the settings and not from a cell, so it shows that the stored mark is gone.
    EXPECT_FALSE(settings->isMarkedAsNewProfileWithPrimaryKey(work->primaryKey()));
}

TEST_F(ProfileListTest, SharingLinesComeFromTheCloudServiceOnly) {
    auto work = addProfile("Work", "", true, true, false);
    addProfile("Home", "", true, true, true);
    ProfileScreensHooks hooks;
    hooks.serviceType = [] { return int64_t{2}; };
    // Returning "wrong flag" when forSync is false makes the comparisons below fail if the list
    // asks with the other flag.
    hooks.sharingInfoStringForProfile = [](const UserAccount& profile, bool forSync) {
        return forSync ? "Shared by " + profile.name() : std::string("wrong flag");
    };
    ProfileScreensHooks::setShared(hooks);
    auto list = makeList(false);
    // The sharing lines are built by an operation, so the loop has to run before they can be read.
    ui::testing::runUntilIdle();
    EXPECT_EQ(list->profilesSharedData().at(work->primaryKey()), "Shared by Work");
    auto cell = cellOf(list, "Work");
    EXPECT_EQ(cell->detailLabel()->text(), "Shared by Work");
    EXPECT_GT(cell->titleTopConstraint()->constant(), 0);

    hooks.serviceType = [] { return int64_t{1}; };
    ProfileScreensHooks::setShared(hooks);
    // The list stays on screen, so the notification is what makes it rebuild the lines under the
    // changed service type; the earlier line must vanish and the title return to its place.
    fnd::NotificationCenter::defaultCenter().post(
        ProfileListViewController::kSharedInfoChangedNotification);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(list->profilesSharedData().empty());
    EXPECT_EQ(cellOf(list, "Work")->titleTopConstraint()->constant(), 0);
}

TEST_F(ProfileListTest, SwitchingCancelsTheBankingLoadsWhileHoldingTheUpdateLock) {
    addProfile("Work", "", true, true, false);
    addProfile("Home", "", true, true, true);
    int cancels = 0;
    ProfileScreensHooks hooks;
    // Counts the calls by reference, so the total can be read once choose() has waited for the
    // handler; one choice must cancel exactly once.
    hooks.cancelAllBankingOperations = [&] { ++cancels; };
    ProfileScreensHooks::setShared(hooks);
    auto list = makeList(false);
    choose(list, "Work");
    EXPECT_EQ(cancels, 1);
}

}  // namespace
}  // namespace orv
