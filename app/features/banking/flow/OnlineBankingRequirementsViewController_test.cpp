// The requirements screen and its two views: what each step lights and explains, values set
// before the view loads, the compact form and back, the data provider's text with and without
// a site, and the screens drawn at phone 3x and pad 2x, light and dark.

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/features/banking/flow/OnlineBankingFlowScreens.h"
#include "app/features/banking/flow/OnlineBankingRequirementsIndicatorView.h"
#include "app/features/banking/flow/OnlineBankingRequirementsInfoView.h"
#include "app/features/banking/flow/OnlineBankingRequirementsViewController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/testing/SandboxFolder.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Indicator = OnlineBankingRequirementsIndicatorView;

// Fixture for the tests of the screen and its two views. Text is measured by the Drawing measurer,
// so heights and frames come from laid-out text. Only show() creates the window, so tests that
// build a view on their own leave window_ null, and the destructor has to allow for that.
class OnlineBankingRequirementsScreenTest : public testing::UIKitTest {
protected:
    OnlineBankingRequirementsScreenTest() : UIKitTest(Measurer::Drawing) {
        sandbox_.setUpFolder();
        OVUserDefaults::resetStandardUserDefaults();
        OnlineBankingFlowScreens::registerServices();
    }
    // The order matters: the root is detached and the window released first, then queued work runs
    // while the sandbox folder still exists, and the folder goes last. The settings lookup and the
    // standard defaults are process-wide, so what one test leaves in them would otherwise reach
    // the next.
    ~OnlineBankingRequirementsScreenTest() override {
        if (window_)
            window_->setRootViewController(nullptr);
        window_.reset();
        ui::testing::runUntilIdle();
        aws::CloudServices::setSettingsLookup(nullptr);
        OVUserDefaults::resetStandardUserDefaults();
        sandbox_.tearDownFolder();
    }

    // The screen as the connect flow shows it: in its own white, black-tinted navigation
    // controller over the window's root, with the close cross on the left.
    std::shared_ptr<OnlineBankingRequirementsViewController> show(
        const std::function<void(OnlineBankingRequirementsViewController&)>& configure,
        std::optional<ui::Environment> given = std::nullopt) {
        // Without an environment of its own a call keeps the current one. render() depends on
        // this: it sets phone or pad first and then calls show() through a callback that passes no
        // environment.
        const ui::Environment environment = given.value_or(ui::Environment::current());
        setEnvironment(environment);
        window_ = ui::create<ui::Window>(
            fnd::Rect(0, 0, environment.screenSize.width, environment.screenSize.height));
        // The root is an empty controller that serves only to present the navigation controller
        // below.
        window_->setRootViewController(ui::create<ui::ViewController>());
        window_->makeKeyAndVisible();
        auto screen = ui::create<OnlineBankingRequirementsViewController>();
        // The values are set before the screen joins a navigation controller or a window, so they
        // go through the path where they are stored first and shown when the view loads.
        configure(*screen);
        auto close = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Stop);
        close->setImage(cg::Image::imageNamed("CloseIcon"));
        close->setTintColor(cg::Color::black());
        screen->navigationItem()->setLeftBarButtonItem(close);
        screen->navigationItem()->setHidesBackButton(true);
        auto navigation = ui::create<ui::NavigationController>(screen);
        navigation->view()->setBackgroundColor(cg::Color::white());
        navigation->view()->setTintColor(cg::Color::black());
        navigation->navigationBar()->setTranslucent(false);
        navigation->navigationBar()->setBarTintColor(cg::Color::white());
        navigation->navigationBar()->setTintColor(cg::Color::black());
        // A pad shows the flow as a form sheet of 375 by 568 points, so the layout is tested at
        // about phone width there too; a phone gives it the full screen.
        if (environment.isPad()) {
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
            navigation->setPreferredContentSize({375, 568});
        } else {
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
        }
        // Presenting without animation, then running queued work and laying out the window, means
        // a caller can read frames or tap as soon as show() returns.
        window_->rootViewController()->presentViewController(navigation, false, {});
        ui::testing::runUntilIdle();
        window_->layoutIfNeeded();
        return screen;
    }

    // The lit requirements and the explained ones are separate sets. In this step they are equal;
    // in providerStep they differ.
    static void accountStep(OnlineBankingRequirementsViewController& screen) {
        screen.setActiveRequirements(OnlineBankingRequirementAccount);
        screen.setInfoRequirements(OnlineBankingRequirementAccount);
        screen.setBankName("Harbor Federal Bank");
    }
    static void providerStep(OnlineBankingRequirementsViewController& screen) {
        // The requirements are bit flags joined with |. This step lights two pictures but explains
        // just the service provider, so a screen that used one set for both would fail the checks.
        screen.setActiveRequirements(OnlineBankingRequirementAccount |
                                     OnlineBankingRequirementServiceProvider);
        screen.setInfoRequirements(OnlineBankingRequirementServiceProvider);
        screen.setBankName("Fake Partners Bank");
        screen.setAccountName("ada@example.org");
    }

    // Draws a screen four times, phone at 3x and pad at 2x, each in light and dark, and compares
    // each image with its golden file. For "AccountStep" the first pass reads
    // AccountStep-phone-light.png. The callback must build the screen anew on each call, because
    // the window is dropped after every pass.
    void render(const std::string& golden,
                const std::function<std::shared_ptr<ui::View>()>& showScreen) {
        for (const auto& [environment, scale, device] :
             {std::tuple{ui::Environment::phone(), 3.0, "phone"},
              std::tuple{ui::Environment::pad(), 2.0, "pad"}}) {
            for (const auto look : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
                const std::string dark = look == testing::LookTheme::Dark ? "dark" : "light";
                SCOPED_TRACE(std::string(device) + " " + dark);
                // The same theme name is given new contents on each pass and switched to again.
                // This and the environment come before showScreen(), so the views are created
                // under the look they are drawn in.
                theme().setTheme("look", testing::lookTheme(look));
                theme().switchToTheme("look");
                setEnvironment(environment);
                const auto view = showScreen();
                ASSERT_TRUE(view);
                // Layout comes first and queued work second, so that anything the layout puts off
                // is done before the image is taken.
                view->layoutIfNeeded();
                ui::testing::runUntilIdle();
                auto image = ui::Renderer::imageOfView(*view, scale);
                ASSERT_NE(image, nullptr);
                EXPECT_TRUE(cg::testing::matchesGolden(
                    *image, cg::testing::sourcePath("app/features/banking/flow/testing/goldens/" +
                                                    golden + "-" + device + "-" + dark + ".png")));
                // The window goes before the next pass changes theme and environment, so no screen
                // from the previous look lives on into it. A failed ASSERT above returns early and
                // skips this; the destructor then releases the window.
                if (window_)
                    window_->setRootViewController(nullptr);
                window_.reset();
            }
        }
    }

    fnd::testing::SandboxFolder sandbox_;
    std::shared_ptr<ui::Window> window_;
};

// Whether a requirement is lit is read from the alpha of its picture, not of the whole item: 1
// when lit and 0.5 when not.
double imageAlpha(Indicator& indicator, const std::shared_ptr<Indicator::ItemView>& item) {
    (void)indicator;
    return item->imageView()->alpha();
}

TEST_F(OnlineBankingRequirementsScreenTest, EachStepLightsAndExplainsItsRequirements) {
    struct Case {
        const char* name;
        void (*configure)(OnlineBankingRequirementsViewController&);
        double accountAlpha, providerAlpha;
        bool accountShown, providerShown;
    };
    // Each row gives the expected alpha of the account and provider pictures, then which of the
    // two explanations is visible. The provider row expects 1 and 1 for the pictures but only the
    // second explanation.
    for (const Case& c : {Case{"account", &accountStep, 1, 0.5, true, false},
                          Case{"service provider", &providerStep, 1, 1, false, true}}) {
        SCOPED_TRACE(c.name);
        const auto screen = show(c.configure);
        const auto indicator = screen->indicatorView.lock();
        const auto info = screen->infoView.lock();
        ASSERT_TRUE(indicator && info && screen->continueButton.lock());
        EXPECT_EQ(imageAlpha(*indicator, indicator->orvaneAccountItemView()), c.accountAlpha);
        EXPECT_EQ(imageAlpha(*indicator, indicator->serviceProviderItemView()), c.providerAlpha);
        // Neither step includes the bank connection among its active requirements, so its picture
        // stays dimmed in both rows.
        EXPECT_EQ(imageAlpha(*indicator, indicator->bankConnectionItemView()), 0.5);
        EXPECT_EQ(indicator->bankName(), screen->bankName());
        EXPECT_EQ(!info->orvaneAccountItemView()->isHidden(), c.accountShown);
        EXPECT_EQ(!info->serviceProviderItemView()->isHidden(), c.providerShown);
        EXPECT_EQ(screen->title(), "ONLINE BANKING");
        EXPECT_EQ(screen->continueButton.lock()->titleForState(ui::ControlStates::Normal),
                  "Continue");
        // The explanation shown lies inside the screen, above the button.
        const auto shown =
            c.accountShown ? info->orvaneAccountItemView() : info->serviceProviderItemView();
        // This rect and the button's are both converted with the same null target, which puts them
        // in one coordinate space; their own bounds could not be compared.
        const fnd::Rect text = shown->convertRectToView(shown->bounds(), nullptr);
        const auto button = screen->continueButton.lock();
        const fnd::Rect buttonFrame = button->convertRectToView(button->bounds(), nullptr);
        // More than 20 points of height shows that the explanation was really laid out and did not
        // collapse. Its bottom edge may touch the top of the button but not pass it.
        EXPECT_GT(text.height(), 20);
        EXPECT_LE((text.origin.y + text.size.height), buttonFrame.origin.y);
    }
}

TEST_F(OnlineBankingRequirementsScreenTest, ValuesSetBeforeTheViewLoadsShowWhenItLoads) {
    auto screen = ui::create<OnlineBankingRequirementsViewController>();
    providerStep(*screen);
    // The bank name is set a second time before loading; the last value must be the one shown.
    screen->setBankName("Lakeside Bank");
    // The setters must not load the view themselves. The outlets are weak pointers, so they are
    // expired until the layout has created the views and connected them.
    EXPECT_FALSE(screen->isViewLoaded());
    EXPECT_TRUE(screen->indicatorView.expired());
    screen->loadViewIfNeeded();
    const auto indicator = screen->indicatorView.lock();
    const auto info = screen->infoView.lock();
    ASSERT_TRUE(indicator && info);
    EXPECT_EQ(indicator->activeRequirements(),
              OnlineBankingRequirementAccount | OnlineBankingRequirementServiceProvider);
    EXPECT_EQ(indicator->bankName(), "Lakeside Bank");
    EXPECT_EQ(info->infoRequirements(), OnlineBankingRequirementServiceProvider);
    // The explanation has to name both the account and the button to press, the latter in curly
    // quotes, so the search strings contain those quotes.
    const std::string text = info->serviceProviderItemView()->detailTextView()->text();
    EXPECT_NE(text.find("ada@example.org"), std::string::npos) << text;
    EXPECT_NE(text.find("“Continue”"), std::string::npos) << text;
    // A change after loading shows at once.
    screen->setAccountName("");
    // The text is read again from the same view with no reload between, so the setter itself must
    // have refreshed it. Neither form of the account placeholder, the braces or the positional
    // one, may be left in what the user reads.
    const std::string emptied = info->serviceProviderItemView()->detailTextView()->text();
    EXPECT_EQ(emptied.find("ada@example.org"), std::string::npos);
    EXPECT_EQ(emptied.find("{account}"), std::string::npos) << emptied;
    EXPECT_EQ(emptied.find("%1$@"), std::string::npos) << emptied;
}

TEST_F(OnlineBankingRequirementsScreenTest, ContinueCallsTheHandlerOnlyWhenOneIsSet) {
    int taps = 0;
    // No handler is set yet. Calling an empty std::function throws std::bad_function_call, so this
    // tap gets through only if the button's action checks the handler first.
    const auto screen = show(&accountStep);
    ui::input::tap(OnlineBankingRequirementsViewController::kContinueIdentifier);
    EXPECT_EQ(taps, 0);
    screen->setContinueButtonTouchUpInsideHandler([&] { ++taps; });
    // Here the tap's own result is asserted as well, so a button that cannot be found is reported
    // as such and not merely as a wrong count.
    ASSERT_TRUE(ui::input::tap(OnlineBankingRequirementsViewController::kContinueIdentifier));
    EXPECT_EQ(taps, 1);
}

TEST_F(OnlineBankingRequirementsScreenTest,
       TheCompactFormHidesTitlesAndMovesTheSeparatorsIntoTheStack) {
    auto indicator = ui::create<Indicator>(fnd::Rect(0, 0, 343, 112));
    ASSERT_EQ(indicator->separatorViews().size(), 2u);
    // Run for regular, compact and regular again: the last run proves that leaving compact mode
    // undoes every change, not just that entering it works.
    const auto check = [&](bool compact) {
        SCOPED_TRACE(compact ? "compact" : "regular");
        const double side = compact ? 24 : 56;
        const auto& arranged = indicator->contentView()->arrangedSubviews();
        // Three items, plus two separators when compact, make five arranged views. ASSERT returns
        // from the lambda on a mismatch, which keeps the indexing further down within range.
        ASSERT_EQ(arranged.size(), compact ? 5u : 3u);
        for (const auto& item :
             {indicator->orvaneAccountItemView(), indicator->serviceProviderItemView(),
              indicator->bankConnectionItemView()}) {
            EXPECT_EQ(item->titleLabel()->isHidden(), compact);
            EXPECT_EQ(item->compactMode(), compact);
            EXPECT_EQ(item->imageViewSizeConstraints().at(ui::LayoutAttribute::Width)->constant(),
                      side);
            EXPECT_EQ(item->imageViewSizeConstraints().at(ui::LayoutAttribute::Height)->constant(),
                      side);
        }
        for (size_t i = 0; i < 2; ++i) {
            const auto& separator = indicator->separatorViews()[i];
            // A separator changes parent with the mode: in compact mode it belongs to the stack,
            // otherwise it is a direct subview of the indicator, placed outside the stack's
            // arrangement.
            EXPECT_EQ(
                separator->superview().get(),
                compact ? static_cast<ui::View*>(indicator->contentView().get()) : indicator.get());
            if (compact) {
                // Separators take the odd places between the items: i = 0 gives index 1 and i = 1
                // gives index 3, leaving 0, 2 and 4 for the three items.
                EXPECT_EQ(arranged[2 * i + 1], separator);
            }
        }
        EXPECT_EQ(indicator->contentView()->alignment(),
                  compact ? ui::StackViewAlignment::Center : ui::StackViewAlignment::Top);
    };
    check(false);
    indicator->setCompactMode(true);
    check(true);
    indicator->setCompactMode(false);
    check(false);
    // Outside compact mode each separator sits 16 points after its picture, centred on it, and
    // 16 points before the next picture.
    indicator->layoutIfNeeded();
    // The pictures sit inside item views while the separators sit directly in the indicator, so
    // their frames have different origins. Converting all of them to the indicator's space makes
    // the distances below meaningful.
    const auto frameOf = [&](const std::shared_ptr<ui::View>& view) {
        return view->convertRectToView(view->bounds(), indicator.get());
    };
    const fnd::Rect first = frameOf(indicator->orvaneAccountItemView()->imageView());
    const fnd::Rect second = frameOf(indicator->serviceProviderItemView()->imageView());
    const fnd::Rect separator = frameOf(indicator->separatorViews()[0]);
    EXPECT_DOUBLE_EQ(first.width(), 56);
    // With a picture 56 points wide, the separator starts 56 + 16 = 72 points after the picture's
    // left edge.
    EXPECT_DOUBLE_EQ(separator.origin.x, (first.origin.x + first.size.width) + 16);
    EXPECT_DOUBLE_EQ(second.origin.x, (separator.origin.x + separator.size.width) + 16);
    EXPECT_DOUBLE_EQ(separator.height(), 3);
    EXPECT_DOUBLE_EQ((separator.origin.y + separator.size.height / 2),
                     (first.origin.y + first.size.height / 2));
    // A radius of half the 3 point height gives the separator fully rounded ends.
    EXPECT_DOUBLE_EQ(indicator->separatorViews()[0]->layer()->cornerRadius(), 1.5);
}

TEST_F(OnlineBankingRequirementsScreenTest,
       TheProviderTextLinksItsPagesOnlyWhereASiteIsConfigured) {
    struct Case {
        const char* site;
        std::optional<std::string> terms, privacy;
    };
    for (const Case& c :
         {Case{"https://provider.example/", "https://provider.example/pages/end_user_license_terms",
               "https://provider.example/pages/privacy_policy"},
          Case{"", std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.site);
        const std::string site = c.site;
        // The lookup stays installed after this pass, until the next pass or the destructor
        // replaces it, so it captures its own copy of the site. It is set before the view is
        // created, and it answers only the site key.
        aws::CloudServices::setSettingsLookup([site](const std::string& key) {
            return key == OnlineBankingRequirementsInfoView::kSiteURLKey ? site : std::string();
        });
        auto info = ui::create<OnlineBankingRequirementsInfoView>();
        info->setInfoRequirements(OnlineBankingRequirementServiceProvider);
        info->configureServiceProviderDetailTextWithAccount("ada@example.org", "Continue");
        const auto textView = info->serviceProviderItemView()->detailTextView();
        ASSERT_TRUE(textView->attributedText());
        const auto& attributed = *textView->attributedText();
        // Tells three outcomes apart: the link on the word, no link, or "missing" when the word is
        // not in the text. Without the last, a text that lacks the word would pass as one that
        // shows it without a link. The link is read at the word's first character.
        const auto linkOf = [&](const std::string& word) -> std::optional<std::string> {
            const fnd::Range at = fnd::UnicodeString::find(attributed.string(), word);
            if (!at.found())
                return "missing";
            return attributed.attributesAtIndex(at.location).link;
        };
        EXPECT_EQ(linkOf("Terms of Use"), c.terms);
        EXPECT_EQ(linkOf("Privacy Policy"), c.privacy);
        // The account is plain text in both rows, even though it looks like a mail address.
        EXPECT_EQ(linkOf("ada@example.org"), std::nullopt);
        // As in UIKit, links in a text view respond to taps only while the view is selectable and
        // not editable, so both flags matter.
        EXPECT_FALSE(textView->isEditable());
        EXPECT_TRUE(textView->isSelectable());
        ASSERT_TRUE(textView->linkTextAttributes());
        EXPECT_EQ(textView->linkTextAttributes()->underlineStyle,
                  fnd::TextAttributes::kUnderlineStyleNone);
        EXPECT_EQ(textView->linkTextAttributes()->foregroundColor, cg::Color(0, 0.48, 1, 1).rgba());
    }
}

TEST_F(OnlineBankingRequirementsScreenTest, AccountStepLooks) {
    // The comma operator runs show() first and drops its result, then copies window_, which show()
    // has just replaced. Drawing the window and not the screen's view brings the navigation bar
    // into the image.
    render("AccountStep", [&] { return show(&accountStep), std::shared_ptr<ui::View>(window_); });
}

TEST_F(OnlineBankingRequirementsScreenTest, ServiceProviderStepLooks) {
    render("ServiceProviderStep",
           [&] { return show(&providerStep), std::shared_ptr<ui::View>(window_); });
}

// The compact row as the bar title of the sign-in step.
TEST_F(OnlineBankingRequirementsScreenTest, CompactTitleLooks) {
    render("CompactTitle", [&] {
        // Called with nothing to configure, only to get the window and the presented navigation
        // controller; the screen itself is covered by the controller pushed below.
        show([](OnlineBankingRequirementsViewController&) {});
        auto titled = ui::create<ui::ViewController>();
        auto indicator = ui::create<Indicator>(
            fnd::Rect(0, 0, Indicator::kCompactWidth, Indicator::kCompactHeight));
        indicator->setCompactMode(true);
        indicator->setActiveRequirements(OnlineBankingRequirementAccount);
        titled->navigationItem()->setTitleView(indicator);
        titled->navigationItem()->setHidesBackButton(true);
        auto close = ui::BarButtonItem::itemWithSystemItem(ui::BarButtonSystemItem::Stop);
        close->setImage(cg::Image::imageNamed("CloseIcon"));
        titled->navigationItem()->setLeftBarButtonItem(close);
        titled->view()->setBackgroundColor(cg::Color::white());
        // show() returns the screen, so the navigation controller is fetched back as what the
        // window's root presents.
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
            window_->rootViewController()->presentedViewController());
        // Pushed without animation, so the image shows the bar at rest with the compact row as its
        // title.
        navigation->pushViewController(titled, false);
        ui::testing::runUntilIdle();
        window_->layoutIfNeeded();
        return std::shared_ptr<ui::View>(window_);
    });
}

}  // namespace
}  // namespace orv
