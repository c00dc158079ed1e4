/*
 * Drives the transfer screen through its registry entry, taps and document menu, and checks the
 * choice, the written file, the menu and the closing. The fixture adds a Travel profile beside the
 * Home Budget one the tests expect from the base, then presents the screen over the base's
 * navigation controller. The writing runs in later turns of the main queue, so the tests wait for
 * the document controller or an alert before they check anything. A derived fixture runs the menu
 * check as a tablet.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVBackupFile.h"
#include "app/features/backup/TransferViewController.h"
#include "app/features/backup/testing/BackupScreenTestSupport.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/InterfaceOrientation.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/DocumentInteractionController.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The strong pointers let a test look at the screen after it has closed; a test about freeing has
// to reset them itself.
class TransferScreenTest : public testing::BackupScreenTest {
protected:
    void SetUp() override {
        BackupScreenTest::SetUp();
        // The profile is added before the screen exists, because the screen reads the account list
        // when its view loads.
        travel = addProfile("5C2A9E3B-7D4E-4F60-9B0C-1D2E3F4A5B6C", "Travel");
        auto presented = ControllerRegistry::instantiate(TransferViewController::kClassName);
        // The registry entry has to give a navigation controller with the transfer screen as its
        // first controller; the asserts stop the set-up if either cast fails.
        transferNavigation = std::dynamic_pointer_cast<ui::NavigationController>(presented);
        ASSERT_TRUE(transferNavigation);
        screen = std::dynamic_pointer_cast<TransferViewController>(
            transferNavigation->viewControllers().front());
        ASSERT_TRUE(screen);
        navigation->presentViewController(transferNavigation, false, nullptr);
        // Lets the view load and the table make its rows, so that the first tap finds them.
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // The screen is let go before the base takes down what it was presented in.
        screen.reset();
        transferNavigation.reset();
        BackupScreenTest::TearDown();
    }

    void tapRow(int64_t row) {
        ui::testing::tap("transfer.row." + std::to_string(row));
        // toggle runs when the deselect animation completes, so time has to pass before the choice
        // and the button reflect the tap.
        ui::testing::advance(0.5);
    }
    // Rows follow the store's order, so tests find them by name. The first match wins, and -1
    // means that no account has the name.
    int64_t rowOf(const std::string& name) const {
        for (size_t i = 0; i < screen->dataArray().size(); ++i) {
            if (screen->dataArray()[i]->name() == name) {
                return static_cast<int64_t>(i);
            }
        }
        return -1;
    }
    bool isShown() const { return navigation->presentedViewController() == transferNavigation; }
    // The profile names of the transfer file's info entry, in its order.
    static std::vector<std::string> namesInTransferFile() {
        std::vector<std::string> names;
        auto file = OVBackupFile::backupFileForReadingFromURL(Backuper::transferPath());
        // A missing or empty file gives no names, so the caller's comparison fails with a readable
        // difference.
        if (!file || file->entries().empty()) {
            return names;
        }
        EXPECT_EQ(file->entries().front().path(), "info.plist");
        const auto data = file->readDataOfEntry(file->entries().front());
        const auto info = fnd::PropertyList::read(*data);
        // The entry is an array with a dictionary for each account. Its order is kept here, which
        // lets a test check the order of choosing.
        for (const auto& item : *info.value().array()) {
            names.push_back(*item.dictionary()->at("accountName").string());
        }
        return names;
    }

    std::shared_ptr<UserAccount> travel;
    std::shared_ptr<ui::NavigationController> transferNavigation;
    std::shared_ptr<TransferViewController> screen;
};

TEST_F(TransferScreenTest, TheChosenProfilesGoInTheOrderChosenAndTheFileGoesOnceSent) {
    EXPECT_FALSE(screen->transferButton()->isEnabled());
    const int64_t home = rowOf("Home Budget");
    const int64_t away = rowOf("Travel");
    // Without these asserts a missing profile would turn into a tap on row -1.
    ASSERT_GE(home, 0);
    ASSERT_GE(away, 0);
    // Choosing and un-choosing the same profile leaves the button off again.
    tapRow(home);
    EXPECT_TRUE(screen->transferButton()->isEnabled());
    auto cell = screen->tableView()->cellForRowAtIndexPath({0, home});
    ASSERT_TRUE(cell && cell->accessoryView());
    tapRow(home);
    EXPECT_FALSE(screen->transferButton()->isEnabled());
    // toggle reloads the row after each tap, so the cell is asked for again instead of reusing the
    // one held above.
    EXPECT_EQ(screen->tableView()->cellForRowAtIndexPath({0, home})->accessoryView(), nullptr);
    // Travel, then Home Budget.
    tapRow(away);
    tapRow(home);
    // The taps on Home, Home, Travel and Home take the choice through Home, nothing, Travel, and
    // at last Travel and Home. Two entries with Travel first show that the order comes from the
    // taps.
    ASSERT_EQ(screen->selectedArray().size(), 2u);
    EXPECT_EQ(screen->selectedArray()[0]->name(), "Travel");

    ui::testing::tap(screen->transferButton());
    // showOpenIn sets the document controller once the file is found to exist, so a non-null
    // pointer means the writing is over.
    ASSERT_TRUE(waitFor([&] { return screen->documentController() != nullptr; }));
    EXPECT_EQ(namesInTransferFile(), (std::vector<std::string>{"Travel", "Home Budget"}));
    auto menu = screen->documentController();
    EXPECT_TRUE(menu->isMenuShown());
    EXPECT_EQ(menu->uti(), "tesmarFree.data");
    EXPECT_EQ(menu->url(), Backuper::transferPath());
    // The wait view is hidden in the same block that calls showOpenIn, and before it, so it has to
    // be gone by now.
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());

    // Sending leads to the delegate call that removes the file and then dismisses the screen;
    // running until idle lets the dismissal finish.
    ASSERT_TRUE(menu->sendToApplication("Files"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(fs::exists(Backuper::transferPath()));
    EXPECT_FALSE(isShown());
}

// A screen closed once its file went is freed, with its table and its document menu.
TEST_F(TransferScreenTest, AScreenClosedAfterSendingIsFreed) {
    tapRow(rowOf("Home Budget"));
    ui::testing::tap(screen->transferButton());
    ASSERT_TRUE(waitFor([&] { return screen->documentController() != nullptr; }));
    // Weak pointers are taken while the objects are alive. The fixture's own strong ones go after
    // the screen has closed, so whatever still holds the screen then is a cycle or a stored
    // closure.
    std::weak_ptr<TransferViewController> gone = screen;
    std::weak_ptr<ui::NavigationController> goneNavigation = transferNavigation;
    std::weak_ptr<ui::TableView> goneTable = screen->tableView();
    std::weak_ptr<ui::DocumentInteractionController> goneMenu = screen->documentController();
    ASSERT_TRUE(screen->documentController()->sendToApplication("Files"));
    ASSERT_TRUE(waitFor([&] { return !isShown(); }));
    screen.reset();
    transferNavigation.reset();
    EXPECT_TRUE(waitFor([&] { return gone.expired(); })) << "the closed screen is still held";
    // The wait is for the screen alone; the other three have to be gone by the time it is, with no
    // further turns granted.
    EXPECT_TRUE(goneNavigation.expired());
    EXPECT_TRUE(goneTable.expired());
    EXPECT_TRUE(goneMenu.expired());
}

TEST_F(TransferScreenTest, CancellingTheMenuClosesTheScreenAndLeavesTheFile) {
    tapRow(rowOf("Home Budget"));
    ui::testing::tap(screen->transferButton());
    ASSERT_TRUE(waitFor([&] { return screen->documentController() != nullptr; }));
    screen->documentController()->dismissMenuAnimated(true);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(isShown());
    // Dismissing the menu ends in closeButtonClick without the removal that follows sending.
    EXPECT_TRUE(fs::exists(Backuper::transferPath()));
}

TEST_F(TransferScreenTest, AFailedTransferHidesTheWaitViewAndSaysWhy) {
    // Less free room than twice the profiles' folders.
    fnd::VolumeCapacity::setSource([](const fs::path&) -> fnd::Result<uint64_t> { return 1000; });
    tapRow(rowOf("Home Budget"));
    ui::testing::tap(screen->transferButton());
    // A failed transfer makes no document controller, so the alert is what shows that the attempt
    // is over.
    ASSERT_TRUE(waitFor([] { return ui::testing::presentedAlert() != nullptr; }));
    auto alert = ui::testing::presentedAlert();
    EXPECT_EQ(alert->alertTitle(), InterfaceLanguage::localizedString("ErrorDialogTitle"));
    // The message is the error's localizedDescription as Backuper filled it: a fixed prefix and
    // the localized text for too little free space.
    EXPECT_EQ(alert->message(),
              "Exception: " + InterfaceLanguage::localizedString("BackupNoFreeSpaceExceptionName"));
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    EXPECT_FALSE(fs::exists(Backuper::transferPath()));
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("OkButtonTitle")));
    EXPECT_EQ(ui::testing::presentedAlert(), nullptr);
    // OK has no handler, so the screen has to be still there behind the alert.
    EXPECT_TRUE(isShown());
    EXPECT_EQ(screen->documentController(), nullptr);
}

TEST_F(TransferScreenTest, AMissingFileOrNoTakerForItKeepsTheScreen) {
    // Called directly with no transfer made, so there is no file and the branch with the untitled
    // message runs.
    screen->showOpenIn();
    ui::testing::runUntilIdle();
    ASSERT_NE(ui::testing::presentedAlert(), nullptr);
    EXPECT_EQ(ui::testing::presentedAlert()->message(),
              InterfaceLanguage::localizedString("TransferErrorTitle"));
    ASSERT_TRUE(ui::testing::tapAlertButton(InterfaceLanguage::localizedString("OkButtonTitle")));
    // No application takes the file: no menu, the screen stays.
    ui::DocumentInteractionController::setAvailableApplications({});
    tapRow(rowOf("Home Budget"));
    ui::testing::tap(screen->transferButton());
    // The document controller is set even when no application takes the file, so this wait still
    // ends; isMenuShown tells the two cases apart.
    ASSERT_TRUE(waitFor([&] { return screen->documentController() != nullptr; }));
    EXPECT_FALSE(screen->documentController()->isMenuShown());
    // Without a menu there is nothing to dismiss or send, so no delegate call closes the screen.
    EXPECT_TRUE(isShown());
}

// MARK: - Tablet and rotation

TEST_F(TransferScreenTest, OnAPhoneTheMenuOpensFromTheScreen) {
    tapRow(rowOf("Home Budget"));
    ui::testing::tap(screen->transferButton());
    ASSERT_TRUE(waitFor([&] { return screen->documentController() != nullptr; }));
    auto menu = screen->documentController();
    EXPECT_TRUE(menu->isMenuShown());
    EXPECT_FALSE(menu->presentedFromBarButtonItem());
    // The menu opens from a rectangle here, so the optional has to hold the frame of the screen's
    // view.
    EXPECT_EQ(menu->presentedRect(), std::optional<fnd::Rect>(screen->view()->frame()));
}

class TransferTabletTest : public TransferScreenTest {
protected:
    // Set in the constructor because the test framework runs it before SetUp, so the flag is in
    // place when the screen is built.
    TransferTabletTest() { tablet_ = true; }
};

TEST_F(TransferTabletTest, OnATabletTheMenuOpensFromTheTransferButton) {
    tapRow(rowOf("Travel"));
    ui::testing::tap(screen->transferButton());
    ASSERT_TRUE(waitFor([&] { return screen->documentController() != nullptr; }));
    auto menu = screen->documentController();
    EXPECT_TRUE(menu->isMenuShown());
    EXPECT_TRUE(menu->presentedFromBarButtonItem());
    // Home Budget was left unchosen, so its absence shows that the file holds the choice and not
    // the whole list.
    EXPECT_EQ(namesInTransferFile(), (std::vector<std::string>{"Travel"}));
    ASSERT_TRUE(menu->sendToApplication("Files"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(isShown());
}

// Turning the device: the navigation controller behind the screen takes the background picture
// of the new orientation, on a phone and on a tablet.
TEST_F(TransferScreenTest, ATurnGivesTheNavigationTheBackgroundOfTheNewOrientation) {
    // Four equal pixels make a plain 2 by 2 picture. The red value, 200 for portrait and 40 for
    // landscape, is what sets the two backgrounds apart.
    const auto picture = [](unsigned char red) {
        return cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, {red, 20, 30, 255}));
    };
    for (const char* device : {"~iPhone", "~iPad"}) {
        theme().current().images[std::string("backgroundPortrait") + device] = picture(200);
        theme().current().images[std::string("backgroundLandscape") + device] = picture(40);
    }
    // Pictures looked up while SetUp showed the screen may be cached, and they would hide the ones
    // just put into the theme.
    UIImageOrvane::clearCache();
    const auto backgroundOf = [](cg::InterfaceOrientation orientation) {
        return UIColorOrvane::viewControllerBackgroundColorForInterfaceOrientation(orientation);
    };
    const auto landscape = backgroundOf(cg::InterfaceOrientation::LandscapeLeft);
    const auto portrait = backgroundOf(cg::InterfaceOrientation::Portrait);
    // Two missing or equal backgrounds would let the checks below pass without proving anything.
    ASSERT_TRUE(landscape && portrait);
    ASSERT_NE(*landscape, *portrait);

    screen->viewWillTransitionToSize(fnd::Size{667, 375}, nullptr);
    EXPECT_EQ(transferNavigation->view()->backgroundColor(), landscape);
    // Turning back matters: a background left over from the landscape step would fail here.
    screen->viewWillTransitionToSize(fnd::Size{375, 667}, nullptr);
    EXPECT_EQ(transferNavigation->view()->backgroundColor(), portrait);
}

}  // namespace
}  // namespace orv
