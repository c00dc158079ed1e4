// The older flow's coordinator and its switcher through ui::testing: which container each entry
// opens, the switches in the one sheet with their cross-fade, re-login turned off by a switch
// from registration, the recovery sheet over the switcher, cancels that tell the owner nothing,
// and success told only after everything presented has gone.

#include <gtest/gtest.h>

#include "app/features/account/older/AWSAccountScreens.h"
#include "app/features/account/older/AWSAuthCoordinator.h"
#include "app/features/account/older/AWSAuthorizationMasterViewController.h"
#include "app/features/account/older/AWSAuthorizationRegistrationMasterViewController.h"
#include "app/features/account/older/AWSAuthorizationViewController.h"
#include "app/features/account/older/AWSRegistrationMasterViewController.h"
#include "app/features/account/password/OVCEnterRecoveryEmailViewController.h"
#include "app/features/account/password/OVCPasswordRecoveryMasterViewController.h"
#include "app/kit/uikit/cells/FormCellLayouts.h"
#include "app/kit/uikit/pickers/UIKitPickers.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Records how often success was reported and whether anything was still presented at that moment.
// presentedWhenTold starts as true, and stays true without a navigation controller, so a check for
// false passes only if the callback really ran after the sheets had gone.
class Owner : public AWSAuthCoordinatorDelegate {
public:
    void awsAuthCoordinatorAuthorizationSuccess() override {
        ++successes;
        presentedWhenTold = navigation ? navigation->presentedViewController() != nullptr : true;
    }
    std::shared_ptr<ui::NavigationController> navigation;
    int successes = 0;
    bool presentedWhenTold = true;
};

// Drives the coordinator over a real navigation controller in a visible window. The fixture holds
// the owner strongly because the coordinator keeps only a weak reference; without owner_ the
// success callbacks would reach nobody.
class AWSAuthCoordinatorTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        FormCellLayouts::registerLayouts();
        UIKitPickers::registerServices();
        // Registration comes before any entry is called, since the coordinator finds its switcher
        // and recovery sheet by registered name.
        registerAWSAccountScreens();
        navigation_ = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->setRootViewController(navigation_);
        window_->makeKeyAndVisible();
        coordinator_ = std::make_shared<AWSAuthCoordinator>(navigation_);
        owner_->navigation = navigation_;
        coordinator_->setDelegate(owner_);
        // The containers never reach a session here: nothing is submitted.
        coordinator_->setContainerSetup([](AWSMasterContainerViewController& container) {
            // Replaces the container's initial database check with a constant true, so the result
            // does not depend on stored data.
            container.setInitialDatabaseCheck([] { return true; });
        });
        settle();
    }
    void TearDown() override { window_->setRootViewController(nullptr); }
    // The first pass lets queued work start its animations, the clock step carries them past their
    // end, and the second pass runs the completions they queued. Presentations, dismissals and
    // cross-fades are all finished afterwards.
    static void settle() {
        ui::testing::runUntilIdle();
        ui::testing::advance(1);
        ui::testing::runUntilIdle();
    }
    std::shared_ptr<AWSAuthorizationRegistrationMasterViewController> switcher() const {
        return coordinator_->presentedSwitcher();
    }
    // Returns the switcher's container only when it is the sole child and of the requested type.
    // In the middle of a cross-fade there are two children, so the result is null until the old
    // one has been removed.
    template <typename Container>
    std::shared_ptr<Container> shown() const {
        auto sheet = switcher();
        if (!sheet || sheet->childViewControllers().size() != 1) return nullptr;
        return std::dynamic_pointer_cast<Container>(sheet->childViewControllers().back());
    }
    std::shared_ptr<ui::NavigationController> navigation_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<AWSAuthCoordinator> coordinator_;
    std::shared_ptr<Owner> owner_ = std::make_shared<Owner>();
};

TEST_F(AWSAuthCoordinatorTest, StartOpensRegistrationAndItsSignInLinkCrossFadesTheSameSheet) {
    coordinator_->start();
    settle();
    const auto sheet = switcher();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isModalInPresentation()) << "no swipe away";
    ASSERT_TRUE(shown<AWSRegistrationMasterViewController>());
    // Calls the delegate method directly, standing in for the registration page's sign-in link.
    coordinator_->awsRegistrationMasterViewControllerDidSelectAuthorizationWithUserEmail(std::string("pat@example.com"));
    EXPECT_EQ(sheet->childViewControllers().size(), 2u) << "both while the fade runs";
    // Steps just past the fade instead of calling settle, which ties the test to the switch
    // duration: the old container must be gone 0.01 after it.
    ui::testing::advance(AWSAuthorizationRegistrationMasterViewController::kSwitchDuration + 0.01);
    ui::testing::runUntilIdle();
    EXPECT_EQ(switcher(), sheet) << "the same sheet";
    auto signIn = shown<AWSAuthorizationMasterViewController>();
    ASSERT_TRUE(signIn);
    // The address given to the coordinator must arrive in the login field of the page inside the
    // new container.
    EXPECT_EQ(signIn->getAWSAuthorizationViewController()->loginTextField.lock()->text(), "pat@example.com");
    EXPECT_FALSE(signIn->isReLogin());
    EXPECT_EQ(owner_->successes, 0);
}

TEST_F(AWSAuthCoordinatorTest, ASwitchFromRegistrationAlwaysTurnsReLoginOff) {
    coordinator_->startForReLogInWithUserEmail("pat@example.com");
    settle();
    auto first = shown<AWSAuthorizationMasterViewController>();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isReLogin());
    EXPECT_EQ(first->getAWSAuthorizationViewController()->loginTextField.lock()->text(), "pat@example.com");
    coordinator_->awsAuthorizationMasterViewControllerDidSelectRegistration();
    settle();
    ASSERT_TRUE(shown<AWSRegistrationMasterViewController>());
    // Passing nullopt also shows that the address from the re-login entry isn't carried over: the
    // login field is expected to be empty below.
    coordinator_->awsRegistrationMasterViewControllerDidSelectAuthorizationWithUserEmail(std::nullopt);
    settle();
    auto second = shown<AWSAuthorizationMasterViewController>();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first) << "a new container";
    EXPECT_FALSE(second->isReLogin());
    // The flag is checked on the page as well as on its container, because both expose it and they
    // have to agree.
    EXPECT_FALSE(second->getAWSAuthorizationViewController()->isReLogin());
    EXPECT_EQ(second->getAWSAuthorizationViewController()->loginTextField.lock()->text(), "");
}

TEST_F(AWSAuthCoordinatorTest, CancelsDismissWithoutTellingTheOwnerAndEveryEntryMakesANewSheet) {
    // Holding the previous sheet keeps it alive, so a new one can't be allocated at the same
    // address and the inequality check means what it says. In the first round it is null.
    std::shared_ptr<AWSAuthorizationRegistrationMasterViewController> last;
    for (int entry = 0; entry < 3; ++entry) {
        if (entry == 0) coordinator_->start();
        if (entry == 1) coordinator_->presentAWSAuthorization();
        if (entry == 2) coordinator_->startForReLogInWithUserEmail("pat@example.com");
        settle();
        auto sheet = switcher();
        ASSERT_TRUE(sheet) << entry;
        EXPECT_NE(sheet, last) << entry;
        last = sheet;
        // Entry 0 shows registration and is cancelled through that container's callback; entries 1
        // and 2 both show sign-in and use the other one.
        if (entry == 0) {
            coordinator_->awsRegistrationMasterViewControllerDidCancel();
        } else {
            coordinator_->awsAuthorizationMasterViewControllerDidCancel();
        }
        settle();
        EXPECT_FALSE(navigation_->presentedViewController()) << entry;
    }
    EXPECT_EQ(owner_->successes, 0);
}

TEST_F(AWSAuthCoordinatorTest, RecoveryIsAFormSheetOverTheSwitcherAndItsCancelKeepsTheSignInForm) {
    coordinator_->presentAWSAuthorizationWithUserEmail(std::string("pat@example.com"));
    settle();
    const auto sheet = switcher();
    coordinator_->awsAuthorizationMasterViewControllerDidSelectPasswordRecoveryWithLogin("pat@example.com");
    settle();
    auto recovery = std::dynamic_pointer_cast<OVCPasswordRecoveryMasterViewController>(sheet->presentedViewController());
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    EXPECT_TRUE(recovery->isModalInPresentation());
    EXPECT_EQ(recovery->delegate().get(), coordinator_.get());
    EXPECT_EQ(recovery->viewModel()->userEmail(), "pat@example.com");
    EXPECT_EQ(recovery->enterRecoveryEmailViewController()->emailTextField.lock()->text(), "pat@example.com");
    // Puts the focus in the recovery form first, so that the check for ended editing has something
    // to detect.
    recovery->enterRecoveryEmailViewController()->emailTextField.lock()->becomeFirstResponder();
    // Goes in through the close button, so the path from the sheet to its delegate is covered
    // along with the coordinator's cancel.
    ASSERT_TRUE(ui::testing::tap("recovery.close"));
    settle();
    EXPECT_FALSE(sheet->presentedViewController());
    // The pointer comparison proves that the cancel removed only the upper sheet and did not
    // rebuild the one below.
    EXPECT_EQ(switcher(), sheet) << "back to the sign-in sheet";
    EXPECT_TRUE(shown<AWSAuthorizationMasterViewController>());
    EXPECT_FALSE(recovery->enterRecoveryEmailViewController()->emailTextField.lock()->isFirstResponder())
        << "editing ended";
    EXPECT_EQ(owner_->successes, 0);
}

TEST_F(AWSAuthCoordinatorTest, RecoverySuccessDismissesEverythingAndThenTellsTheOwner) {
    coordinator_->presentAWSAuthorization();
    settle();
    // An empty login still opens recovery; an address isn't a precondition.
    coordinator_->awsAuthorizationMasterViewControllerDidSelectPasswordRecoveryWithLogin("");
    settle();
    ASSERT_TRUE(switcher()->presentedViewController());
    coordinator_->passwordRecoveryMasterViewControllerDidRecoverySuccess();
    // Read before settle, while the dismissal is still pending: the coordinator must report from
    // the completion, not from the call itself.
    EXPECT_EQ(owner_->successes, 0) << "only after the dismissal";
    settle();
    EXPECT_FALSE(navigation_->presentedViewController());
    EXPECT_EQ(owner_->successes, 1);
    EXPECT_FALSE(owner_->presentedWhenTold) << "told after the sheets left";
    // Success from the two containers takes the same way; no owner: silent.
    for (int which = 0; which < 2; ++which) {
        // Both rounds open registration, even the one that reports a sign-in success. That works
        // because the two callbacks lead to the same authSuccess, which doesn't look at the
        // container shown.
        coordinator_->start();
        settle();
        if (which == 0) {
            coordinator_->awsRegistrationMasterViewControllerRegistrationSuccess();
        } else {
            coordinator_->awsAuthorizationMasterViewControllerAuthorizationSuccess();
        }
        settle();
        EXPECT_FALSE(navigation_->presentedViewController());
    }
    // One success from recovery plus one from each of the two rounds makes three.
    EXPECT_EQ(owner_->successes, 3);
    // With an empty weak pointer the owner lookup yields null. The sheet must still be dismissed,
    // while the count stays at three.
    coordinator_->setDelegate(std::weak_ptr<AWSAuthCoordinatorDelegate>());
    coordinator_->start();
    settle();
    coordinator_->authSuccess();
    settle();
    EXPECT_FALSE(navigation_->presentedViewController());
    EXPECT_EQ(owner_->successes, 3);
}

}  // namespace
}  // namespace orv
