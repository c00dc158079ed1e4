/*
 * Tests how the More tab's placeholder opens the backup list, using a recording list registered
 * under the real identifier. The fixture shows the placeholder in a navigation controller, and
 * each test compares the order of calls the list received and what is on the navigation stack.
 * Work is left to settle with runUntilIdle before anything is checked.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/navigation/TabBadges.h"
#include "app/shell/navigation/TabPlaceholderViewController.h"
#include "app/shell/services/NavigationScreens.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// A backup list that writes down what the More tab asked of it.
class RecordingBackupList : public ui::ViewController, public BackupListScreen {
public:
    // An absent path is written as "none", so a call without a file can be told from one that was
    // not made.
    void setPathToRestoreBackup(std::optional<std::string> path) override {
        calls.push_back("path " + path.value_or("none"));
    }
    void restoreBackupWithUrl(const std::optional<std::string>& path) override {
        calls.push_back("restore " + path.value_or("none"));
    }
    // The completion is kept and not run, which lets a test decide when the backup counts as
    // finished.
    void createBackup(std::function<void()> completion) override {
        calls.push_back("create");
        pendingCreate = std::move(completion);
    }
    void shareBackup() override { calls.push_back("share"); }

    std::vector<std::string> calls;
    std::function<void()> pendingCreate;
};

class MorePlaceholderTest : public testing::UIKitTest {
protected:
    MorePlaceholderTest() {
        // The factory captures the fixture, so the destructor must remove it before the fixture is
        // gone. Each list is also kept in made, whose size tells how many the tab asked for.
        ControllerRegistry::add(BackupListScreen::kControllerID, [this] {
            made.push_back(ui::create<RecordingBackupList>());
            return made.back();
        });
        more = ui::create<TabPlaceholderViewController>(TabBadges::kMoreTab);
        navigation = ui::create<ui::NavigationController>(more);
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    ~MorePlaceholderTest() override {
        window.reset();
        ControllerRegistry::remove(BackupListScreen::kControllerID);
    }

    std::vector<std::shared_ptr<RecordingBackupList>> made;
    std::shared_ptr<TabPlaceholderViewController> more;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// The first path goes to a new list through setPathToRestoreBackup, the second to the same list
// through restoreBackupWithUrl. The stack stays at two screens, the placeholder and one list, so
// no second list was pushed.
TEST_F(MorePlaceholderTest, AnOpenedBackupGoesToTheListShownOrToANewOne) {
    more->openBackupListViewControllerWithRestoreBackupPath(std::string("/docs/a.back"));
    ui::testing::runUntilIdle();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(navigation->topViewController(), made[0]);
    EXPECT_EQ(made[0]->calls, std::vector<std::string>{"path /docs/a.back"});
    // The list is already shown: it takes the second file itself.
    more->openBackupListViewControllerWithRestoreBackupPath(std::string("/docs/b.back"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"path /docs/a.back", "restore /docs/b.back"}));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(MorePlaceholderTest, TheQuickActionSharesOnlyOnceTheNewBackupIsMade) {
    more->openBackupListAndShareBackupViewController();
    ui::testing::runUntilIdle();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"path none", "create"}));
    // Asserted rather than expected, because calling an empty std::function on the next line would
    // throw.
    ASSERT_TRUE(made[0]->pendingCreate);
    // Finishing the backup by hand is what brings the "share" entry; the comparison before it
    // shows that sharing had not begun.
    made[0]->pendingCreate();
    EXPECT_EQ(made[0]->calls, (std::vector<std::string>{"path none", "create", "share"}));
}

TEST_F(MorePlaceholderTest, TheBackupsButtonPushesTheList) {
    ui::testing::tap("more.backups");
    ui::testing::runUntilIdle();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(navigation->topViewController(), made[0]);
    // Without a registered list the tab offers no button.
    ControllerRegistry::remove(BackupListScreen::kControllerID);
    // A new placeholder is shown because the first one was built while the list was still
    // registered.
    window->setRootViewController(ui::create<ui::NavigationController>(
        ui::create<TabPlaceholderViewController>(TabBadges::kMoreTab)));
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::testing::findView("more.backups"), nullptr);
}

}  // namespace
}  // namespace orv
