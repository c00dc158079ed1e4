// The members screen over recorded services: the owner's and a member's rows, revoking (asked
// first; the row goes on success, a failure changes nothing), leaving, and the store's change
// notifications rebuilding the list.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/sharing/OVCGenerateCodeViewController.h"
#include "app/features/account/sharing/OVCSharedProfileDataModel.h"
#include "app/features/account/sharing/OVCSharedProfileViewController.h"
#include "app/features/account/sharing/OVCSyncSharingScreens.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

std::shared_ptr<OVCUser> userOf(const std::string& id, const std::string& name) {
    auto user = std::make_shared<OVCUser>();
    user->setUserId(id);
    user->setName(name);
    user->setEmail(name + "@example.org");
    return user;
}

// Stands in for the sharing services. The tests change its fields and the closures from services()
// read them at each call, so a change reaches a screen that is already open. The closures hold a
// plain pointer to this object, which must therefore outlive their use; the fixture puts the
// standard services back in TearDown, before its members are destroyed.
struct RecordedMembers {
    // With 2 a tap on a member asks for confirmation; the revoke test changes it to 1 and expects
    // no question.
    int64_t service = 2;
    bool owner = true;
    // The first entry plays the owner, because ownerOf answers with it: Alice's row gets the owner
    // text, while Bob and Carol can be revoked.
    std::vector<std::shared_ptr<OVCUser>> users = {userOf("u-alice", "Alice"), userOf("u-bob", "Bob"),
                                                   userOf("u-carol", "Carol")};
    bool excludeSucceeds = true;
    // Requests in the order they came, for example "exclude u-carol" or "leave Household".
    std::vector<std::string> calls;

    SharedProfileServices services() {
        SharedProfileServices made;
        made.serviceType = [this] { return service; };
        made.isProfileOwner = [this](const std::shared_ptr<UserAccount>&) { return owner; };
        // Returns a copy, so a member the model drops after a revocation stays in `users`. The
        // revoke test needs this to tell a removal in place from a fresh read.
        made.sharedUsers = [this](const std::string&) { return users; };
        made.ownerOf = [this](const std::string&) { return users.empty() ? nullptr : users.front(); };
        made.excludeSharedUser = [this](const std::shared_ptr<OVCUser>& user, const std::shared_ptr<UserAccount>&,
                                        SharedProfileServices::ExcludeCompletion completion) {
            // Noted before the answer is sent, so waiting for an entry shows that the request was
            // made, not that its completion has run.
            calls.push_back("exclude " + user->userId().value_or(""));
            // Taken by value on the calling thread: the completion runs later on another one, and
            // a test may have changed `excludeSucceeds` by then.
            const bool ok = excludeSucceeds;
            // The engine answers on a thread of its own.
            fnd::DispatchQueue::global().async([completion, ok] {
                completion(ok, ok ? std::nullopt : std::optional<fnd::Error>(fnd::Error("OrvaneErrorDomain", -1)));
            });
        };
        made.leaveProfile = [this](const std::shared_ptr<UserAccount>& profile) {
            calls.push_back("leave " + profile->name());
        };
        return made;
    }
};

// Puts a window with a navigation stack on screen, `opener` at its root, so that a test can push
// the members screen with show(), tap its rows with select() and read the list with
// memberTitles().
class SharedProfileTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        // The recorded services and the layouts must be in place before show() makes the screen.
        SharedProfileServices::setShared(recorded.services());
        registerSyncSharingScreens();
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        opener = ui::create<ui::ViewController>();
        navigation = ui::create<ui::NavigationController>(opener);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        profile = UserAccount::create();
        profile->setName("Household");
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT can leave an alert up. It is dismissed, and the
        // pending work run, while the screen and the stack still exist.
        if (navigation->presentedViewController()) navigation->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        screen.reset();
        navigation.reset();
        window.reset();
        SharedProfileServices::setShared(SharedProfileServices::standard());
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    // Drains the UI work before each look at the condition and returns whether it came true within
    // the limit. A condition that is true from the start makes this a plain drain.
    static bool settle(const std::function<bool()>& condition) {
        return fnd::RunLoop::main().runUntil([&] {
            ui::testing::runUntilIdle();
            return condition();
        }, 20);
    }
    void show() {
        screen = OVCSharedProfileViewController::makeForProfile(profile);
        ASSERT_TRUE(screen);
        navigation->pushViewController(screen, false);
        settle([] { return true; });
    }
    // Titles of section 1, the members. With fewer than two sections the list is empty; a cell of
    // another type or without a title label gives "?", so it still counts as a row but fails a
    // comparison by name.
    std::vector<std::string> memberTitles() const {
        std::vector<std::string> titles;
        if (screen->cellArray().size() < 2) return titles;
        for (const auto& cell : screen->cellArray()[1]) {
            auto member = std::dynamic_pointer_cast<ImageTitleDetailCell>(cell);
            titles.push_back(member && member->titleLabel() ? member->titleLabel()->text() : "?");
        }
        return titles;
    }
    // Calls the delegate method directly, without a touch. The section comes first here while
    // IndexPath::forRow takes the row first: select(1, 2) is the third member, Carol in the
    // starting list.
    void select(int64_t section, int64_t row) {
        auto table = screen->tableView.lock();
        screen->tableViewDidSelectRowAtIndexPath(*table, ui::IndexPath::forRow(row, section));
        settle([] { return true; });
    }
    std::string ownerText() const {
        std::string owner = localizedText("FSOwnerTitle");
        // The cast matters for bytes above 127: where char is signed they would be negative, which
        // tolower does not accept.
        for (char& c : owner) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return owner;
    }

    fnd::testing::SandboxFolder sandbox_;
    RecordedMembers recorded;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<OVCSharedProfileViewController> screen;
};

// Section 0 holds the share row and section 1 the members, so a count of two also shows that there
// is no leave section.
TEST_F(SharedProfileTest, TheOwnerSeesTheShareRowEveryMemberAndNoLeaveRow) {
    show();
    ASSERT_EQ(screen->cellArray().size(), 2u);
    EXPECT_EQ(screen->cellArray()[0].size(), 1u);
    EXPECT_EQ(screen->cellArray()[0][0]->accessibilityIdentifier(), "members.share");
    EXPECT_EQ(memberTitles(), (std::vector<std::string>{"Alice (" + ownerText() + ")", "Bob", "Carol"}));
    EXPECT_EQ(screen->title(), "Household");
    // The owner's own row does nothing; another member's asks first.
    select(1, 0);
    EXPECT_FALSE(ui::testing::presentedAlert());
    select(1, 1);
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), formatLocalized(localizedText("OVCSharedProfileExcludeMessage"), {"Bob"}));
    ASSERT_TRUE(ui::testing::tapAlertButton(localizedText("CancelButtonTitle")));
    EXPECT_TRUE(recorded.calls.empty()) << "Cancel revokes nobody";
    // The share row opens the invitation code for this profile.
    select(0, 0);
    auto code = std::dynamic_pointer_cast<OVCGenerateCodeViewController>(navigation->topViewController());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->profile, profile);
}

TEST_F(SharedProfileTest, RevokingRemovesTheRowOnSuccessAndAFailureKeepsIt) {
    show();
    recorded.excludeSucceeds = false;
    select(1, 2);
    ASSERT_TRUE(ui::testing::tapAlertButton("members.revoke.confirm"));
    ASSERT_TRUE(settle([&] { return recorded.calls.size() == 1; }));
    settle([] { return true; });
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"exclude u-carol"});
    EXPECT_EQ(memberTitles().size(), 3u) << "a failed revocation is only logged";

    recorded.excludeSucceeds = true;
    select(1, 1);
    ASSERT_TRUE(ui::testing::tapAlertButton("members.revoke.confirm"));
    // `users` still holds all three members at this point, so a fresh read would bring Bob's row
    // back and the count to three.
    ASSERT_TRUE(settle([&] { return memberTitles().size() == 2; }));
    EXPECT_EQ(memberTitles(), (std::vector<std::string>{"Alice (" + ownerText() + ")", "Carol"}))
        << "removed without reading the store again";
    // A later change in the store rebuilds from it.
    recorded.users.pop_back();
    fnd::NotificationCenter::defaultCenter().post(notifications::kOVCProfileSharedInfoChangedNotification.c_str());
    // The store now has Alice and Bob while the screen shows Alice and Carol. There are two rows
    // both before and after the rebuild, so the wait has to check the name as well as the count.
    ASSERT_TRUE(settle([&] { return memberTitles().size() == 2 && memberTitles()[1] == "Bob"; }));
    // Under another service a tap revokes nobody.
    recorded.service = 1;
    recorded.calls.clear();
    select(1, 1);
    EXPECT_FALSE(ui::testing::presentedAlert());
}

TEST_F(SharedProfileTest, AMemberSeesTheListAndTheLeaveRowAndLeavingPops) {
    // Set before show(), since the sections differ by role from the moment the screen is built.
    recorded.owner = false;
    show();
    ASSERT_EQ(screen->cellArray().size(), 3u);
    // The empty first section keeps the members in section 1 for both roles, so memberTitles() and
    // select(1, n) work unchanged and the leave row lands in section 2.
    EXPECT_TRUE(screen->cellArray()[0].empty()) << "no share row for a member";
    EXPECT_EQ(screen->cellArray()[2].size(), 1u);
    EXPECT_EQ(memberTitles().size(), 3u);
    select(1, 1);
    EXPECT_FALSE(ui::testing::presentedAlert()) << "a member revokes nobody";
    // Starts leaving without a tap on the row. Confirming the question must both send the request
    // and return to `opener`.
    screen->leaveSharing();
    settle([] { return true; });
    auto alert = ui::testing::presentedAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), formatLocalized(localizedText("OVCSharedProfileLeaveMessage"), {"Household"}));
    ASSERT_TRUE(ui::testing::tapAlertButton("members.leave.confirm"));
    settle([&] { return navigation->topViewController() == opener; });
    EXPECT_EQ(recorded.calls, std::vector<std::string>{"leave Household"});
    EXPECT_EQ(navigation->topViewController(), opener);
}

TEST_F(SharedProfileTest, RightToLeftTheOwnerTextComesFirstAndNoAvatarShowsThePlaceholder) {
    // The model is driven without a screen: it fills a cell taken from a bare table, once for each
    // reading direction.
    OVCSharedProfileOVCloudDataModel model;
    model.setProfile(profile);
    auto table = ui::create<ui::TableView>(fnd::Rect(0, 0, 375, 600), ui::TableViewStyle::Plain);
    table->registerCellLayout(ImageTitleDetailCell::kClassName, "cell");
    auto cell = std::dynamic_pointer_cast<ImageTitleDetailCell>(table->dequeueReusableCellWithIdentifier("cell"));
    ASSERT_TRUE(cell);
    // Forced before the cell is filled, because the order of name and owner text is expected to
    // follow the direction the cell has at that moment.
    cell->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceRightToLeft);
    model.configureMemberAccountCell(*cell, 0);
    EXPECT_EQ(cell->titleLabel()->text(), "(" + ownerText() + ") Alice");
    EXPECT_EQ(cell->detailLabel.lock()->text(), "Alice@example.org");
    EXPECT_EQ(cell->leftImageView.lock()->image(), cg::Image::imageNamed("image-avatar"));
    cell->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceLeftToRight);
    model.configureMemberAccountCell(*cell, 1);
    EXPECT_EQ(cell->titleLabel()->text(), "Bob");
    // With no owner known every row counts as a member's.
    recorded.users.front() = userOf("u-dave", "Dave");
    // Copies the recorded closures and replaces one of them; TearDown restores the standard
    // services, so the change ends with this test.
    auto services = recorded.services();
    services.ownerOf = [](const std::string&) { return nullptr; };
    SharedProfileServices::setShared(services);
    EXPECT_TRUE(model.isSharedUserAtIndex(0));
}

}  // namespace
}  // namespace orv
