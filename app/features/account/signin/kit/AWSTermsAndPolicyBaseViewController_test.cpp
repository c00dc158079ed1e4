// The older account screens' base: font sizes by device and width class, the attribute sets
// and link colours, the three ways of showing the terms line, and a layout without any of them.

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/features/account/signin/kit/AWSTermsAndPolicyBaseViewController.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextView.h"
#include "platform/ui/testing/Driving.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace {

// A screen whose layout connects the outlets it is told to.
class TermsScreen : public AWSTermsAndPolicyBaseViewController {
public:
    static constexpr const char* kWithAll = "TermsBaseWithAll";
    static constexpr const char* kWithNone = "TermsBaseWithNone";
    // The layout is looked up by class name, so this field chooses between the two registered
    // layouts. It has to be set before the view loads.
    std::string className() const override { return layout; }
    std::string layout = kWithAll;
};

void registerTermsLayouts() {
    ui::Layouts::add(TermsScreen::kWithAll, [](ui::LayoutContext& context) {
        auto owner = context.ownerAs<TermsScreen>();
        auto root = context.make<ui::View>(fnd::Rect(0, 0, 375, 667));
        auto terms = context.make<ui::Button>();
        auto policy = context.make<ui::Button>();
        auto text = context.make<ui::TextView>();
        auto label = context.make<OVLinkLabel>();
        // The screen's outlets are weak and these local pointers end with the lambda, so the views
        // need root as their parent to stay alive.
        for (const std::shared_ptr<ui::View>& view : std::vector<std::shared_ptr<ui::View>>{terms, policy, text, label}) {
            root->addSubview(view);
        }
        // For an owner of another type the views are still built, only left unconnected.
        if (owner) {
            owner->termsButton = terms;
            owner->policyButton = policy;
            owner->termsAndPolicyTextView = text;
            owner->termsPolicyLabel = label;
        }
        return ui::Layouts::TopLevelObjects{root};
    });
    // Nothing is connected here, so the four outlets stay empty and the base has to skip each of
    // them.
    ui::Layouts::add(TermsScreen::kWithNone, [](ui::LayoutContext& context) {
        return ui::Layouts::TopLevelObjects{context.make<ui::View>(fnd::Rect(0, 0, 375, 667))};
    });
}

class TermsBaseTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        registerTermsLayouts();
        // Fixed, distinct addresses let the tests tell which of the two pages a link or a button
        // leads to.
        OVATermsAndPrivacyPages::setProviders([] { return std::string("https://example.com/terms"); },
                                              [] { return std::string("https://example.com/privacy"); });
    }
    // The providers are set through static calls and would outlast the test, so they are taken out
    // again here.
    void TearDown() override { OVATermsAndPrivacyPages::setProviders(nullptr, nullptr); }
    // The layout name is set before loading, since loading reads it. On return viewDidLoad has
    // run, with the first styling pass done directly and not through the queue.
    std::shared_ptr<TermsScreen> loaded(const char* layout = TermsScreen::kWithAll) {
        auto screen = ui::create<TermsScreen>();
        screen->layout = layout;
        screen->loadViewIfNeeded();
        return screen;
    }
};

// Of the four cases only the pad at regular width ends at 15. The regular phone and the compact
// pad show that neither the idiom nor the width class is enough alone.
TEST_F(TermsBaseTest, TheFontSizeFollowsTheDeviceAndTheWidthClassAfterATraitChange) {
    struct Case {
        const char* name;
        ui::Environment environment;
        ui::UserInterfaceSizeClass width;
        double size;
    };
    const Case cases[] = {
        {"phone, compact", ui::Environment::phone(), ui::UserInterfaceSizeClass::Compact, 13},
        {"phone, regular (landscape of a large phone)", ui::Environment::phone(), ui::UserInterfaceSizeClass::Regular, 13},
        {"pad, full width", ui::Environment::pad(), ui::UserInterfaceSizeClass::Regular, 15},
        {"pad, compact split screen", ui::Environment::pad(), ui::UserInterfaceSizeClass::Compact, 13},
    };
    for (const Case& c : cases) {
        // Each case loads on a phone at 13 points, so the pad's 15 can only come from the rebuild
        // after the trait change.
        setEnvironment(ui::Environment::phone());
        auto screen = loaded();
        ASSERT_DOUBLE_EQ(screen->fontSize(), 13) << c.name;
        ui::Environment environment = c.environment;
        environment.horizontalSizeClass = c.width;
        setEnvironment(environment);
        // The previous traits are only passed on to the base class, so none are needed here.
        screen->traitCollectionDidChange(std::nullopt);
        // The rebuild waits for the main queue.
        EXPECT_DOUBLE_EQ(screen->fontSize(), 13) << c.name;
        ui::testing::runUntilIdle();
        EXPECT_DOUBLE_EQ(screen->fontSize(), c.size) << c.name;
        // The attribute sets must be rebuilt in the same pass as fontSize_, or titles would keep
        // the old size.
        EXPECT_DOUBLE_EQ(screen->titleTextAttributes().font->pointSize(), c.size) << c.name;
        EXPECT_DOUBLE_EQ(screen->disabledTitleTextAttributes().font->pointSize(), c.size) << c.name;
    }
}

// The first half checks the sets as loading leaves them, in black; the second changes the colour
// and checks what a new pass makes of it.
TEST_F(TermsBaseTest, TitlesActionsAndLinksTakeTheTextColourAtTheirOpacities) {
    auto screen = loaded();
    EXPECT_EQ(screen->color().rgba(), cg::Color::black().rgba());
    EXPECT_FALSE(screen->titleTextAttributes().font->isBold());
    EXPECT_TRUE(screen->titleActionAttributes().font->isBold());
    EXPECT_DOUBLE_EQ(screen->titleActionAttributes().foregroundColor->alpha, 1);
    EXPECT_DOUBLE_EQ(screen->disabledTitleTextAttributes().foregroundColor->alpha, 0.5);
    EXPECT_TRUE(screen->disabledTitleTextAttributes().font->isBold());

    // A new colour reaches every set, the text view and the buttons at the next rebuild.
    screen->setColor(cg::Color(0.2, 0.4, 0.6, 1));
    // setColor only stores the colour. Calling the pass directly applies it at once, so the queue
    // need not be run first.
    screen->setupFontsForTraitCollection(screen->traitCollection());
    // Black has a blue part of 0, so 0.6 can only come from the new colour.
    EXPECT_DOUBLE_EQ(screen->titleTextAttributes().foregroundColor->blue, 0.6);
    auto text = screen->termsAndPolicyTextView.lock();
    ASSERT_TRUE(text && text->attributedText());
    const std::string plain = text->attributedText()->string();
    EXPECT_EQ(plain, formatLocalized(localizedText("TermsAndPrivacyText"),
                                     {localizedText("TermsTitle"), localizedText("PrivacyTitle")}));
    // The titles are localized, so their places are searched for in the finished sentence. The
    // first character of each range then stands for the whole link.
    const fnd::Range terms = fnd::UnicodeString::find(plain, localizedText("TermsTitle"));
    ASSERT_TRUE(terms.found());
    const auto atTerms = text->attributedText()->attributesAtIndex(terms.location);
    EXPECT_EQ(atTerms.link.value_or(""), "https://example.com/terms");
    EXPECT_EQ(atTerms.underlineStyle.value_or(0), fnd::TextAttributes::kUnderlineStyleSingle);
    // The link keeps the sentence's colour at 0.7, which shows that neither the link nor the
    // centring added later has replaced it.
    EXPECT_DOUBLE_EQ(atTerms.foregroundColor->alpha, 0.7);
    const fnd::Range privacy = fnd::UnicodeString::find(plain, localizedText("PrivacyTitle"));
    ASSERT_TRUE(privacy.found());
    EXPECT_EQ(text->attributedText()->attributesAtIndex(privacy.location).link.value_or(""),
              "https://example.com/privacy");
    EXPECT_DOUBLE_EQ(text->linkTextAttributes()->foregroundColor->alpha, 0.7);
    for (const auto& weak : {screen->termsButton, screen->policyButton}) {
        auto button = weak.lock();
        auto title = button->attributedTitleForState(ui::ControlStates::Normal);
        ASSERT_TRUE(title);
        const auto attributes = title->attributesAtIndex(0);
        // A missing underline reads as 0 and fails the comparison, so the optional needs no check
        // of its own.
        EXPECT_EQ(attributes.underlineStyle.value_or(0), fnd::TextAttributes::kUnderlineStyleSingle);
        EXPECT_DOUBLE_EQ(attributes.foregroundColor->alpha, 0.7);
        // Blue at 0.6 together with alpha at 0.7 shows that the link colour is the new text colour
        // with only its opacity changed.
        EXPECT_DOUBLE_EQ(attributes.foregroundColor->blue, 0.6);
    }
    EXPECT_EQ(screen->termsButton.lock()->attributedTitleForState(ui::ControlStates::Normal)->string(),
              localizedText("TermsTitle"));
}

TEST_F(TermsBaseTest, TheLabelsLinksAndTheButtonsOpenTheSamePagesAndOtherLinksNothing) {
    auto screen = loaded();
    auto label = screen->termsPolicyLabel.lock();
    ASSERT_TRUE(label);
    // The delegate is a second base of the screen, so its address can differ from the screen's;
    // the cast makes the two pointers comparable.
    EXPECT_EQ(label->ovDelegate().get(), static_cast<OVLinkLabelDelegate*>(screen.get()));
    const std::string plain = label->attributedText()->string();
    ASSERT_EQ(label->links().size(), 2u);
    // The links are keyed by address, and each must start where its own title first stands in the
    // label's text.
    EXPECT_EQ(label->links().at("https://example.com/terms").location,
              fnd::UnicodeString::find(plain, localizedText("TermsTitleAlt")).location);
    EXPECT_EQ(label->links().at("https://example.com/privacy").location,
              fnd::UnicodeString::find(plain, localizedText("PrivacyTitleAlt")).location);

    auto application = ui::Application::sharedApplication();
    // The application is shared and may already hold opened addresses, so only those added after
    // this point are compared.
    const size_t before = application->openedURLs().size();
    screen->didClickLinkWithLabel(*label, "https://example.com/terms");
    screen->termsButtonDidPress();
    // This unknown address sits between the valid ones: five calls must leave four entries, terms
    // twice and then privacy twice.
    screen->didClickLinkWithLabel(*label, "https://example.com/elsewhere");
    screen->didClickLinkWithLabel(*label, "https://example.com/privacy");
    screen->policyButtonDidPress();
    std::vector<std::string> opened;
    for (size_t i = before; i < application->openedURLs().size(); ++i) opened.push_back(application->openedURLs()[i].url);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/terms", "https://example.com/terms",
                                                "https://example.com/privacy", "https://example.com/privacy"}));
}

TEST_F(TermsBaseTest, ALayoutWithoutAnyTermsLineStillLoads) {
    auto screen = loaded(TermsScreen::kWithNone);
    EXPECT_TRUE(screen->isViewLoaded());
    EXPECT_FALSE(screen->termsPolicyLabel.lock());
    EXPECT_DOUBLE_EQ(screen->fontSize(), 13);
    EXPECT_EQ(screen->actionButtonTitle(), formatLocalized(localizedText("ContinueWith"), {"..."}));
    // Loading has already run the styling pass without outlets; this runs it a second time through
    // the main queue, where it must skip them again.
    screen->traitCollectionDidChange(std::nullopt);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->view()->backgroundColor()->rgba(), cg::Color::white().rgba());
}

}  // namespace
}  // namespace orv
