// The Connect page screen against the banking relay, its page shown in the headless web view:
// the consent page read with its privacy document opened and left, Continue, the callback and
// the connection fetched until the account list; and a close that cancels at the provider.

#include <gtest/gtest.h>

#include "app/features/banking/saltedge/OBSaltedgeLoginViewController.h"
#include "app/features/banking/saltedge/OBSaltedgeLoginViewModel.h"
#include "app/features/banking/saltedge/testing/ConnectPageRelayTest.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/web/WebView.h"

namespace orv {
namespace {

constexpr const char* kConsentBank = "fakebank_consent_xf";

class ConnectPageScreenTest : public testing::ConnectPageRelayTest {
protected:
    void SetUp() override {
        ConnectPageRelayTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        scope_ = std::make_unique<ui::testing::EnvironmentScope>();
        // The scope's manual clock drives the run loop's delays from here on.
        clock_ = scope_->clock();
        rewindClock();
        web::WebViewConfiguration configuration;
        configuration.trustedCertificatesFile = server_->caFile();
        web::WebViewConfiguration::setHostDefault(configuration);
        OBSaltedgeLoginViewController::setBlockShowAuthHandler(
            [this](bool block) { blockShowAuth_.push_back(block); });
        ui::Segues::add(OBSaltedgeLoginViewController::kAccountListSegue,
                        [this](const std::shared_ptr<ui::ViewController>& source) {
                            ++accountLists_;
                            return std::make_shared<ui::StoryboardSegue>(
                                OBSaltedgeLoginViewController::kAccountListSegue, source,
                                ui::create<ui::ViewController>(),
                                ui::StoryboardSegue::Kind::Custom);
                        });
        closes_ = fnd::NotificationCenter::defaultCenter().addObserver(
            OBLoginViewController::kCloseNotification,
            [this](const fnd::Notification&) { ++closed_; });
    }
    void TearDown() override {
        if (closes_)
            fnd::NotificationCenter::defaultCenter().removeObserver(closes_);
        ui::Segues::remove(OBSaltedgeLoginViewController::kAccountListSegue);
        OBSaltedgeLoginViewController::setBlockShowAuthHandler(nullptr);
        web::WebViewConfiguration::setHostDefault({});
        window_.reset();
        screen_.reset();
        ConnectPageRelayTest::TearDown();
        scope_.reset();
    }

    // The screen, reached from the bank list: it owns its view model and is its owner and screen.
    void show(const std::string& code) {
        const std::string page = pageOf(direct_, code);
        ASSERT_FALSE(page.empty());
        screen_ = ui::create<OBSaltedgeLoginViewController>();
        auto viewModel = std::make_shared<OBSaltedgeLoginViewModel>(bankOf(code), page, manager_,
                                                                    direct_, screen_);
        std::shared_ptr<OBSaltedgeBaseLoginViewModel> base = viewModel;
        base->setOpenProfileSource([this] { return profile_; });
        viewModel->setLoginViewModelUIDelegate(screen_);
        screen_->setViewModel(viewModel);
        auto navigation = ui::create<ui::NavigationController>(screen_);
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
        // Shown (and its start taken) on a clock behind the relay's stamps.
        rewindClock();
        window_->setRootViewController(navigation);
        window_->makeKeyAndVisible();
        ui::testing::runUntilIdle();
    }
    bool pageShows(const std::string& link) {
        return waitFor([&] {
            const auto web = screen_->webView();
            if (!web || web->isLoading())
                return false;
            for (const auto& row : web->linkRows())
                if (row->accessibilityIdentifier() == "web.link." + link)
                    return true;
            return false;
        });
    }

    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OBSaltedgeLoginViewController> screen_;
    std::vector<bool> blockShowAuth_;
    int accountLists_ = 0;
    int closed_ = 0;
    fnd::NotificationObserverToken closes_;
};

TEST_P(ConnectPageScreenTest, TheConsentPageContinuesThroughTheCallbackToTheAccountList) {
    show(kConsentBank);
    EXPECT_EQ(screen_->navigationItem()->title(), kConsentBank);
    EXPECT_TRUE(ui::Application::sharedApplication()->isIdleTimerDisabled());
    ASSERT_TRUE(pageShows("continue"));
    EXPECT_FALSE(screen_->webView()->isHidden());
    // The progress bar went with the first finished load.
    ASSERT_TRUE(waitFor([&] { return screen_->progressView() == nullptr; }));

    ASSERT_TRUE(ui::input::tap("web.link.continue"));
    ASSERT_TRUE(waitFor([&] { return accountLists_ > 0; }));
    EXPECT_TRUE(screen_->viewModel()->isSuccessFinished());
    EXPECT_TRUE(screen_->webView()->isHidden());
    EXPECT_TRUE(direct_->connectionWithBank(bankOf(kConsentBank)));
    EXPECT_FALSE(blockShowAuth_.empty());
    EXPECT_EQ(blockShowAuth_.back(), false);
    EXPECT_EQ(closed_, 0);
    // Leaving the screen after the success cancels nothing.
    screen_->navigationController()->popViewControllerAnimated(false);
    window_->setRootViewController(ui::create<ui::ViewController>());
    ui::testing::runUntilIdle();
    EXPECT_TRUE(direct_->connectionWithBank(bankOf(kConsentBank)));
}

TEST_P(ConnectPageScreenTest, LeavingThePrivacyDocumentGoesBackAndLoadsThePageAgain) {
    show(kConsentBank);
    ASSERT_TRUE(pageShows("privacy"));
    const auto before = server_->requestLogEnd();
    ASSERT_TRUE(ui::input::tap("web.link.privacy"));
    ASSERT_TRUE(pageShows("close"));
    EXPECT_TRUE(screen_->viewModel()->linkWasClicked());
    // Its link is the callback scheme: the page goes back, fetched afresh (the relay's start
    // address is good once, so it answers as spent), and the document counts as left.
    ASSERT_TRUE(ui::input::tap("web.link.close"));
    ASSERT_TRUE(waitFor([&] {
        return server_->requestsTo("/connect/start", before) == 1 &&
               !screen_->webView()->isLoading();
    }));
    EXPECT_FALSE(screen_->viewModel()->linkWasClicked());
    EXPECT_EQ(closed_, 0);
    EXPECT_EQ(accountLists_, 0);
    EXPECT_FALSE(screen_->webView()->isHidden());
    // No progress bar after the first page.
    EXPECT_EQ(screen_->progressView(), nullptr);
}

TEST_P(ConnectPageScreenTest, ClosingThePageCancelsTheConnectAtTheProvider) {
    show(kConsentBank);
    ASSERT_TRUE(pageShows("continue"));
    ASSERT_TRUE(ui::input::tap("oblogin.close"));
    ASSERT_TRUE(waitFor([&] { return closed_ > 0; }));
    EXPECT_FALSE(ui::Application::sharedApplication()->isIdleTimerDisabled());
    EXPECT_FALSE(screen_->viewModel()->isSuccessFinished());
    EXPECT_FALSE(direct_->connectionDelegate());
    EXPECT_FALSE(direct_->connectionWithBank(bankOf(kConsentBank)));
    EXPECT_EQ(accountLists_, 0);
}

TEST_P(ConnectPageScreenTest, LeavingTheDisplayWithoutASuccessCancelsTheConnect) {
    show(kConsentBank);
    ASSERT_TRUE(pageShows("continue"));
    ASSERT_TRUE(direct_->connectionDelegate());
    // Whatever takes the screen away: here its window shows another screen.
    window_->setRootViewController(ui::create<ui::ViewController>());
    ui::testing::runUntilIdle();
    EXPECT_FALSE(direct_->connectionDelegate());
    EXPECT_FALSE(ui::Application::sharedApplication()->isIdleTimerDisabled());
    EXPECT_EQ(blockShowAuth_, std::vector<bool>{false});
    EXPECT_EQ(closed_, 0);
}

INSTANTIATE_TEST_SUITE_P(Stores, ConnectPageScreenTest, ::testing::Values("sqlite", "postgresql"));

}  // namespace
}  // namespace orv
