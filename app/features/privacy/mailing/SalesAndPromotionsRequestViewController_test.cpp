/*
 * Checks the page's size table by itself, then presents the real page, taps its buttons and looks
 * at what changed in the settings, the user and the requests the scripted client kept. show()
 * builds a model over the given user and client and presents the page; closes() runs the main
 * queue until the root presents nothing. The client answers from another thread, so a test waits
 * for closes() before it reads what a reply changed. The shown mark and the signed-out consent
 * persist in the user defaults, so the fixture starts and ends with a reset over a temporary
 * folder.
 */
#include "app/features/privacy/mailing/SalesAndPromotionsRequestViewController.h"

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/privacy/mailing/testing/MailingTesting.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

using Metrics = SalesAndPromotionsRequestViewController::Metrics;

// 843 and 844 pin the two sides of the compact limit; 667 with a regular width shows that the size
// class wins over the height, since the same 667 with a compact width gives the smaller set.
TEST(SalesAndPromotionsMetricsTest, SizesFollowTheHeightAndTheSizeClass) {
    const struct {
        double height;
        bool compact;
        Metrics expected;
    } cases[] = {
        {667, true, {32, 200, 24, 18, 20, 44}},
        {843, true, {32, 200, 24, 18, 20, 44}},
        {844, true, {64, 240, 36, 22, 24, 60}},
        {926, true, {64, 240, 36, 22, 24, 60}},
        {667, false, {64, 240, 36, 22, 24, 60}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SalesAndPromotionsRequestViewController::metricsFor(c.height, c.compact),
                  c.expected)
            << c.height << (c.compact ? " compact" : " regular");
    }
}

// The page presented full screen over a window's root, its model over a session the test sets.
class SalesRequestPageTest : public testing::UIKitTest {
protected:
    // The folder is set up before the reset, so that the defaults opened afterwards read from the
    // new folder. The page needs a key window with a root controller to be presented over.
    void SetUp() override {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        const auto size = ui::Environment::current().screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    // A test that stops early at an ASSERT leaves the page presented, so it is dismissed here, and
    // pending main-queue work runs before the page and the window are released.
    void TearDown() override {
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        page.reset();
        window.reset();
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }
    // The user lambda is set in each case, so a null user means signed out and the model does not
    // look at the app's own session.
    void show(std::shared_ptr<OVCUser> user) {
        SalesAndPromotionsRequestViewModel::Dependencies dependencies;
        dependencies.signedInUser = [user] { return user; };
        dependencies.client = [this] { return client; };
        page = ui::create<SalesAndPromotionsRequestViewController>();
        page->setViewModel(std::make_shared<SalesAndPromotionsRequestViewModel>(dependencies));
        page->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        root->presentViewController(page, false, {});
        ui::testing::runUntilIdle();
    }
    // One drain of the main queue would not do: the reply starts on a background queue and is then
    // posted to the main one, so the check is repeated until the page has gone.
    bool closes() {
        return fnd::testing::runMainUntil([this] {
            ui::testing::runUntilIdle();
            return root->presentedViewController() == nullptr;
        });
    }

    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<testing::ScriptedMailingClient> client =
        std::make_shared<testing::ScriptedMailingClient>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<SalesAndPromotionsRequestViewController> page;
};

// The consent is read both after appearing and after declining, so a page that mixed up the shown
// mark and the consent would fail here.
TEST_F(SalesRequestPageTest, AppearingMarksItShownWithoutTouchingTheConsent) {
    EXPECT_TRUE(SettingsHandler::needShowSalesAndPromotions());
    show(nullptr);
    EXPECT_FALSE(SettingsHandler::needShowSalesAndPromotions());
    EXPECT_FALSE(SettingsHandler::isSalesAndPromotionsEnabled());
    ASSERT_TRUE(ui::testing::tap("sales.decline"));
    EXPECT_TRUE(closes());
    EXPECT_FALSE(SettingsHandler::isSalesAndPromotionsEnabled());
    EXPECT_TRUE(client->sent.empty());
}

TEST_F(SalesRequestPageTest, SignedOutAcceptingKeepsTheConsentAndSendsNothing) {
    show(nullptr);
    ASSERT_TRUE(ui::testing::tap("sales.accept"));
    EXPECT_TRUE(closes());
    EXPECT_TRUE(SettingsHandler::isSalesAndPromotionsEnabled());
    EXPECT_TRUE(client->sent.empty());
    // The next start: the request is not due again and the consent stays.
    if (auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
            OVUserDefaults::standardUserDefaults().storage())) {
        // Writes to the file are finished in the background. Without this wait the defaults opened
        // after the reset could read the file before the consent is in it.
        file->waitForPendingWork();
    }
    OVUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(SettingsHandler::isSalesAndPromotionsEnabled());
    EXPECT_FALSE(SettingsHandler::needShowSalesAndPromotions());
}

// The user's tips flag goes out as true and the reply brings it back as false, so the last checks
// can pass just when the reply's values, and not the sent ones, end up on the user.
TEST_F(SalesRequestPageTest, SignedInTheUserTakesTheReplysFlags) {
    auto user = std::make_shared<OVCUser>();
    user->setTipsAndRecommendations(true);
    client->tips = false;
    client->sales = true;
    show(user);
    ASSERT_TRUE(ui::testing::tap("sales.accept"));
    EXPECT_TRUE(closes());
    ASSERT_EQ(client->sent.size(), 1u);
    EXPECT_EQ(client->sent[0]["TipsAndRecommendations"], fnd::Value(true));
    EXPECT_EQ(client->sent[0]["SalesAndPromotions"], fnd::Value(true));
    EXPECT_FALSE(user->tipsAndRecommendations());
    EXPECT_TRUE(user->salesAndPromotions());
    EXPECT_FALSE(SettingsHandler::isSalesAndPromotionsEnabled());
}

TEST_F(SalesRequestPageTest, AFailedRequestStillClosesAndKeepsTheUsersFlags) {
    auto user = std::make_shared<OVCUser>();
    user->setSalesAndPromotions(false);
    client->error = fnd::Error("Test", 1, {{fnd::kLocalizedDescriptionKey, fnd::Value("offline")}});
    show(user);
    std::string shown;
    // Set after show(), so this is the handler in place at the tap. The model calls it before the
    // completion closes the page, which is why the text can be compared right after closes().
    page->viewModel()->onError = [&shown](const std::string& message) { shown = message; };
    ASSERT_TRUE(ui::testing::tap("sales.accept"));
    EXPECT_TRUE(closes());
    EXPECT_EQ(shown, "offline");
    EXPECT_FALSE(user->salesAndPromotions());
}

}  // namespace
}  // namespace orv
