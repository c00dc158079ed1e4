#include "app/features/more/screens/HelpGuideCoordinator.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/features/more/screens/HelpPageView.h"
#include "app/features/more/screens/HelpViewController.h"
#include "app/features/more/screens/testing/MoreScreensTestFixture.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace help_guide_test {

std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// The owner of the guide (the start-up prompts or the More tab).
class RecordingOwner : public HelpGuideCoordinatorDelegate {
public:
    void helpGuideCoordinatorDidFinish() override { ++finished; }
    int finished = 0;
};

// The consents page of the guide: a plain view with two purposes switched on.
class FakeConsents : public ConsentsListPage {
public:
    FakeConsents() : view_(ui::create<ui::View>()) {}
    std::shared_ptr<ui::View> view() override { return view_; }
    std::vector<int64_t> activePurposeTypes() const override { return {1, 3}; }
    void updateActivePurposes() override { ++updates; }
    int updates = 0;

private:
    std::shared_ptr<ui::View> view_;
};

class HelpGuideTest : public testing::MoreScreensTest {
protected:
    explicit HelpGuideTest(const ui::Environment& environment = ui::Environment::phone())
        : MoreScreensTest(environment) {
        owner = std::make_shared<RecordingOwner>();
        auto& hooks = MoreHooks::shared();
        hooks.hasNotAcceptedAgreement = [this] { return agreementMissing; };
        hooks.acceptConsentWithTypes = [this](const std::vector<int64_t>& types) {
            accepted.push_back(types);
        };
        hooks.makeConsentsListPage = [this](const std::shared_ptr<ui::NavigationController>&) {
            consents = std::make_shared<FakeConsents>();
            return consents;
        };
        hooks.accountSession = session;
        hooks.makeSignInCoordinator = [this](const std::shared_ptr<ui::NavigationController>&,
                                             std::function<void()> authorized) {
            signInSucceeded = std::move(authorized);
            return std::make_shared<testing::RecordingSignIn>(signInLog);
        };
    }
    ~HelpGuideTest() override {
        coordinator.reset();
        ui::testing::runUntilIdle();
    }

    std::shared_ptr<HelpViewController> present() {
        coordinator = std::make_shared<HelpGuideCoordinator>(owner);
        coordinator->presentStartGuidline();
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        return guide();
    }
    std::shared_ptr<HelpViewController> guide() const {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<HelpViewController>(navigation->topViewController())
                          : nullptr;
    }
    std::string buttonTitle() const {
        return guide()->startButton()->titleForState(ui::ControlStates::Normal).value_or("");
    }
    // A guide shown while notifications are still to be asked, moved on to its permission page.
    std::shared_ptr<HelpViewController> presentOnThePermissionPage() {
        ui::NotificationSettings undetermined;
        ui::PermissionScript::setNotificationSettings(undetermined);
        auto screen = present();
        if (!screen) {
            return nullptr;
        }
        ui::testing::tap("guide.start");
        ui::testing::tap("guide.start");
        return screen;
    }
    // Taps the start button until the last page; the titles seen on the way.
    std::vector<std::string> pageThrough() {
        std::vector<std::string> titles;
        auto screen = guide();
        while (screen && screen->currentPage() < static_cast<int64_t>(screen->pages().size()) - 1) {
            titles.push_back(buttonTitle());
            ui::testing::tap("guide.start");
            if (titles.size() > 20) {
                break;
            }
        }
        return titles;
    }

    std::shared_ptr<RecordingOwner> owner;
    std::shared_ptr<HelpGuideCoordinator> coordinator;
    std::shared_ptr<FakeConsents> consents;
    std::shared_ptr<testing::FakeAccountSession> session = std::make_shared<testing::FakeAccountSession>();
    std::shared_ptr<std::vector<std::string>> signInLog = std::make_shared<std::vector<std::string>>();
    std::function<void()> signInSucceeded;
    std::vector<std::vector<int64_t>> accepted;
    bool agreementMissing = false;
};

// Which pages the guide shows: the permission page only while notifications are still to be
// asked, the sync page fifth or sixth accordingly, and the consents page last while the
// agreement is missing; the last page's button agrees or closes.
TEST_F(HelpGuideTest, PagesFollowThePermissionAndTheAgreement) {
    struct Case {
        bool permissionPending;
        bool agreementMissing;
        size_t pages;
        int64_t syncPage;
        const char* lastTitle;
    };
    const std::vector<Case> cases = {
        {true, false, 6, 5, "CloseHelpButtonTitle"},
        {false, false, 5, 4, "CloseHelpButtonTitle"},
        {true, true, 7, 5, "AgreeButtonTitle"},
        {false, true, 6, 4, "AgreeButtonTitle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.permissionPending) + " " + std::to_string(c.agreementMissing));
        HelpViewController::resetProcessState();
        NotificationPermissionHandler::reset();
        ui::PermissionScript::reset();
        if (!c.permissionPending) {
            settlePermission();
        }
        agreementMissing = c.agreementMissing;
        auto screen = present();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->pages().size(), c.pages);
        EXPECT_EQ(screen->iCloudPageNumber(), c.syncPage);
        auto sync = screen->helpPageAt(c.syncPage);
        ASSERT_TRUE(sync);
        EXPECT_EQ(sync->titleLabel()->text(), localized("HelpPageTitleSync"));
        ASSERT_TRUE(sync->textLabel()->attributedText());
        EXPECT_NE(sync->textLabel()->attributedText()->string().find(
                      localized("AWSAuthorizationRegButtonTitle2")),
                  std::string::npos);
        // No page shows the permission arrow unless the permission is pending.
        bool permissionPage = false;
        for (int64_t page = 0; page < static_cast<int64_t>(screen->pages().size()); ++page) {
            if (auto help = screen->helpPageAt(page); help && help->showPermissionContent()) {
                permissionPage = true;
                EXPECT_EQ(page, 2);
            }
        }
        EXPECT_EQ(permissionPage, c.permissionPending);
        const auto titles = pageThrough();
        ASSERT_EQ(titles.size(), c.pages - 1);
        for (const auto& title : titles) {
            EXPECT_EQ(title, localized("NextButtonTitle"));
        }
        EXPECT_EQ(buttonTitle(), localized(c.lastTitle));
        EXPECT_FALSE(screen->pageControl()->isHidden());
        coordinator->finishWithCompletion(nullptr);
        ui::testing::runUntilIdle();
        EXPECT_EQ(guide(), nullptr);
        // The closed guide lets go of its screen, so its delayed permission move cannot act
        // during the next case.
        coordinator.reset();
        ui::testing::runUntilIdle();
    }
}

// Finishing the last page stores the guide as seen at once, dismisses it and only then tells
// the owner; the application delegate's flag is up exactly while the guide is shown.
TEST_F(HelpGuideTest, TheLastPageEndsTheGuideAndStoresItAsSeen) {
    settlePermission();
    ASSERT_TRUE(AppWideSettings::firstRunGuideNeedShow());
    auto screen = present();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(delegate->showFirstRunGuide());
    pageThrough();
    EXPECT_EQ(buttonTitle(), localized("CloseHelpButtonTitle"));
    EXPECT_EQ(owner->finished, 0);
    ui::testing::tap("guide.start");
    ui::testing::runUntilIdle();
    EXPECT_FALSE(AppWideSettings::firstRunGuideNeedShow());
    EXPECT_EQ(owner->finished, 1);
    EXPECT_FALSE(delegate->showFirstRunGuide());
    EXPECT_EQ(guide(), nullptr);
    // Nothing was accepted: the agreement was not asked.
    EXPECT_TRUE(accepted.empty());
}

// Agreeing on the consents page records the page's purposes and ends the guide at once,
// without waiting for the consent log.
TEST_F(HelpGuideTest, AgreeingRecordsThePurposesAndEnds) {
    settlePermission();
    agreementMissing = true;
    auto screen = present();
    ASSERT_TRUE(screen);
    pageThrough();
    ASSERT_TRUE(consents);
    EXPECT_GE(consents->updates, 1);
    EXPECT_EQ(buttonTitle(), localized("AgreeButtonTitle"));
    ui::testing::tap("guide.start");
    ui::testing::runUntilIdle();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0], (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(owner->finished, 1);
    EXPECT_FALSE(AppWideSettings::firstRunGuideNeedShow());
}

// An agreement accepted elsewhere while the guide is up removes the consents page; one that
// becomes missing adds it again, once.
TEST_F(HelpGuideTest, TheAgreementPageFollowsChangesWhileShown) {
    settlePermission();
    agreementMissing = true;
    auto screen = present();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->pages().size(), 6u);
    agreementMissing = false;
    fnd::NotificationCenter::defaultCenter().post(HelpViewModel::kChangeUseriCloudNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->pages().size(), 5u);
    EXPECT_EQ(screen->viewModel()->activePageTypes(), HelpPageTypeGuide);
    pageThrough();
    EXPECT_EQ(buttonTitle(), localized("CloseHelpButtonTitle"));
    agreementMissing = true;
    for (int times = 0; times < 2; ++times) {
        fnd::NotificationCenter::defaultCenter().post(HelpViewModel::kChangeUseriCloudNotification);
        ui::testing::runUntilIdle();
    }
    EXPECT_EQ(screen->pages().size(), 6u);
}

// The account line shows on the first page only, and only for a signed-out user.
TEST_F(HelpGuideTest, TheAccountLineIsForSignedOutUsersOnTheFirstPage) {
    settlePermission();
    for (bool signedIn : {false, true}) {
        SCOPED_TRACE(signedIn);
        session->loggedIn = signedIn;
        auto screen = present();
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->accountTextView()->isHidden(), signedIn);
        ui::testing::tap("guide.start");
        EXPECT_TRUE(screen->accountTextView()->isHidden());
        coordinator->finishWithCompletion(nullptr);
        ui::testing::runUntilIdle();
    }
}

// Only the exact markers act, and none is opened as a web address; a sign-in from the guide
// ends it and then asks for notifications.
TEST_F(HelpGuideTest, LinkMarkersStartSignInOrRegistrationAndAreNeverOpened) {
    auto screen = present();
    ASSERT_TRUE(screen);
    auto& text = *screen->accountTextView();
    struct Case {
        const char* url;
        const char* logged;
    };
    for (const Case& c : std::vector<Case>{{"http://sign_in/", "signIn"},
                                           {"http://sign_up/", "start"},
                                           {"http://sign_in/x", nullptr},
                                           {"https://sign_up/", nullptr},
                                           {"http://mfaSettings/", nullptr}}) {
        SCOPED_TRACE(c.url);
        signInLog->clear();
        EXPECT_FALSE(screen->textViewShouldInteractWithURL(text, c.url, {0, 1},
                                                           ui::TextItemInteraction::InvokeDefaultAction));
        if (c.logged) {
            EXPECT_EQ(*signInLog, std::vector<std::string>{c.logged});
        } else {
            EXPECT_TRUE(signInLog->empty());
        }
    }
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());
    ASSERT_TRUE(signInSucceeded);
    signInSucceeded();
    ui::testing::runUntilIdle();
    ui::PermissionScript::waitForAnswers();
    EXPECT_EQ(owner->finished, 1);
    EXPECT_FALSE(AppWideSettings::firstRunGuideNeedShow());
    EXPECT_EQ(ui::PermissionScript::prompts(), std::vector<std::string>{"notifications"});
}

// On the permission page the arrow bounces and, five seconds later, the guide moves on and asks
// for the permission; a second guide in the same process neither moves by itself nor asks again.
TEST_F(HelpGuideTest, ThePermissionPageMovesOnAndAsksOncePerProcess) {
    auto screen = presentOnThePermissionPage();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->currentPage(), 2);
    auto permission = screen->helpPageAt(2);
    ASSERT_TRUE(permission);
    ASSERT_TRUE(permission->animation());
    EXPECT_EQ(permission->animation()->repeatCount, 100);
    EXPECT_TRUE(ui::PermissionScript::prompts().empty());
    ui::testing::advance(4.9);
    EXPECT_EQ(screen->currentPage(), 2);
    ui::testing::advance(0.2);
    EXPECT_EQ(screen->currentPage(), 3);
    EXPECT_FALSE(permission->animation());
    ui::PermissionScript::waitForAnswers();
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::PermissionScript::prompts(), std::vector<std::string>{"notifications"});

    // The answer is still pending in the cache for the second guide of the process.
    NotificationPermissionHandler::reset();
    coordinator->finishWithCompletion(nullptr);
    ui::testing::runUntilIdle();
    auto second = presentOnThePermissionPage();
    ASSERT_TRUE(second);
    ASSERT_EQ(second->currentPage(), 2);
    ui::testing::advance(6);
    EXPECT_EQ(second->currentPage(), 2);
    ui::testing::tap("guide.start");
    ui::PermissionScript::waitForAnswers();
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::PermissionScript::prompts(), std::vector<std::string>{"notifications"});
}

// On the tablet the sign-in line is drawn larger: its view is as tall as the text needs, so
// nothing of the line is cut off, and it stays above the page dots.
class PadHelpGuideTest : public HelpGuideTest {
protected:
    PadHelpGuideTest() : HelpGuideTest(ui::Environment::pad()) {}
};

TEST_F(PadHelpGuideTest, TheSignInLineIsWholeAboveThePageDots) {
    settlePermission();
    auto screen = present();
    ASSERT_TRUE(screen);
    auto line = screen->accountTextView();
    ASSERT_FALSE(line->isHidden());
    const fnd::Rect frame = line->frame();
    EXPECT_GE(frame.height() + 0.5, line->sizeThatFits({frame.width(), 1000}).height);
    EXPECT_LE(frame.origin.y + frame.height(), screen->pageControl()->frame().origin.y + 0.5);
}

TEST(HelpGuideSizesTest, PhoneSizesFollowTheLongerSide) {
    using Sizes = HelpViewController::Sizes;
    struct Case {
        fnd::Size screen;
        Sizes sizes;
    };
    for (const Case& c : std::vector<Case>{
             {{320, 480}, {27, 18, 16, 12, 264, 40}},
             {{320, 568}, {27, 18, 19, 12, 265, 44}},
             {{375, 667}, {31, 20, 19, 22, 342, 44}},
             {{414, 736}, {34, 22, 19, 23, 342, 60}},
             {{375, 812}, {34, 22, 24, 30, 342, 60}},
             {{896, 414}, {34, 22, 24, 30, 342, 60}},
             {{360, 640}, {34, 22, 22, std::nullopt, std::nullopt, std::nullopt}},
         }) {
        SCOPED_TRACE(c.screen.height);
        EXPECT_EQ(HelpViewController::sizesFor(false, c.screen, c.screen.width), c.sizes);
    }
    EXPECT_EQ(HelpViewController::bottomSpacingFor(false, false, {375, 667}),
              (HelpViewController::BottomSpacing{72, 22}));
    EXPECT_EQ(HelpViewController::bottomSpacingFor(true, true, {1024, 1366}),
              (HelpViewController::BottomSpacing{95, 45}));
    EXPECT_EQ(HelpViewController::bottomSpacingFor(true, false, {768, 1024}),
              (HelpViewController::BottomSpacing{95, 32}));
}

// The first page as a person sees it at first launch (phone, signed out, light theme).
TEST_F(HelpGuideTest, TheFirstPageAsItLooks) {
    settlePermission();
    auto screen = present();
    ASSERT_TRUE(screen);
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/more/screens/testing/goldens/HelpGuidePage0.png")));
}

// The notification page as a person sees it on a phone: the title clear of the picture's arrow,
// bouncing or at rest (it overlapped the title's first line), and of the detail line below it.
TEST_F(HelpGuideTest, TheNotificationPageKeepsItsTitleClear) {
    auto screen = presentOnThePermissionPage();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->currentPage(), 2);
    auto page = screen->helpPageAt(2);
    ASSERT_TRUE(page && page->showPermissionContent());
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / "HelpGuidePage2.png";
    std::filesystem::create_directories(out.parent_path());
    (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    const auto expectClear = [&] {
        const fnd::Rect title = page->titleLabel()->frame();
        const fnd::Rect arrow = page->arrowView()->frame();
        EXPECT_LE(arrow.origin.y + arrow.height(), title.origin.y);
        EXPECT_GE(page->detailTextLabel()->frame().origin.y, title.origin.y + title.height());
    };
    ASSERT_TRUE(page->animation());
    expectClear();
    page->stopArrowAnimation();
    page->setNeedsLayout();
    page->layoutIfNeeded();
    expectClear();
}

}  // namespace help_guide_test
}  // namespace orv
