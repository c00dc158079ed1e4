/*
 * Tests the desktop edition notice from the posted notification to the shared text. Most tests run
 * in a fixture that sets up a fake environment and a window and lets the presenter observe; they
 * post a version notification, take the presented notice from the navigation controller and tap
 * its buttons by accessibility identifier. Stored state is read back from the user defaults, and
 * time moves only through the scope's clock. Two tests compare the rendered window with stored
 * pictures. The last test builds the controller without the presenter and checks its layout
 * constants for several screen sizes.
 */
#include "app/features/more/screens/MacVersionViewController.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/text/OVStoreLinks.h"
#include "app/features/more/support/MacVersionPresenter.h"
#include "app/features/more/support/VersionChecker.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/TimeZone.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// The notice as the application presents it: the presenter observing, a window whose root is a
// navigation controller, the kit's fake shell and test theme, a manual clock.
class MacVersionTest : public fnd::testing::SandboxTest {
protected:
    // The environment is chosen here and everything else happens in start, which also runs the
    // base class's SetUp. A derived fixture should therefore call start with its own environment
    // and not call this method too.
    void SetUp() override { start(ui::Environment::phone()); }
    void start(const ui::Environment& environment) {
        SandboxTest::SetUp();
        OVUserDefaults::resetStandardUserDefaults();
        // The locale is fixed so that the texts do not depend on the machine; one test compares
        // with English wording.
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        scope_ = std::make_unique<ui::testing::EnvironmentScope>(
            environment, ui::testing::EnvironmentScope::Measurer::Drawing);
        shell_ = std::make_shared<testing::FakeShell>();
        theme_ = std::make_shared<testing::TestThemeSource>();
        UIKitEnvironment::setShared(shell_);
        ThemeSource::setShared(theme_);
        const fnd::Size size = environment.screenSize;
        window = ui::create<ui::Window>(fnd::Rect(0, 0, size.width, size.height));
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        shell_->setWindow(window);
        // Observing starts last, when the window and its root are in place to present on.
        MacVersionPresenter::startObserving();
    }
    void TearDown() override {
        // Observing stops first so that no notice can be presented while the window is taken
        // apart. The queue is run before the window is released, to finish pending work, and again
        // afterwards, before the shared theme and shell are cleared.
        MacVersionPresenter::stopObserving();
        ui::testing::runUntilIdle();
        navigation.reset();
        window.reset();
        ui::testing::runUntilIdle();
        ThemeSource::setShared(nullptr);
        UIKitEnvironment::setShared(nullptr);
        scope_.reset();
        fnd::Locale::resetCurrentLocale();
        SandboxTest::TearDown();
    }

    // Sends what the presenter listens for and waits until the queue is idle, so a caller can
    // check shown() on the next line.
    void post(bool sale) {
        fnd::Value::Dictionary info;
        info[VersionChecker::kInfoKey] = fnd::Value(VersionChecker::kDesktopKey);
        info[VersionChecker::kInfoLink] = fnd::Value("https://example.test/desktop");
        // The plain notice is asked for by leaving the sale entry out, not by a false value.
        if (sale) {
            info[VersionChecker::kInfoSale] = fnd::Value(fnd::Date::now());
        }
        fnd::NotificationCenter::defaultCenter().post(VersionChecker::kNotification, nullptr,
                                                      fnd::UserInfo(fnd::Value(info)));
        ui::testing::runUntilIdle();
    }
    // Null when nothing is presented and also when the presented controller is of another type, so
    // it can be used to test for the notice itself.
    std::shared_ptr<MacVersionViewController> shown() const {
        return std::dynamic_pointer_cast<MacVersionViewController>(
            navigation->presentedViewController());
    }
    // The notice stores its state under its entry key, and the first test checks that this is the
    // desktop key. The result is empty until something has been stored.
    static std::optional<std::string> state() {
        return OVUserDefaults::standardUserDefaults().stringForKey(VersionChecker::kDesktopKey);
    }
    ui::testing::EnvironmentScope& scope() { return *scope_; }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::NavigationController> navigation;

private:
    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<testing::FakeShell> shell_;
    std::shared_ptr<testing::TestThemeSource> theme_;
};

TEST_F(MacVersionTest, ASaleNoticeIsPresentedAtMostOnceADayAndSkipEndsThePlainOffer) {
    post(true);
    auto screen = shown();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->showForSale());
    EXPECT_EQ(screen->key(), VersionChecker::kDesktopKey);
    EXPECT_EQ(screen->titleLabel()->text(), localized("SaleTitle"));
    EXPECT_EQ(screen->detailLabel()->text(), localized("MacVersionSaleText"));
    EXPECT_EQ(screen->skipButton()->titleForState(ui::ControlStates::Normal),
              fnd::UnicodeString::uppercase(localized("GetMacVersionSkipButton")));
    EXPECT_EQ(screen->getLinkButton()->titleForState(ui::ControlStates::Normal),
              fnd::UnicodeString::uppercase(localized("GetMacVersionGetLinkButton")));
    // Presenting the sale notice sets this flag; it is checked before any button is tapped.
    EXPECT_TRUE(OVUserDefaults::standardUserDefaults().boolForKey(VersionChecker::kSaleShownKey));

    // The tap goes through the view's identifier, so the button's wiring in viewDidLoad is tested
    // as well as its action.
    ui::testing::tap("macVersion.skip");
    ui::testing::runUntilIdle();
    EXPECT_FALSE(navigation->presentedViewController());
    EXPECT_EQ(state(), "showed");

    // Within a day nothing more is presented; a whole day later the plain notice is.
    scope().clock()->advance(86400 - 60);
    post(false);
    EXPECT_FALSE(navigation->presentedViewController());
    // The clock stood at 86400 - 60 = 86340 seconds after the first notice, one minute short of a
    // day. These 60 seconds bring it to exactly 86400, which shows that a full day is enough and
    // no extra second is needed.
    scope().clock()->advance(60);
    post(false);
    ASSERT_TRUE(shown());
    EXPECT_FALSE(shown()->showForSale());
    EXPECT_EQ(shown()->titleLabel()->text(), localized("GetMacVersionTitle"));
    EXPECT_EQ(shown()->detailLabel()->text(), localized("GetOrvaneForDesktopText"));
}

TEST_F(MacVersionTest, TheLinkIsSharedWithoutClosingAndInItsSaleForm) {
    // The plain form runs first and the sale form second, in the same fixture, so each round has
    // to undo what the one before it stored.
    for (const bool sale : {false, true}) {
        SCOPED_TRACE(sale);
        // The clock does not move between the rounds, so without this removal the second notice
        // would fall within a day of the first and would not be presented.
        OVUserDefaults::standardUserDefaults().removeObjectForKey(
            MacVersionPresenter::kLastShowedDateKey);
        // Clearing the state makes the later check for "showed" depend on this round's tap and not
        // on the previous one.
        OVUserDefaults::standardUserDefaults().removeObjectForKey(VersionChecker::kDesktopKey);
        post(sale);
        auto screen = shown();
        ASSERT_TRUE(screen);
        ui::testing::tap("macVersion.getLink");
        ui::testing::runUntilIdle();
        EXPECT_EQ(state(), "showed");
        // The sheet is presented by the notice itself, so it is looked up there and not on the
        // navigation controller.
        auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(
            screen->presentedViewController());
        ASSERT_TRUE(sheet);
        // The headings are written out in English while the links come from the same helper the
        // notice uses. The test therefore fixes the wording and the order of the parts, not the
        // links themselves.
        const std::string expected =
            "Orvane for Mac:\n\n" + OVStoreLinks::getMacVersionAdString(sale) +
            "\n\nOrvane for Windows:\n\n" + OVStoreLinks::windowsVersionAdLink(sale);
        auto mail = sheet->performActivity(ui::kActivityTypeMail);
        ASSERT_TRUE(mail);
        ASSERT_EQ(mail->items.size(), 1u);
        EXPECT_EQ(mail->items[0].value, expected);
        EXPECT_EQ(mail->subject, "Orvane for Mac");
        // The placeholder is asked for separately and must not already carry the shared text.
        EXPECT_EQ(sheet->placeholderItems()[0].value, "");
        // Another activity gets the text but no subject.
        const std::string other = ui::ActivityViewController::activityTypes().back();
        // The last type in the list serves as the other activity; if that happened to be mail,
        // this part would be skipped.
        if (other != ui::kActivityTypeMail) {
            auto delivered = sheet->performActivity(other);
            ASSERT_TRUE(delivered);
            EXPECT_FALSE(delivered->subject);
        }
        // The sheet has to go before the skip button of the notice beneath it can be tapped.
        sheet->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        // The notice is still up; skip closes it.
        ASSERT_EQ(shown(), screen);
        ui::testing::tap("macVersion.skip");
        ui::testing::runUntilIdle();
        EXPECT_FALSE(navigation->presentedViewController());
    }
}

TEST_F(MacVersionTest, ChangingTheLanguageRetitlesLabelsAndButtons) {
    post(true);
    auto screen = shown();
    ASSERT_TRUE(screen);
    // Wrong texts are planted first, because the language itself stays the same here. Without them
    // the checks would pass even if the notification had no effect.
    screen->titleLabel()->setText("stale");
    screen->skipButton()->setTitle(std::string("stale"), ui::ControlStates::Normal);
    // This notification makes the localize handler installed in viewDidLoad run again.
    fnd::NotificationCenter::defaultCenter().post("changeLanguage");
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->titleLabel()->text(), localized("SaleTitle"));
    EXPECT_EQ(screen->skipButton()->titleForState(ui::ControlStates::Normal),
              fnd::UnicodeString::uppercase(localized("GetMacVersionSkipButton")));
}

TEST_F(MacVersionTest, TheSaleNoticeAsItLooksOnAPhone) {
    // The sale form is used here and the plain form in the tablet test, so the two pictures cover
    // both wordings.
    post(true);
    ASSERT_TRUE(shown());
    // Layout is forced and the queue emptied before drawing, so the picture shows the final
    // frames.
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/more/screens/testing/goldens/MacVersionSale.png")));
}

// Inherits the helpers and the teardown; only the environment differs.
class MacVersionPadTest : public MacVersionTest {
protected:
    void SetUp() override { start(ui::Environment::pad()); }
};

TEST_F(MacVersionPadTest, ThePlainNoticeAsItLooksOnATablet) {
    post(false);
    ASSERT_TRUE(shown());
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/more/screens/testing/goldens/MacVersionPad.png")));
}

// The layout's constants by the longer side of the screen (phones only).
TEST(MacVersionLayout, SmallPhonesTightenTheLayout) {
    // One screen and the constants expected after loading on it. The last field says whether the
    // detail's font should have been reduced to 16 points.
    struct Case {
        ui::Environment environment;
        double titleCenterY, detailsTop, detailsBottom, getLinkHeight;
        bool smallDetailFont;
    };
    // The longer side is 480, below 568, so all four constants and the font change.
    ui::Environment small = ui::Environment::classicPhone();
    small.screenSize = {320, 480};
    // Exactly 568: the title's offset and the font must stay, while the other three constants
    // change.
    ui::Environment five = ui::Environment::classicPhone();
    five.screenSize = {320, 568};
    // The same size as the smallest phone but on a pad, so the case passes only if the device is
    // checked before the size.
    ui::Environment padFive = ui::Environment::pad();
    padFive.screenSize = {320, 480};
    using M = MacVersionViewController;
    const std::vector<Case> cases = {
        {small, 0, 0, 15, 44, true},
        {five, M::kTitleCenterY, 0, 15, 50, false},
        {ui::Environment::classicPhone(), M::kTitleCenterY, M::kDetailsTop, M::kDetailsBottom,
         M::kGetLinkHeight, false},
        {padFive, M::kTitleCenterY, M::kDetailsTop, M::kDetailsBottom, M::kGetLinkHeight, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.screenSize.height);
        // Declared before the screen, so it is destroyed after it and the environment lasts for
        // the screen's whole life.
        ui::testing::EnvironmentScope scope(c.environment);
        auto screen = ui::create<MacVersionViewController>();
        // Loading runs viewDidLoad, where the constants are adapted; no window is needed for that.
        screen->loadViewIfNeeded();
        EXPECT_EQ(screen->titleLabelCenterYConstraint()->constant(), c.titleCenterY);
        EXPECT_EQ(screen->detailsLabelTopConstraint()->constant(), c.detailsTop);
        EXPECT_EQ(screen->detailsLabelBottomConstraint()->constant(), c.detailsBottom);
        EXPECT_EQ(screen->getLinkHeightConstraint()->constant(), c.getLinkHeight);
        // Both sides are truth values, so the cases that expect no reduction also fail if the font
        // comes out at 16 points.
        EXPECT_EQ(screen->detailLabel()->font().pointSize() == 16, c.smallDetailFont);
        // The button's frame follows its constraint.
        screen->view()->setFrame(fnd::Rect(0, 0, c.environment.screenSize.width,
                                           c.environment.screenSize.height));
        // The layout pass copies the constant into the button's frame, for example 44 on the
        // 480-point phone and 56 on the pad.
        screen->view()->layoutIfNeeded();
        EXPECT_EQ(screen->getLinkButton()->frame().size.height, c.getLinkHeight);
    }
}

}  // namespace
}  // namespace orv
