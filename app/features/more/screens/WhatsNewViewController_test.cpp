/*
 * Tests the what's-new screen and its view model in a sandbox, with a fake shell, a test theme and
 * a delegate that counts calls. The fixture installs these process-wide objects before each test
 * and takes them out again afterwards. The table test drives the view model alone through a fixed
 * text; the others show the screen, run the main loop until it is idle and then look at the stored
 * digest, the opened addresses and the two counters.
 */
#include "app/features/more/screens/WhatsNewViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

std::string whatsNewLocalized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// A screen that hands the view model a fixed text.
class FixedText : public WhatsNewViewModelViewDelegate {
public:
    explicit FixedText(std::string text) : text_(std::move(text)) {}
    std::string whatsNewViewModelGetCurrentWhatsNewText(WhatsNewViewModel&) override {
        return text_;
    }

private:
    std::string text_;
};

// The application delegate as the screen sees it: the two-factor settings are recorded.
class RecordingDelegate : public CommonAppDelegate {
public:
    // A count, not a flag, lets the link test tell no call from exactly one.
    void openMFASettings() override { ++mfaOpened; }
    int mfaOpened = 0;
};

class WhatsNewTest : public fnd::testing::SandboxTest {
protected:
    // The environment, the shell and the theme are in place before the first window is created, so
    // views built here or in a test find them.
    void SetUp() override {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        scope_ = std::make_unique<ui::testing::EnvironmentScope>(ui::Environment::phone());
        shell_ = std::make_shared<testing::FakeShell>();
        theme_ = std::make_shared<testing::TestThemeSource>();
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        shell_->setWindow(window);
        application_ = ui::Application::sharedApplication();
        // The application object is shared beyond this test, so its delegate is kept here and put
        // back in TearDown.
        previousDelegate_ = application_->delegate();
        delegate_ = std::make_shared<RecordingDelegate>();
        application_->setDelegate(delegate_);
    }
    // The first drain runs while the recording delegate is still installed, so late callbacks
    // reach it. The window is then let go and the loop drained again before the theme and the
    // shell are cleared, because views on their way out may still use them.
    void TearDown() override {
        ui::testing::runUntilIdle();
        application_->setDelegate(previousDelegate_);
        root.reset();
        window.reset();
        ui::testing::runUntilIdle();
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
        scope_.reset();
        SandboxTest::TearDown();
    }
    static std::optional<std::string> storedHash() {
        return OVUserDefaults::standardUserDefaults().stringForKey(WhatsNewViewModel::kTextHashKey);
    }
    // The screen as the application delegate shows it: from the registry, with a new view
    // model, in a navigation controller presented over the root, closed by its handler.
    std::shared_ptr<WhatsNewViewController> present() {
        auto controller = ControllerRegistry::instantiate(WhatsNewScreen::kControllerID);
        auto screen = std::dynamic_pointer_cast<WhatsNewViewController>(controller);
        // GoogleTest's fatal assertions need a function that returns void, so this one records the
        // failure and returns null; callers stop with ASSERT_TRUE.
        EXPECT_TRUE(screen);
        if (!screen) {
            return nullptr;
        }
        screen->bindNewViewModel();
        auto navigation = ui::create<ui::NavigationController>(controller);
        // The screen keeps the handler and the navigation controller keeps the screen, so a strong
        // capture would close an ownership cycle. `this` is captured raw: the handler must not run
        // once the fixture is gone.
        std::weak_ptr<ui::NavigationController> weak = navigation;
        screen->setCloseHandler([weak, this] {
            ++closed;
            if (auto shown = weak.lock()) {
                shown->dismissViewControllerAnimated(true, nullptr);
            }
        });
        root->presentViewController(navigation, true, nullptr);
        // Lets the animated presentation finish, so callers get a screen that has already appeared
        // and stored its digest.
        ui::testing::runUntilIdle();
        return screen;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<RecordingDelegate> delegate_;
    // Counts runs of the close handler, which raises it before the dismissal begins.
    int closed = 0;

private:
    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<testing::FakeShell> shell_;
    std::shared_ptr<testing::TestThemeSource> theme_;
    std::shared_ptr<ui::Application> application_;
    std::shared_ptr<ui::ApplicationDelegate> previousDelegate_;
};

TEST_F(WhatsNewTest, TheDigestDecidesWhetherTheTextChanged) {
    // MD5 of "abc", computed elsewhere.
    const std::string abc = "900150983cd24fb0d6963f7d28e17f72";
    struct Case {
        // No value means that the key is absent, which differs from a stored empty string; both
        // have a row.
        std::optional<std::string> stored;
        std::string text;
        // The answer expected before updateWhatsNewHash runs; the answer after it depends on the
        // text alone.
        bool changed;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "abc", true},
        {abc, "abc", false},
        {std::string("0123"), "abc", true},
        {abc, "abd", true},
        // An empty text has no digest: it counts as changed every time.
        {abc, "", true},
        {std::string(""), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.stored.value_or("<none>"));
        auto& defaults = OVUserDefaults::standardUserDefaults();
        if (c.stored) {
            defaults.setObject(fnd::Value(*c.stored), WhatsNewViewModel::kTextHashKey);
        } else {
            // The rows share one settings store, so a row without a digest has to clear what an
            // earlier row may have left.
            defaults.removeObjectForKey(WhatsNewViewModel::kTextHashKey);
        }
        // The model holds its delegate weakly. Without this local owner the text source would be
        // gone at once and no row would have a digest.
        auto source = std::make_shared<FixedText>(c.text);
        WhatsNewViewModel model;
        model.setViewDelegate(source);
        EXPECT_EQ(model.isWhatsNewChanged(), c.changed);
        if (c.text == "abc") {
            EXPECT_EQ(model.currentWhatsNewHash(), abc);
        }
        if (c.text.empty()) {
            EXPECT_FALSE(model.currentWhatsNewHash());
        }
        // Storing makes a text with a digest count as unchanged: the row "0123" with "abc" goes
        // from true to false. For an empty text the update removes the key, so the answer stays
        // true.
        model.updateWhatsNewHash();
        EXPECT_EQ(model.isWhatsNewChanged(), c.text.empty());
    }
}

TEST_F(WhatsNewTest, AnAppearanceStoresTheDigestOfThePrivacySummary) {
    auto screen = present();
    ASSERT_TRUE(screen);
    // Only fills the reference parameter; it has no delegate and computes nothing.
    WhatsNewViewModel dummy;
    const std::string summary = screen->whatsNewViewModelGetCurrentWhatsNewText(dummy);
    EXPECT_EQ(summary, whatsNewLocalized("WhatsNewPrivacyPolicy") + "\n\n" + whatsNewLocalized("WhatsNewSummary") +
                           "\n• " + whatsNewLocalized("WhatsNewPersonalData") + "\n• " +
                           whatsNewLocalized("WhatsNewServiceProviders"));
    auto source = std::make_shared<FixedText>(summary);
    WhatsNewViewModel model;
    model.setViewDelegate(source);
    // Two empty optionals would also compare equal, but the expected summary contains line breaks
    // and so has a digest. The check therefore demands a stored one.
    EXPECT_EQ(storedHash(), model.currentWhatsNewHash());

    // A new showing of the same text is not due.
    auto again = ControllerRegistry::instantiate(WhatsNewScreen::kControllerID);
    // A plain pointer into `again`, which has to stay alive while `next` is used.
    auto* next = dynamic_cast<WhatsNewScreen*>(again.get());
    ASSERT_TRUE(next);
    next->bindNewViewModel();
    EXPECT_FALSE(next->isWhatsNewChanged());

    // The shown text and the close button.
    EXPECT_EQ(screen->textView()->text(),
              whatsNewLocalized("WhatsNewHaptic") + "\n\n" + whatsNewLocalized("WhatsNewRateText") + "\n");
    EXPECT_EQ(screen->navigationItem()->title(), whatsNewLocalized("WhatsNewTitle"));
    ui::testing::tap("whatsNew.close");
    ui::testing::runUntilIdle();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(WhatsNewTest, LinksAreHandledByTheScreenNeverOpenedByTheTextView) {
    auto screen = present();
    ASSERT_TRUE(screen);
    auto text = screen->textView();
    // The application is shared and may already list opened addresses, so the test counts from
    // this baseline.
    const size_t opened = ui::Application::sharedApplication()->openedURLs().size();
    struct Case {
        std::string url;
        bool opens;
    };
    // The last row begins like the settings marker but goes on after it, which shows that the
    // marker has to match as a whole.
    const std::vector<Case> cases = {
        {whatsNewLocalized("MFAHelpLink"), true},
        {whatsNewLocalized("HelpMacLink"), true},
        {"https://elsewhere.example/page", false},
        {"https://mfaSettings/more", false},
    };
    size_t expectedOpened = opened;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // False tells the text view not to follow the link itself, so a growing list of opened
        // addresses is the screen's own doing.
        EXPECT_FALSE(screen->textViewShouldInteractWithURL(*text, c.url, {0, 1},
                                                           ui::TextItemInteraction::InvokeDefaultAction));
        // Over the four rows the expected count is the baseline plus 1, 2, 2 and 2.
        expectedOpened += c.opens ? 1 : 0;
        EXPECT_EQ(ui::Application::sharedApplication()->openedURLs().size(), expectedOpened);
    }
    // Checked before the marker is used, so the single close and the single settings call below
    // can come only from it.
    EXPECT_EQ(delegate_->mfaOpened, 0);
    EXPECT_EQ(closed, 0);
    // The marker closes the screen and opens the two-factor settings.
    EXPECT_FALSE(screen->textViewShouldInteractWithURL(*text, "https://mfaSettings", {0, 1},
                                                       ui::TextItemInteraction::InvokeDefaultAction));
    ui::testing::runUntilIdle();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(delegate_->mfaOpened, 1);
}

// A plain controller lies beneath the screen, so there is something to go back to. No close
// handler is set, and the close button must be absent.
TEST_F(WhatsNewTest, PushedOnAStackItHasAFixedSizeAndABackButton) {
    auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
    window->setRootViewController(navigation);
    auto screen = ui::create<WhatsNewViewController>();
    screen->bindNewViewModel();
    navigation->pushViewController(screen, false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->preferredContentSize(), fnd::Size(375, 562));
    EXPECT_TRUE(screen->backButton());
    EXPECT_FALSE(ui::testing::findView("whatsNew.close"));
    // Shown from another screen the digest is stored too.
    EXPECT_TRUE(storedHash());
}

}  // namespace
}  // namespace orv
