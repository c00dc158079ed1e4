/*
 * Drives the backup list screen with simulated taps and pans in a window and checks the outcome in
 * its rows, on disk, in the database and in the alerts or share sheets shown. Backups are normally
 * written first, because a list reads them when it loads; the list is then pushed, or presented on
 * a tablet, and a test waits on its count of loads before reading rows. Restores run through the
 * shared BackupFlows, while BackupHooks and BackupFaultPoints let a test change what the flows
 * see. Two tests keep only weak pointers to check that a closed list is freed, and two compare a
 * drawn image with a stored one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupFlows.h"
#include "app/domain/backup/BackupHooks.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/features/backup/BackupListFlowHost.h"
#include "app/features/backup/BackupListViewController.h"
#include "app/features/backup/testing/BackupScreenTestSupport.h"
#include "app/domain/backup/testing/BackupTestSupport.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/lock/PasscodeViewController.h"
#include "app/kit/uikit/cells/SubtitleDetailsCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/pickers/DateRangeView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Contrast.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::databaseRows;
using testing::executeSQL;

// Works on the base fixture's profile_, window and navigation. Tests count loads from the opening
// of the list: openList() has already used up load 1, so the first reload an action causes is
// awaited as load 2.
class BackupListTest : public testing::BackupScreenTest {
protected:
    // Returns a list that has already shown its first rows, with `path` as the file it was opened
    // for. A failed wait is recorded but the list is still returned, so callers check only for
    // null.
    std::shared_ptr<BackupListViewController> openList(
        std::optional<std::string> path = std::nullopt) {
        auto list = std::dynamic_pointer_cast<BackupListViewController>(
            ControllerRegistry::instantiate(BackupListViewController::kClassName));
        // EXPECT and an explicit return, because the ASSERT macros return void and cannot be used
        // in a function that returns a value.
        EXPECT_TRUE(list);
        if (!list) {
            return nullptr;
        }
        // Must come before the push: the screen uses the path once, after it has appeared.
        list->setPathToRestoreBackup(std::move(path));
        navigation->pushViewController(list, false);
        ui::testing::runUntilIdle();
        EXPECT_TRUE(waitForRows(*list, 1));
        return list;
    }

    // The three backups of two profiles over April and May, opened by `open`,
    // drawn at `scale` and compared with the golden `name`.
    void renderTheList(const std::string& name, double scale,
                       const std::function<std::shared_ptr<BackupListViewController>()>& open) {
        auto other = addProfile("5C2A9E3B-7D4E-4F60-9B0C-1D2E3F4A5B6C", "Travel");
        // The dates are fixed, unlike the daysAgo() of the other tests, so the texts drawn from
        // them do not change from one day to the next.
        backupOf(profile_, fnd::testing::utc(2024, 5, 2, 9), "a.back");
        backupOf(other, fnd::testing::utc(2024, 5, 1, 18), "b.back", true);
        backupOf(profile_, fnd::testing::utc(2024, 4, 20, 7), "c.back");
        auto list = open();
        ASSERT_TRUE(list);
        ASSERT_TRUE(waitForRows(*list, 1));
        // The three backups lie outside the last 30 days for any present-day run, so the period is
        // widened to 1 April to 31 May 2024. Setting the dates here sends no control event, which
        // is why loadData() is called by hand below.
        list->dateRangeView()->setStartDate(fnd::testing::utc(2024, 4, 1, 0));
        list->dateRangeView()->setEndDate(fnd::testing::utc(2024, 5, 31, 0));
        list->dateRangeView()->reloadData();
        // Read before the reload, so that the wait is for a load later than the one already shown.
        // With 1 load shown, it waits for the second.
        const int64_t shown = list->loadsShown();
        list->loadData();
        ASSERT_TRUE(waitForRows(*list, shown + 1));
        ASSERT_EQ(list->dataArray().size(), 3u);
        // Layout and pending main queue work are finished first; otherwise the image could catch
        // rows that are not yet in place.
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
        auto image = ui::Renderer::imageOfView(*window, scale);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/features/backup/testing/goldens/" + name)));
    }
    // The kit's dark look (its screen ground, bars and surface), with a delete colour for it.
    void useDarkLook() {
        // Call this before opening a list: it replaces `navigation`, and a list pushed earlier
        // would stay on the old stack, outside the window's new root.
        auto dark = testing::lookTheme(testing::LookTheme::Dark);
        dark.colors["deleteButtonColor"] = cg::Color(0.9, 0.3, 0.28, 1);
        theme().setTheme("dark", dark);
        theme().switchToTheme("dark");
        // The bar and the ground under it as the shell's stacks draw them in this look.
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        testing::setShellRoot(*window, navigation);
        ui::testing::runUntilIdle();
    }

    // Until the screen has shown `count` loads of rows in all.
    static bool waitForRows(BackupListViewController& list, int64_t count) {
        // The count is cumulative and never reset by a wait, so a caller passes the total since
        // the list was made. "At least" lets the wait pass when a further load has come in
        // meanwhile.
        return waitFor([&] { return list.loadsShown() >= count; });
    }

    // Reads the texts from the cells on screen, as "title | detail". A row the table has no cell
    // for gives "<not shown>", so the result still has one entry per row and indexes match
    // dataArray().
    static std::vector<std::string> rowTexts(BackupListViewController& list) {
        std::vector<std::string> texts;
        auto table = list.tableView();
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<SubtitleDetailsCell>(
                table->cellForRowAtIndexPath({0, row}));
            texts.push_back(cell ? cell->titleLabel()->text() + " | " + cell->detailLabel->text()
                                 : "<not shown>");
        }
        return texts;
    }

    // Reads the list's data and not its cells, so rows scrolled out of sight are included, in the
    // order shown.
    static std::vector<std::string> rowFiles(const BackupListViewController& list) {
        std::vector<std::string> files;
        for (const auto& item : list.dataArray()) {
            files.push_back(fs::path(item->filePath()).filename().string());
        }
        return files;
    }
};

// MARK: - Rows and period

TEST_F(BackupListTest, ShowsTheBackupsOfEveryProfileWithinThePeriodNewestFirst) {
    // The ages sit on both sides of the 30-day limit: 29 days is still listed, 31 is not. Two
    // profiles are mixed so that the order by date cannot be mistaken for an order by profile.
    auto other = addProfile("5C2A9E3B-7D4E-4F60-9B0C-1D2E3F4A5B6C", "Travel");
    const fs::path recent = backupOf(profile_, daysAgo(1), "recent.back");
    const fs::path otherRecent = backupOf(other, daysAgo(2), "other.back");
    const fs::path old = backupOf(profile_, daysAgo(31), "old.back");
    const fs::path edge = backupOf(other, daysAgo(29), "edge.back");
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_EQ(rowFiles(*list), (std::vector<std::string>{"recent.back", "other.back", "edge.back"}));
    const auto texts = rowTexts(*list);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Home Budget | " + Backuper::checkFileForBackup(recent)->detailString());
    // "Travel | " is 9 characters long, so the comparison covers the profile's name and the
    // separator and leaves out the detail, which varies with the date.
    EXPECT_EQ(texts[1].substr(0, 9), "Travel | ");
    EXPECT_EQ(list->dateRangeView()->periodType(), BackupListViewController::kInitialPeriodType);

    // The last 90 days take the old one in.
    list->dateRangeView()->selectPeriodWithType(7);
    // The event is what a user's choice would send, and the second load is its answer. At 31 days
    // old.back now falls within the period and, being the oldest, comes last as row 3.
    list->dateRangeView()->sendActionsForControlEvents(ui::ControlEvent::ValueChanged);
    ASSERT_TRUE(waitForRows(*list, 2));
    EXPECT_EQ(rowFiles(*list), (std::vector<std::string>{"recent.back", "other.back", "edge.back",
                                                         "old.back"}));
    // The rows carry their panels' buttons by row.
    auto table = list->tableView();
    auto cell = std::dynamic_pointer_cast<SubtitleDetailsCell>(table->cellForRowAtIndexPath({0, 3}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->accessibilityIdentifier(), "backups.row.3");
    std::vector<std::string> buttons;
    for (const auto& button : cell->rightButtonsPanel->buttons()) {
        buttons.push_back(button->accessibilityIdentifier());
    }
    // Sorted so that the check holds whichever way the panel orders its buttons.
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, (std::vector<std::string>{"backups.row.3.delete", "backups.row.3.share"}));
}

// Scrolling fades the row half under the table's top edge, and scrolling back shows it whole.
TEST_F(BackupListTest, ScrollingFadesTheRowsUnderTheEdges) {
    // Twenty rows of 50 points make 1000 points of content, so there is something to scroll. All
    // are at most 20 days old and so within the first period.
    for (int day = 1; day <= 20; ++day) {
        backupOf(profile_, daysAgo(day), "day" + std::to_string(day) + ".back");
    }
    auto list = openList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 20);
    const double half = BackupListViewController::kRowHeight / 2;
    // The resting offset is kept instead of assuming 0, since insets can make it differ.
    const double start = table->contentOffset().y;
    const fnd::Rect row = table->rectForRowAtIndexPath({0, 0});
    // Puts the table's top edge 25 points above the bottom of row 0: for a row from 0 to 50 the
    // offset is 25, which leaves its lower half in view.
    table->setContentOffset(fnd::Point(0, row.origin.y + row.height() - half));
    ui::testing::runUntilIdle();
    auto first = table->cellForRowAtIndexPath({0, 0});
    ASSERT_TRUE(first);
    // A bound and not an exact value: a half-covered row must be clearly faded, but the fading
    // curve itself is left open.
    EXPECT_LT(first->alpha(), 0.75);
    table->setContentOffset(fnd::Point(0, start));
    // Setting the offset is not a drag, so the delegate call that ends one is made by hand. The
    // cell is then fetched again, as the table may have given the row another one.
    list->scrollViewDidEndDragging(*table, false);
    ui::testing::runUntilIdle();
    EXPECT_DOUBLE_EQ(table->cellForRowAtIndexPath({0, 0})->alpha(), 1.0);
}

// MARK: - Creating

TEST_F(BackupListTest, AddMakesAUserBackupListedFirstAndIsOffForAProfileSharedWithTheUser) {
    backupOf(profile_, daysAgo(3), "older.back");
    auto list = openList();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->addButton()->isEnabled());
    ui::testing::tap(list->addButton());
    ASSERT_TRUE(waitForRows(*list, 2));
    ASSERT_EQ(list->dataArray().size(), 2u);
    // The new file's name is not known to the test, so it is recognised by not being the older
    // one. It is first because it was made now and the other three days ago.
    EXPECT_NE(fs::path(list->dataArray()[0]->filePath()).filename(), "older.back");
    EXPECT_FALSE(list->dataArray()[0]->autoCreated());
    EXPECT_EQ(list->dataArray()[0]->accountPrimaryKey(), kProfileKey);
    EXPECT_EQ(storedBackups().size(), 2u);

    // A profile shared with the user by its owner: no backups of it from here.
    BackupHooks::shared().isInvitedProfile = [](const std::string& key) { return key == kProfileKey; };
    // The hook was changed while the list was on screen. Calling viewWillAppear directly makes the
    // screen work out the button's state again without leaving and coming back.
    list->viewWillAppear(false);
    EXPECT_FALSE(list->addButton()->isEnabled());
}

// MARK: - Restoring

TEST_F(BackupListTest, ATapRestoresAfterTheConfirmationAndLeavesForTheRoot) {
    Backuper::clearClonedFiles(*profile_);
    // Taken before the backup and before the changes below, so these are the rows the backup holds
    // and the ones a restore must bring back.
    const auto savedRows = databaseRows(database());
    backupOf(profile_, daysAgo(1), "saved.back");
    // One change removes rows and the other adds one. A restore that only put missing rows back,
    // or only merged, would leave the payee P9 behind and fail the final comparison.
    executeSQL(database(), "DELETE FROM transactions; INSERT INTO payee (primaryKey, name) "
                           "VALUES ('P9', 'Later');");
    auto list = openList();
    ASSERT_TRUE(list);
    // Set by the hook and read as soon as the alert is up, which shows that online banking is
    // cancelled before the user confirms and not after.
    bool cancelledBanking = false;
    BackupHooks::shared().cancelAllOnlineBankingOperations = [&] { cancelledBanking = true; };

    ui::testing::tap("backups.row.0");
    ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_TRUE(cancelledBanking);
    auto alert = ui::testing::presentedAlert();
    EXPECT_EQ(alert->alertTitle(), OVStringFormat::stringWithFormat(
                                  InterfaceLanguage::localizedString("ReplaceProfileMessage"),
                                  {"Home Budget"}));
    // Nothing changes before the confirmation.
    EXPECT_NE(databaseRows(database()), savedRows);
    ASSERT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("RestorePurchaseButtonTitle")));
    // The list was pushed on top of the root, so a stack of one controller means it has left. This
    // is the last visible step of the restore, so the database is compared only after it.
    ASSERT_TRUE(waitFor([&] { return navigation->viewControllers().size() == 1; }));
    EXPECT_EQ(databaseRows(database()), savedRows);
    EXPECT_FALSE(BackupFlows::shared().hasPendingRestore());
}

// The swiped row is row 1 and the taps go to row 0, so the rule is checked for a panel open on a
// different row than the one tapped.
TEST_F(BackupListTest, ATapWhileAPanelIsOpenOnlyClosesItAndTheNextTapRestores) {
    backupOf(profile_, daysAgo(1), "first.back");
    backupOf(profile_, daysAgo(2), "second.back");
    auto list = openList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    auto swiped = std::dynamic_pointer_cast<SubtitleDetailsCell>(table->cellForRowAtIndexPath({0, 1}));
    ASSERT_TRUE(swiped);
    // A leftward pan of 120 points opens the right-hand panel. The state is 0 for a closed cell,
    // so any other value will do here.
    ui::testing::pan(swiped, {-120, 0});
    ui::testing::runUntilIdle();
    ASSERT_NE(swiped->currentState(), 0);
    EXPECT_EQ(list->swipedCellIndexPaths(), (std::vector<ui::IndexPath>{{0, 1}}));

    ui::testing::tap("backups.row.0");
    ui::testing::runUntilIdle();
    EXPECT_EQ(swiped->currentState(), 0);
    EXPECT_TRUE(list->swipedCellIndexPaths().empty());
    // Both the alert and the pending restore are checked, since a restore could have been started
    // without its confirmation showing yet.
    EXPECT_EQ(ui::testing::presentedAlert(), nullptr);
    EXPECT_FALSE(BackupFlows::shared().hasPendingRestore());

    ui::testing::tap("backups.row.0");
    ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
    // A restore counts as pending while its confirmation waits for an answer. Cancel then answers
    // it, so the test does not end with the alert open.
    EXPECT_TRUE(BackupFlows::shared().hasPendingRestore());
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
}

// Makes the restore fail after it was confirmed, so the user sees two alerts in turn: the
// confirmation, then the error.
TEST_F(BackupListTest, AFailedRestoreSaysWhyLeavesTheProfileAndKeepsTheScreen) {
    Backuper::clearClonedFiles(*profile_);
    backupOf(profile_, daysAgo(1), "saved.back");
    executeSQL(database(), "DELETE FROM transactions;");
    // Hashed after the DELETE, so this is the changed profile and not the backed-up one. A failed
    // restore must leave exactly this state, without the saved transactions.
    const auto before = testing::folderHashes(folder_);
    auto list = openList();
    ASSERT_TRUE(list);
    // The swap fails halfway: the old folder goes back.
    BackupFaultPoints::setHandler([](const std::string& point) { return point != "restore.swap"; });
    ui::testing::tap("backups.row.0");
    ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
    ASSERT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("RestorePurchaseButtonTitle")));
    // Waits for the title and not just for an alert, because the confirmation may still be the one
    // presented when the wait begins.
    ASSERT_TRUE(waitFor([] {
        auto alert = ui::testing::presentedAlert();
        return alert && alert->alertTitle() == InterfaceLanguage::localizedString("ErrorDialogTitle");
    }));
    // The handler is static and would also fail the swaps of later tests, so it is cleared once
    // the error has been seen.
    BackupFaultPoints::setHandler({});
    EXPECT_EQ(testing::folderHashes(folder_), before);
    EXPECT_EQ(navigation->topViewController(), list);
    EXPECT_FALSE(BackupFlows::shared().hasPendingRestore());
}

TEST_F(BackupListTest, AnOpenedFileIsRestoredOnceAfterTheScreenAppearedAndANonBackupIsIgnored) {
    const fs::path backup = backupOf(profile_, daysAgo(1), "opened.back");
    // The name has the ending of a backup but the content is plain text, so the file has to be
    // turned away by what it contains.
    testing::writeBytes(documents() / "notes.back", "not a backup at all");
    auto list = openList((documents() / "notes.back").string());
    ASSERT_TRUE(list);
    // The path is already used up by the time the first rows are shown, so appearing again cannot
    // offer the same file twice.
    EXPECT_FALSE(list->pathToRestoreBackup().has_value());
    // That no alert comes cannot be waited for. Time is moved on, the queues are emptied and the
    // main queue is run, so an alert on its way would be up before the check.
    ui::testing::advance(1);
    fnd::testing::settleQueues();
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::presentedAlert(), nullptr);
    EXPECT_FALSE(BackupFlows::shared().hasPendingRestore());
    EXPECT_TRUE(fs::exists(documents() / "notes.back"));

    // Handed to the shown screen: the confirmation of the restore comes.
    list->restoreBackupWithUrl(backup.string());
    ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_TRUE(BackupFlows::shared().hasPendingRestore());
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
    // A profile shared with the user by its owner is not restored over.
    BackupHooks::shared().isInvitedProfile = [](const std::string&) { return true; };
    // The same file was offered for restoring a moment ago, so the refusal comes from the hook and
    // not from the backup.
    list->restoreBackupWithUrl(backup.string());
    ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
    EXPECT_EQ(ui::testing::presentedAlert()->message(), std::string(BackupFlows::kNotOwnedProfileMessage));
}

TEST_F(BackupListTest, AProtectedBackupAsksItsPasswordOnThePasswordScreen) {
    // The password is set and stored before the backup is made, so that the backup carries it; the
    // hasPassword() check below confirms this before the tap.
    ASSERT_TRUE(profile_->setPassword("2468"));
    ASSERT_TRUE(store_->editAccount(profile_, false, UserAccountSyncLogic::appSourceID()));
    backupOf(profile_, daysAgo(1), "protected.back");
    auto list = openList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->dataArray().size(), 1u);
    ASSERT_TRUE(list->dataArray()[0]->hasPassword());
    ui::testing::tap("backups.row.0");
    // This is a shared instance, so it exists before it is shown. Its view being in a window is
    // the sign that the tap brought it up.
    auto passcode = PasscodeViewController::instance();
    ASSERT_TRUE(waitFor([&] { return passcode->view()->window() != nullptr; }));
    // The screen checks the backup's digest, not the profile's record.
    EXPECT_EQ(passcode->backupFileInfo(),
              std::static_pointer_cast<BackupFilePassword>(list->dataArray()[0]));
    EXPECT_EQ(passcode->userAccount(), nullptr);
    EXPECT_EQ(passcode->customTitle(), InterfaceLanguage::localizedString("RestoreBackupMessageTitle"));
    // Passwords are tried on the item itself and nothing is typed, so no restore begins. The wrong
    // one is tried too, since a check that accepts anything would pass with the right one alone.
    EXPECT_FALSE(passcode->backupFileInfo()->correctInputPassword("1357"));
    EXPECT_TRUE(passcode->backupFileInfo()->correctInputPassword("2468"));
    // Takes the shared screen down again, so that it is not left showing when the test ends.
    passcode->cancel();
    ui::testing::runUntilIdle();
}

// MARK: - Deleting and sharing

TEST_F(BackupListTest, DeleteFromThePanelRemovesOnlyThatFileAfterTheConfirmation) {
    backupOf(profile_, daysAgo(1), "keep.back");
    backupOf(profile_, daysAgo(2), "drop.back");
    auto list = openList();
    ASSERT_TRUE(list);
    auto cell = std::dynamic_pointer_cast<SubtitleDetailsCell>(
        list->tableView()->cellForRowAtIndexPath({0, 1}));
    // The file to delete is two days old and so is row 1. The pan opens its panel, which holds the
    // button tapped next.
    ui::testing::pan(cell, {-120, 0});
    ui::testing::runUntilIdle();
    ui::testing::tap("backups.row.1.delete");
    ASSERT_NE(ui::testing::presentedAlert(), nullptr);
    EXPECT_EQ(ui::testing::presentedAlert()->alertTitle(),
              InterfaceLanguage::localizedString("DeleteBackupMessage"));
    // After Cancel the delete button is tapped again without a new pan: declining leaves the panel
    // open as well as the file in place.
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
    EXPECT_TRUE(fs::exists(documents() / "drop.back"));
    ui::testing::tap("backups.row.1.delete");
    ASSERT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("DeleteShortButtonTitle")));
    ASSERT_TRUE(waitForRows(*list, 2));
    // The rows and the folder are checked separately: a row could vanish while its file stays, or
    // the wrong file could go.
    EXPECT_EQ(rowFiles(*list), std::vector<std::string>{"keep.back"});
    EXPECT_EQ(storedBackups(), std::vector<std::string>{"keep.back"});
    // The deleted row's index path must be dropped too. Left in, {0, 1} would name a row that no
    // longer exists in a list of one.
    EXPECT_TRUE(list->swipedCellIndexPaths().empty());
}

TEST_F(BackupListTest, ShareOffersTheNewestBackupOfTheOpenProfileOnly) {
    auto other = addProfile("5C2A9E3B-7D4E-4F60-9B0C-1D2E3F4A5B6C", "Travel");
    auto list = openList();
    ASSERT_TRUE(list);
    // No backup of the open profile: nothing is offered.
    backupOf(other, daysAgo(0), "other.back");
    // other.back is the newest backup of all but belongs to the other profile, so choosing by date
    // alone would offer it.
    list->shareBackup();
    // One second is well past kShareDelay (0.25), so the missing sheet means that nothing was
    // offered and not that it is still to come.
    ui::testing::advance(1);
    fnd::testing::settleQueues();
    ui::testing::runUntilIdle();
    EXPECT_EQ(list->shareSheet(), nullptr);

    backupOf(profile_, daysAgo(5), "older.back");
    backupOf(profile_, daysAgo(1), "newest.back");
    // Red is a marker: the two checks below then see colours the screen has set, one while the
    // sheet is up and one after its activity, and not a tint that was there before.
    window->setTintColor(cg::Color(1, 0, 0, 1));
    list->shareBackup();
    ASSERT_TRUE(waitFor([&] { return list->shareSheet() != nullptr; }));
    auto sheet = list->shareSheet();
    const auto items = sheet->placeholderItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], ui::ActivityItem::fileURL(documents() / "newest.back"));
    EXPECT_EQ(window->tintColor(), UIColorOrvane::standartButtonTintColor());
    ASSERT_TRUE(sheet->performActivity(ui::kActivityTypeSaveToFiles));
    EXPECT_EQ(window->tintColor(), UIColorOrvane::tintColor());
}

// In a dark theme a row's sliding content is the theme's surface, not the layout's white, and
// its title and detail read on it (the light tint on white read at 1.9:1).
TEST_F(BackupListTest, RowsTakeTheThemesSurfaceInADarkTheme) {
    const cg::Color surface(39 / 255.0, 59 / 255.0, 51 / 255.0);
    // The colours are changed before the list opens, so its cells are made under the dark theme
    // and need no later theme change.
    theme().current().namedColors["tintColor"] = cg::Color(98 / 255.0, 204 / 255.0, 138 / 255.0);
    theme().current().colors["popoverColor"] = surface;
    theme().current().colors["budgetLightTextColor"] = cg::Color(0.62, 0.66, 0.72);
    backupOf(profile_, daysAgo(1), "newest.back");
    auto list = openList();
    ASSERT_TRUE(list);
    auto cell = std::dynamic_pointer_cast<SubtitleDetailsCell>(
        list->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell && cell->cellContentView);
    EXPECT_EQ(cell->cellContentView->backgroundColor(), std::optional(surface));
    // 4.5:1 is the WCAG AA minimum for normal text. By its formula the tint set above gives about
    // 6.0:1 on this surface and the grey about 5.0:1.
    EXPECT_GE(cg::contrastRatio(cell->titleLabel()->textColor(), surface), 4.5);
    EXPECT_GE(cg::contrastRatio(cell->detailLabel->textColor(), surface), 4.5);
}

// MARK: - Closing

// A list popped off the stack after it loaded, opened a row's panel and shared a file leaves
// nothing of itself alive: its table, period chooser, flow host, rows' handlers and sheet held
// it weakly.
TEST_F(BackupListTest, APoppedListIsFreedWithWhatItMade) {
    backupOf(profile_, daysAgo(1), "newest.back");
    std::weak_ptr<BackupListViewController> gone;
    std::weak_ptr<ui::TableView> goneTable;
    std::weak_ptr<DateRangeView> goneRange;
    std::weak_ptr<BackupListFlowHost> goneHost;
    std::weak_ptr<ui::ActivityViewController> goneSheet;
    {
        // The inner block holds the strong pointers to the list and its cell. They must be gone
        // before the checks at the end, which would otherwise find objects the test itself keeps
        // alive.
        auto list = openList();
        ASSERT_TRUE(list);
        gone = list;
        goneTable = list->tableView();
        goneRange = list->dateRangeView();
        goneHost = list->flowHost();
        auto cell = std::dynamic_pointer_cast<SubtitleDetailsCell>(
            list->tableView()->cellForRowAtIndexPath({0, 0}));
        ASSERT_TRUE(cell);
        ui::testing::pan(cell, {-120, 0});
        ui::testing::runUntilIdle();
        list->shareBackup();
        ASSERT_TRUE(waitFor([&] { return list->shareSheet() != nullptr; }));
        goneSheet = list->shareSheet();
        ASSERT_TRUE(list->shareSheet()->performActivity(ui::kActivityTypeSaveToFiles));
        // The platform takes the sheet away once its activity is done.
        list->shareSheet()->dismissViewControllerAnimated(false, nullptr);
        // The pop waits until nothing is presented, because a controller and the sheet it presents
        // are tied together until the sheet is dismissed.
        ASSERT_TRUE(waitFor([&] { return list->presentedViewController() == nullptr; }));
        navigation->popViewControllerAnimated(false);
    }
    // Only the list is waited for, as queued work may hold it a little longer. What it made is
    // checked straight after, with no more time allowed, so it must go together with the list.
    EXPECT_TRUE(waitFor([&] { return gone.expired(); })) << "the popped list is still held";
    EXPECT_TRUE(goneTable.expired());
    EXPECT_TRUE(goneRange.expired());
    EXPECT_TRUE(goneHost.expired());
    EXPECT_TRUE(goneSheet.expired());
}

// MARK: - Tablet

// On a tablet the list is presented on its own (with a close button), its share sheets are
// popovers anchored at what was tapped, and a restore dismisses it.
class BackupListTabletTest : public BackupListTest {
protected:
    // Set in the constructor because GoogleTest runs it before SetUp(), so the value is in place
    // for whatever the base fixture builds there.
    BackupListTabletTest() { tablet_ = true; }

    std::shared_ptr<BackupListViewController> presentList() {
        auto list = std::dynamic_pointer_cast<BackupListViewController>(
            ControllerRegistry::instantiate(BackupListViewController::kClassName));
        EXPECT_TRUE(list);
        if (!list) {
            return nullptr;
        }
        // The list is the root of a navigation controller of its own, presented over the main
        // stack. Leaving therefore means dismissing `presented`, and the main stack stays as it
        // is.
        presented = ui::create<ui::NavigationController>(list);
        navigation->presentViewController(presented, false, nullptr);
        ui::testing::runUntilIdle();
        EXPECT_TRUE(waitForRows(*list, 1));
        return list;
    }
    // Compares with the stack presented last, so `presented` must still be set when this is asked.
    // After a dismissal both sides would be null once it was reset, and the answer would be true.
    bool isShown() const { return navigation->presentedViewController() == presented; }

    // The popover of the sheet shown last: anchored at `anchor`'s bounds, arrows up or down.
    static void expectPopoverAt(BackupListViewController& list,
                                const std::shared_ptr<ui::View>& anchor) {
        auto sheet = list.shareSheet();
        // A failed ASSERT here ends only this helper; the calling test goes on.
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
        auto popover = sheet->popoverPresentationController();
        ASSERT_TRUE(popover);
        ASSERT_TRUE(anchor);
        EXPECT_EQ(popover->sourceView(), anchor);
        // The rectangle is in the source view's own coordinates, so its bounds make the popover
        // point at the whole view.
        EXPECT_EQ(popover->sourceRect(), anchor->bounds());
        EXPECT_EQ(popover->permittedArrowDirections(),
                  ui::PopoverArrowDirections::Up | ui::PopoverArrowDirections::Down);
        // Besides checking, this finishes and removes the sheet, so that the list is free to
        // present the next one.
        ASSERT_TRUE(sheet->performActivity(ui::kActivityTypeSaveToFiles));
        // The platform takes the sheet away once its activity is done.
        sheet->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
    }

    // A strong reference that keeps the presented stack, and the list in it, alive after a
    // dismissal until it is replaced or reset.
    std::shared_ptr<ui::NavigationController> presented;
};

TEST_F(BackupListTabletTest, SharesFromPopoversAtTheTappedButtonOrThePeriodChooser) {
    backupOf(profile_, daysAgo(1), "newest.back");
    auto list = presentList();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    auto cell = std::dynamic_pointer_cast<SubtitleDetailsCell>(table->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(cell);
    ui::testing::pan(cell, {-120, 0});
    ui::testing::runUntilIdle();
    // The button's view itself is needed, since the popover's source is compared by identity and
    // not by identifier.
    std::shared_ptr<ui::View> shareButton;
    for (const auto& button : cell->rightButtonsPanel->buttons()) {
        if (button->accessibilityIdentifier() == "backups.row.0.share") {
            shareButton = button;
        }
    }
    ASSERT_TRUE(shareButton);
    ui::testing::tap("backups.row.0.share");
    // A row's share is checked without waiting out a delay; kShareDelay applies to shareBackup()
    // only.
    ui::testing::runUntilIdle();
    ASSERT_TRUE(list->shareSheet());
    EXPECT_EQ(list->shareSheet()->placeholderItems().at(0),
              ui::ActivityItem::fileURL(documents() / "newest.back"));
    expectPopoverAt(*list, shareButton);

    // The quick action's sheet hangs from the period chooser.
    ASSERT_TRUE(waitFor([&] { return list->presentedViewController() == nullptr; }));
    list->shareBackup();
    // Waits for a sheet with the new anchor, as shareSheet() gives the last sheet while it lives
    // and could still be the row's. The cast makes both sides pointers to a view.
    ASSERT_TRUE(waitFor([&] {
        auto sheet = list->shareSheet();
        return sheet && sheet->popoverPresentationController()->sourceView() ==
                            std::static_pointer_cast<ui::View>(list->dateRangeView());
    }));
    expectPopoverAt(*list, list->dateRangeView());
}

TEST_F(BackupListTabletTest, ARestoreDismissesTheListAndTheCloseButtonDoesToo) {
    Backuper::clearClonedFiles(*profile_);
    const auto savedRows = databaseRows(database());
    backupOf(profile_, daysAgo(1), "saved.back");
    executeSQL(database(), "DELETE FROM transactions;");
    auto list = presentList();
    ASSERT_TRUE(list);
    auto close = std::dynamic_pointer_cast<ui::BarButtonItem>(
        list->navigationItem()->leftBarButtonItem());
    // Checked for its identifier and title here, while it is tapped only on the second list below:
    // the restore takes this first one away.
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibilityIdentifier(), "backups.close");
    EXPECT_EQ(close->title(), std::optional<std::string>(
                                  InterfaceLanguage::localizedString("CloseButtonTitle")));

    ui::testing::tap("backups.row.0");
    ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
    ASSERT_TRUE(ui::testing::tapAlertButton(
        InterfaceLanguage::localizedString("RestorePurchaseButtonTitle")));
    ASSERT_TRUE(waitFor([&] { return !isShown(); }));
    EXPECT_EQ(databaseRows(database()), savedRows);
    // The stack under it is left as it was.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // A new list is needed because the restore dismissed the first. `presented` now refers to the
    // new stack, so isShown() answers for that one.
    auto again = presentList();
    ASSERT_TRUE(again);
    auto closeAgain = std::dynamic_pointer_cast<ui::BarButtonItem>(
        again->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(closeAgain);
    ui::testing::tap(closeAgain);
    ASSERT_TRUE(waitFor([&] { return !isShown(); }));
}

// A list closed by its close button after a restore was offered and declined is freed.
TEST_F(BackupListTabletTest, AClosedListIsFreed) {
    backupOf(profile_, daysAgo(1), "saved.back");
    std::weak_ptr<BackupListViewController> gone;
    std::weak_ptr<ui::NavigationController> goneNavigation;
    {
        auto list = presentList();
        ASSERT_TRUE(list);
        gone = list;
        goneNavigation = presented;
        ui::testing::tap("backups.row.0");
        ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
        ASSERT_TRUE(
            ui::testing::tapAlertButton(InterfaceLanguage::localizedString("CancelButtonTitle")));
        // The alert must be gone before the close button is tapped, so that the tap reaches the
        // list and the dismissal is not mixed with the alert's own.
        ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() == nullptr; }));
        ui::testing::tap("backups.close");
        ASSERT_TRUE(waitFor([&] { return !isShown(); }));
        // The fixture's own reference would keep the stack and its list alive. It is dropped only
        // after the wait above, because isShown() compares against it.
        presented.reset();
    }
    EXPECT_TRUE(waitFor([&] { return gone.expired(); })) << "the closed list is still held";
    EXPECT_TRUE(goneNavigation.expired());
}

// MARK: - Look

TEST_F(BackupListTest, TheListAsItLooks) {
    // The opening is passed as a function because renderTheList() has to write the backups first.
    renderTheList("BackupList.png", 2, [this] { return openList(); });
}

// The dark look: the rows' surface over their swipe buttons is the theme's,
// the titles and details read on it.
TEST_F(BackupListTest, TheListAsItLooksInADarkTheme) {
    // Comes before the drawing helper, so that openList() pushes onto the stack made for the dark
    // look and the cells are created under it.
    useDarkLook();
    renderTheList("BackupListDark.png", 2, [this] { return openList(); });
}

}  // namespace
}  // namespace orv
