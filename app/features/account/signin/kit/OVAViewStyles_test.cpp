/*
 * Applies the styles to newly created views and reads the properties back, then checks how
 * OVSignInButton lays out its image and title and which titles OVWizardStepStringsDataSource
 * gives. The label and button styles are tables of function pointers, so a new style of that kind
 * needs only another row. The sign-in button tests work out frames from a button of known size and
 * need the fixture's text measuring, while the wizard test uses no views and runs without a
 * fixture.
 */
#include "app/features/account/signin/kit/OVAViewStyles.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/features/account/signin/kit/OVSignInButton.h"
#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"
#include "app/kit/uikit/views/UIButtonBackgroundColorForState.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace orv {
namespace {

using StylesTest = testing::UIKitTest;

TEST_F(StylesTest, EachLabelStyleSetsItsFontAlignmentAndColour) {
    struct Case {
        const char* name;
        // A static method converts to a plain function pointer, so a row can name the style
        // without an object.
        void (*apply)(ui::Label&);
        double size;
        int weight;
        fnd::TextAlignment alignment;
        double alpha;
    };
    const Case cases[] = {
        {"large title", OVAViewStyles::applyLargeTitleStyleTo, 24, fnd::Font::kWeightRegular, fnd::TextAlignment::Center, 1},
        {"title", OVAViewStyles::applyTitleStyleTo, 17, fnd::Font::kWeightSemibold, fnd::TextAlignment::Center, 1},
        {"body", OVAViewStyles::applyBodyTextStyleTo, 18, fnd::Font::kWeightRegular, fnd::TextAlignment::Center, 1},
        {"hint", OVAViewStyles::applyHintTextStyleTo, 14, fnd::Font::kWeightMedium, fnd::TextAlignment::Left, 0.7},
    };
    for (const Case& c : cases) {
        // Each case gets a new label; on a shared one, a property that a style forgot to set could
        // pass with the value from the row before.
        auto label = ui::create<ui::Label>();
        c.apply(*label);
        EXPECT_EQ(label->font().pointSize(), c.size) << c.name;
        EXPECT_EQ(label->font().weight(), c.weight) << c.name;
        EXPECT_EQ(label->font().familyName(), fnd::Font::systemFont().familyName()) << c.name;
        EXPECT_EQ(label->textAlignment(), c.alignment) << c.name;
        EXPECT_EQ(label->lineBreakMode(), fnd::LineBreakMode::WordWrapping) << c.name;
        // Black in every row, so only the alpha differs: 0.7 for the hint and 1 for the rest.
        EXPECT_EQ(label->textColor(), cg::Color(0, 0, 0, c.alpha)) << c.name;
    }
}

TEST_F(StylesTest, EachButtonStyleSetsItsFontColoursAndShape) {
    struct Case {
        const char* name;
        void (*apply)(ui::Button&);
        double size;
        int weight;
        bool primary;  // white on the accent, corners of 4
        cg::Color tint;
    };
    const cg::Color white = cg::Color::white();
    const Case cases[] = {
        {"primary", OVAViewStyles::applyPrimaryButtonStyleTo, 22, fnd::Font::kWeightMedium, true, white},
        {"sign up with", OVAViewStyles::applySignUpWithButtonStyleTo, 20, fnd::Font::kWeightRegular, true, white},
        {"next", OVAViewStyles::applyNextButtonStyleTo, 22, fnd::Font::kWeightMedium, true, white},
        {"text", OVAViewStyles::applyTextButtonStyleTo, 14, fnd::Font::kWeightMedium, false, cg::Color(0, 0, 0, 0.7)},
        {"link", OVAViewStyles::applyLinkButtonStyleTo, 14, fnd::Font::kWeightMedium, false, cg::Color(0, 0, 0, 0.7)},
        {"back", OVAViewStyles::applyBackButtonStyleTo, 17, fnd::Font::kWeightMedium, false, cg::Color(0, 0, 0, 0.5)},
    };
    // The accent's value is checked once here, because the loop below only sees whether a
    // background image exists.
    EXPECT_EQ(OVAViewStyles::primaryButtonBackgroundColor(), cg::Color(8 / 255.0, 212 / 255.0, 147 / 255.0, 1));
    for (const Case& c : cases) {
        // A new button for each row matters for the last three styles: they never reset corners,
        // clipping or background, so they pass only on a button that no primary style has touched.
        auto button = ui::create<ui::Button>(fnd::Rect(0, 0, 200, 44));
        c.apply(*button);
        EXPECT_EQ(button->titleLabel()->font().pointSize(), c.size) << c.name;
        EXPECT_EQ(button->titleLabel()->font().weight(), c.weight) << c.name;
        EXPECT_EQ(button->titleColorForState(ui::ControlStates::Normal), c.tint) << c.name;
        EXPECT_EQ(button->tintColor(), c.tint) << c.name;
        EXPECT_EQ(button->layer()->cornerRadius(), c.primary ? 4 : 0) << c.name;
        EXPECT_EQ(button->clipsToBounds(), c.primary) << c.name;
        // The accent is stored as an image for the normal state, so its presence tells a filled
        // button from a plain one.
        EXPECT_EQ(button->backgroundImageForState(ui::ControlStates::Normal) != nullptr, c.primary) << c.name;
    }
    // The insets belong to the next style and the left alignment to the back style, so both are
    // checked outside the table.
    auto next = ui::create<ui::Button>();
    OVAViewStyles::applyNextButtonStyleTo(*next);
    EXPECT_EQ(next->contentEdgeInsets().left, 24);
    EXPECT_EQ(next->contentEdgeInsets().top, 8);
    auto back = ui::create<ui::Button>();
    OVAViewStyles::applyBackButtonStyleTo(*back);
    EXPECT_EQ(back->contentHorizontalAlignment(), ui::ContentHorizontalAlignment::Left);
}

TEST_F(StylesTest, TextViewLinksAreUnderlinedInTheLinkColourOrInBlack) {
    for (const bool custom : {false, true}) {
        auto view = ui::create<ui::TextView>();
        // A link font is set beforehand to show that the style merges into existing attributes and
        // does not replace them.
        fnd::TextAttributes earlier;
        earlier.font = fnd::Font::systemFontOfSize(11);
        view->setLinkTextAttributes(earlier);
        (custom ? OVAViewStyles::applyTextViewWithCustomLinkStyleTo : OVAViewStyles::applyTextViewStyleTo)(*view);
        ASSERT_TRUE(view->linkTextAttributes());
        // Link attributes hold an fnd::Color, not the cg::Color the styles work with, so the
        // expected value is written in that type.
        const fnd::Color expected = custom ? fnd::Color{0, 0, 0, 1} : fnd::Color{0, 0.48, 1, 1};
        EXPECT_EQ(view->linkTextAttributes()->foregroundColor, expected);
        EXPECT_EQ(view->linkTextAttributes()->underlineStyle, fnd::TextAttributes::kUnderlineStyleSingle);
        EXPECT_EQ(view->linkTextAttributes()->font, earlier.font) << "the view's other link attributes stay";
        EXPECT_EQ(view->textAlignment(), fnd::TextAlignment::Justified);
    }
    auto field = ui::create<ui::TextField>();
    // The size of 20 comes from the text input style that this one applies first; the centring is
    // its own and has to win over that style's left alignment.
    OVAViewStyles::applyCodeInputStyleTo(*field);
    EXPECT_EQ(field->textAlignment(), fnd::TextAlignment::Center);
    EXPECT_EQ(field->font().pointSize(), 20);
}

class SignInButtonTest : public testing::UIKitTest {
protected:
    // A provider button of 240 by 44 (content 232 by 36, the image 36 square), the title in the
    // fixed-width measurer's system font of 18.
    std::shared_ptr<OVSignInButton> button(const std::string& title, bool withImage = true) {
        auto made = ui::create<OVSignInButton>(fnd::Rect(0, 0, 240, 44));
        made->titleLabel()->setFont(fnd::Font::systemFontOfSize(18));
        made->setTitle(title, ui::ControlStates::Normal);
        // The picture is just a filled colour. Its frame comes from the button's layout: 44 high
        // less 4 above and 4 below leaves 36.
        if (withImage) made->setImage(UIButtonBackgroundColorForState::imageFromColor(cg::Color::black()), ui::ControlStates::Normal);
        made->layoutIfNeeded();
        // Called directly too, so the pass runs even if layoutIfNeeded finds nothing to do, and
        // the frames must hold after it.
        made->layoutSubviews();
        return made;
    }
    static double midX(const fnd::Rect& r) { return r.origin.x + r.width() / 2; }
};

TEST_F(SignInButtonTest, ANarrowOneLineTitleIsCentredOnTheWholeButton) {
    const auto apple = button("Apple");
    EXPECT_TRUE(apple->initialized());
    EXPECT_EQ(apple->layer()->cornerRadius(), 3);
    EXPECT_EQ(apple->imageView()->frame(), fnd::Rect(4, 4, 36, 36));
    // 120 is the middle of the full 240. Centring in the space right of the image, from 48 to 236,
    // would give 142 instead.
    EXPECT_DOUBLE_EQ(midX(apple->titleLabel()->frame()), 120);
    // A title longer than the one that is pushed aside in the next test still sits at 120 here,
    // since there is no image to keep clear of.
    const auto plain = button("Continue with Google, please", false);
    EXPECT_DOUBLE_EQ(midX(plain->titleLabel()->frame()), 120) << "no image: the whole width counts";
}

TEST_F(SignInButtonTest, AWideTitleStartsEightPointsAfterTheImageMirroredRightToLeft) {
    const auto google = button("Continue with Google");
    // The image starts at 4 and is 36 wide, and the gap is 8: 4 + 36 + 8 = 48.
    EXPECT_DOUBLE_EQ(google->titleLabel()->frame().origin.x, 48);

    // Built by hand because the helper lays the button out before returning it, and here the
    // direction has to be set before the first layout.
    auto rtl = ui::create<OVSignInButton>(fnd::Rect(0, 0, 240, 44));
    rtl->setSemanticContentAttribute(ui::SemanticContentAttribute::ForceRightToLeft);
    rtl->titleLabel()->setFont(fnd::Font::systemFontOfSize(18));
    rtl->setTitle(std::string("Continue with Google"), ui::ControlStates::Normal);
    rtl->setImage(UIButtonBackgroundColorForState::imageFromColor(cg::Color::black()), ui::ControlStates::Normal);
    rtl->layoutSubviews();
    // Mirrored, the image ends 4 short of the right edge: 240 - 4 - 36 = 200. The title then ends
    // 8 before it, at 192.
    EXPECT_EQ(rtl->imageView()->frame(), fnd::Rect(200, 4, 36, 36));
    const fnd::Rect title = rtl->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(title.origin.x + title.width(), 192);
}

TEST_F(SignInButtonTest, AWrappedTitleGoesAfterTheImageEvenWhenNarrow) {
    auto made = ui::create<OVSignInButton>(fnd::Rect(0, 0, 240, 80));
    made->titleLabel()->setFont(fnd::Font::systemFontOfSize(18));
    // Zero lifts the limit on lines, so the break in the title really gives two. Either line is
    // short enough to be centred, which shows that wrapping alone moves the title beside the
    // image.
    made->titleLabel()->setNumberOfLines(0);
    made->setTitle(std::string("Go\nnow"), ui::ControlStates::Normal);
    made->setImage(UIButtonBackgroundColorForState::imageFromColor(cg::Color::black()), ui::ControlStates::Normal);
    made->layoutSubviews();
    const fnd::Rect image = made->imageView()->frame();
    // Worked out from the image's actual frame, since the button is 80 high here and the 48 of the
    // 44-high button need not hold.
    EXPECT_DOUBLE_EQ(made->titleLabel()->frame().origin.x, image.origin.x + image.width() + 8);
}

TEST(OVWizardStepStringsDataSource, TheCommonTitlesAndAnEmptyStepTitle) {
    // Overrides the step title alone, so "Back" and "Next" must come from the base class, which
    // can also be created by itself and then has an empty step title.
    class Step : public OVWizardStepStringsDataSource {
    public:
        std::string stepTitle() const override { return "Step"; }
    };
    const OVWizardStepStringsDataSource base;
    const Step step;
    EXPECT_EQ(base.stepTitle(), "");
    EXPECT_EQ(step.stepTitle(), "Step");
    EXPECT_EQ(step.backButtonTitle(), "Back");
    EXPECT_EQ(step.nextButtonTitle(), "Next");
}

}  // namespace
}  // namespace orv
