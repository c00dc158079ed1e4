/*
 * Drives the coordinator on a real navigation controller in a window, mostly by tapping views
 * through their identifiers. The tests check what is pushed or presented, what the delegate hears
 * and what becomes of a request mail. Taps and presentations are followed by runUntilIdle, so that
 * a check sees the settled screen and not the one before it. The fixture builds the window,
 * coordinator and recorder anew for each test.
 */
#include "app/features/privacy/consent/OVDataProtectionCoordinator.h"

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/GDPRConsentsListView.h"
#include "app/features/privacy/consent/GDPRRequestActionMailModel.h"
#include "app/features/privacy/consent/OVDataProtectionScreens.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// Logs both answers in one list, so a test checks their order and number as well as the purpose
// each one carries.
class ConsentRecorder : public OVDataProtectionCoordinatorDelegate {
public:
    void dataProtectionCoordinatorAcceptedConsentWithType(int64_t type) override {
        calls.push_back("accepted " + std::to_string(type));
    }
    void dataProtectionCoordinatorCancelledConsentWithType(int64_t type) override {
        calls.push_back("cancelled " + std::to_string(type));
    }
    std::vector<std::string> calls;
};

// A coordinator on a navigation controller in a window.
class DataProtectionFlowTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        // TearDown undoes these steps in reverse, resetting the defaults while the sandbox folder
        // is still set up.
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        coordinator = std::make_shared<OVDataProtectionCoordinator>(navigation);
        // The coordinator keeps only a weak reference to its delegate, so the fixture has to hold
        // the recorder for the whole test.
        coordinator->setDelegate(recorder);
        ui::testing::runUntilIdle();
    }
    void TearDown() override {
        // The setting is static, so without this a test that turns it on would change what the
        // next one sees.
        ui::MailComposeViewController::setCanSendMail(false);
        if (navigation->presentedViewController()) {
            navigation->dismissViewControllerAnimated(false, nullptr);
        }
        // Lets pending work run while the coordinator and the window still exist; they are
        // released only afterwards.
        ui::testing::runUntilIdle();
        coordinator.reset();
        window.reset();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }

    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<OVDataProtectionCoordinator> coordinator;
    std::shared_ptr<ConsentRecorder> recorder = std::make_shared<ConsentRecorder>();
};

TEST_F(DataProtectionFlowTest, PushedTheListClosesByPoppingAndOpensAPurpose) {
    coordinator->start();
    ui::testing::runUntilIdle();
    // Two controllers: the root made in SetUp and the list pushed on it.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<OVDataProtectionItemsViewController>(
        navigation->topViewController()));
    // Rows and purpose types are numbered differently: purposeTypeOfRow maps rows 0 to 3 to types
    // 0, 1, 1 and 2, so row 3 has to open type 2.
    ASSERT_TRUE(ui::testing::tap("dataProtection.row.3"));
    ui::testing::runUntilIdle();
    auto purpose =
        std::dynamic_pointer_cast<OVDataProtectionItemViewController>(navigation->topViewController());
    ASSERT_TRUE(purpose);
    EXPECT_EQ(purpose->viewModel()->consentType(), 2);
    ASSERT_TRUE(ui::testing::tap("purpose.back"));
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tap("dataProtection.back"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(DataProtectionFlowTest, PresentedTheListHasACloseButtonAndIsDismissed) {
    coordinator->startWithPresentationStyle(1);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(navigation->presentedViewController());
    ASSERT_TRUE(ui::testing::tap("dataProtection.close"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(DataProtectionFlowTest, TheDialogTellsTheDelegateItsPurposeAfterItWent) {
    coordinator->presentPurposeSmallViewControllerWithType(2);
    ui::testing::runUntilIdle();
    auto dialog = std::dynamic_pointer_cast<OVDataProtectionPurposeSmallViewController>(
        navigation->presentedViewController());
    ASSERT_TRUE(dialog);
    // Over the current context the screen below stays visible, and the 0.4 black of the dialog's
    // own view dims it.
    EXPECT_EQ(dialog->modalPresentationStyle(), ui::ModalPresentationStyle::OverCurrentContext);
    EXPECT_EQ(dialog->view()->backgroundColor(), cg::Color(0, 0, 0, 0.4));
    ASSERT_TRUE(ui::testing::tap("purposeDialog.agree"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(navigation->presentedViewController());
    // The whole list is compared, so a second report of the same answer would fail here too.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"accepted 2"}));
    // The same coordinator shows another dialog, and its answer has to carry the new type 1, not
    // the 2 of the first.
    coordinator->presentPurposeSmallViewControllerWithType(1);
    ui::testing::runUntilIdle();
    ASSERT_TRUE(ui::testing::tap("purposeDialog.cancel"));
    ui::testing::runUntilIdle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"accepted 2", "cancelled 1"}));
}

// Walks one mail through four attempts: one with no way to send, then one for each of three
// composer results. The completion block must run once in total.
TEST_F(DataProtectionFlowTest, ARequestMailNeedsAnAccountAndRunsItsBlockOnlyWhenSent) {
    coordinator->start();
    ui::testing::runUntilIdle();
    auto mail = GDPRRequestActionMailModel::modelForGetCopyRequestWithData("data");
    int sentBlocks = 0;
    // Captures the counter by reference, which holds because the counter outlives every use of the
    // block in this test.
    mail->successCompletionBlock = [&sentBlocks] { ++sentBlocks; };

    coordinator->dataProtectionItemViewModelRequestActionByMail(mail);
    ui::testing::runUntilIdle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(navigation->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), InterfaceLanguage::localizedString("EmailNotConfiguredMessage"));
    // A mail that can't be composed is not kept, so no later result can run its block.
    EXPECT_FALSE(coordinator->actionMailModel());
    // The alert has to go first, since the checks below expect the composer as the navigation
    // controller's presented screen.
    navigation->dismissViewControllerAnimated(false, nullptr);
    ui::testing::runUntilIdle();

    ui::MailComposeViewController::setCanSendMail(true);
    for (const auto result : {ui::MailComposeResult::Cancelled, ui::MailComposeResult::Saved,
                              ui::MailComposeResult::Sent}) {
        coordinator->dataProtectionItemViewModelRequestActionByMail(mail);
        ui::testing::runUntilIdle();
        auto composer =
            std::dynamic_pointer_cast<ui::MailComposeViewController>(navigation->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->subject(), mail->subject);
        // The coordinator holds the mail while the composer is open, because the finish callback
        // brings only a result and no mail.
        EXPECT_EQ(coordinator->actionMailModel(), mail);
        composer->finish(result);
        ui::testing::runUntilIdle();
        EXPECT_FALSE(navigation->presentedViewController()) << int(result);
        // The mail is dropped whatever the result, so the next round starts with none held.
        EXPECT_FALSE(coordinator->actionMailModel());
    }
    // Cancelled and Saved add nothing and Sent adds one, so the count is 1 after three rounds.
    EXPECT_EQ(sentBlocks, 1);
}

TEST_F(DataProtectionFlowTest, TheConsentPageListsThePurposesAndOpensTheChosenOne) {
    // The page's rows index this list and not the fixed rows of the purposes' list: row 1 is type
    // 2 here, whereas purposeTypeOfRow(1) gives 1.
    auto model = std::make_shared<GDPRConsentsListViewModel>([] { return std::vector<int64_t>{0, 2}; });
    model->setDelegate(coordinator);
    auto page = GDPRConsentsListView::make(model);
    page->setFrame(window->bounds());
    // The page sits in the root controller's view, inside the key window, so that the tap below
    // can find its row.
    navigation->topViewController()->view()->addSubview(page);
    model->updateActivePurposes();
    ui::testing::runUntilIdle();
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 2);
    ASSERT_TRUE(ui::testing::tap("consents.row.1"));
    ui::testing::runUntilIdle();
    // The coordinator was never started, yet the purpose is pushed: choosing a consent does not
    // depend on the purposes' list being open.
    auto purpose =
        std::dynamic_pointer_cast<OVDataProtectionItemViewController>(navigation->topViewController());
    ASSERT_TRUE(purpose);
    EXPECT_EQ(purpose->viewModel()->consentType(), 2);
}

}  // namespace
}  // namespace orv
