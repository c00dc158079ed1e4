/*
 * Checks the wait view from its type table through layout and theme to rendered pixels. The
 * fixtures put fixed colours into the current theme before a view is made, so the spinner's style
 * and the painted colours can be predicted. Text and layout tests read the view's state, while the
 * drawing tests render it to an image and compare single pixels or a stored golden picture.
 */
#include "app/kit/uikit/controllers/WaitView.h"

#include <set>

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace {

class WaitViewTest : public testing::UIKitTest {
protected:
    WaitViewTest() {
        theme().current().colors["waitViewColor"] = cg::Color(0.2, 0.25, 0.3);
        theme().current().colors["waitViewLightColor"] = cg::Color(0.9, 0.9, 0.9);
        theme().current().colors["waitViewTextColor"] = cg::Color(1, 1, 1);
    }
};

// Uses the fixture's Drawing measurer for the golden comparison. It sets no light box colour, as
// its test never turns the light box on.
class WaitViewDrawingTest : public testing::UIKitTest {
protected:
    WaitViewDrawingTest() : UIKitTest(Measurer::Drawing) {
        theme().current().colors["waitViewColor"] = cg::Color(0.2, 0.25, 0.3);
        theme().current().colors["waitViewTextColor"] = cg::Color(1, 1, 1);
    }
};

TEST_F(WaitViewTest, EveryTypeHasItsOwnTextAndOthersNone) {
    // A set drops duplicates, so two types sharing a text would leave fewer than 20 entries.
    std::set<std::string> texts;
    for (int32_t type = 0; type < BaseWaitView::kWaitTypeCount; ++type) {
        const std::string key = BaseWaitView::keyForWaitViewType(type);
        const std::string text = BaseWaitView::textForWaitViewType(type);
        // Catches a lookup that hands the key back in place of a translation.
        EXPECT_NE(text, key) << "no English text for " << key;
        EXPECT_FALSE(text.empty()) << key;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 20u);
    EXPECT_EQ(BaseWaitView::keyForWaitViewType(7), "WaitViewTypeCreateBackupString");
    EXPECT_EQ(BaseWaitView::keyForWaitViewType(17), "RepearedDatabaseWaitMessage");
    // -1 and 20 sit just outside the valid range on either side.
    for (int32_t outside : {-1, 20, 1000}) {
        EXPECT_EQ(BaseWaitView::textForWaitViewType(outside), "") << outside;
    }
    auto view = ui::create<WaitView>(fnd::Rect(0, 0, 320, 480));
    view->setType(25);
    EXPECT_EQ(view->text(), "");
}

TEST_F(WaitViewTest, TheBoxIsCentredAndTheSpinnerTenPointsBelowItsTop) {
    auto view = ui::create<WaitView>(fnd::Rect(0, 0, 320, 480));
    // (320 - 200) / 2 = 60 and (480 - 110) / 2 = 185.
    EXPECT_EQ(view->activeRect(), fnd::Rect(60, 185, 200, 110));
    const auto spinner = view->activityIndicator()->frame();
    EXPECT_EQ(spinner.origin.y, 195);
    EXPECT_EQ(spinner.origin.x, 60 + (200 - spinner.width()) / 2);
    // A new frame (a rotation) centres it again.
    view->setFrame(fnd::Rect(0, 0, 480, 320));
    // With the sides swapped, (480 - 200) / 2 = 140 and (320 - 110) / 2 = 105; the spinner follows
    // at 105 + 10.
    EXPECT_EQ(view->activeRect(), fnd::Rect(140, 105, 200, 110));
    EXPECT_EQ(view->activityIndicator()->frame().origin.y, 115);
}

TEST_F(WaitViewTest, ASubtextReplacesTheTextAndAnEmptyOneBringsItBack) {
    auto view = ui::create<WaitView>(fnd::Rect(0, 0, 320, 480));
    view->setType(14);
    // A space is not empty, so it counts as a subtext and clears the main text.
    view->setSubText(" ");
    EXPECT_EQ(view->text(), "");
    EXPECT_EQ(view->type(), 0) << "a subtext resets the type";
    view->setSubText("");
    EXPECT_EQ(view->text(), BaseWaitView::textForWaitViewType(0));
    view->setType(14);
    // No subtext came in between this time, so type 14 is still stored and its text is loaded
    // again.
    view->setSubText("");
    EXPECT_EQ(view->text(), BaseWaitView::textForWaitViewType(14));
}

TEST_F(WaitViewTest, OnlyAnExactlyBlackTextGetsTheGraySpinner) {
    struct Case {
        cg::Color text;
        bool gray;
    };
    // The second case shows that alpha plays no part; the third and fourth, that the slightest red
    // or blue is enough for the white spinner.
    const Case cases[] = {
        {cg::Color(0, 0, 0), true},     {cg::Color(0, 0, 0, 0.5), true},
        {cg::Color(0.01, 0, 0), false}, {cg::Color(0, 0, 0.004), false},
        {cg::Color(1, 1, 1), false},
    };
    for (const auto& c : cases) {
        // Must precede the creation below, because didInit picks the spinner's style from the
        // theme at that moment.
        theme().current().colors["waitViewTextColor"] = c.text;
        EXPECT_EQ(BaseWaitView::isGrayIndicator(), c.gray) << c.text.red() << " " << c.text.blue();
        auto view = ui::create<WaitView>(fnd::Rect(0, 0, 320, 480));
        EXPECT_EQ(
            view->activityIndicator()->activityIndicatorViewStyle(),
            c.gray ? ui::ActivityIndicatorViewStyle::Gray : ui::ActivityIndicatorViewStyle::White);
    }
    // A theme change restyles a view that exists.
    auto view = ui::create<WaitView>(fnd::Rect(0, 0, 320, 480));
    theme().current().colors["waitViewTextColor"] = cg::Color(0, 0, 0);
    view->applyTheme();
    EXPECT_EQ(view->activityIndicator()->activityIndicatorViewStyle(),
              ui::ActivityIndicatorViewStyle::Gray);
}

TEST_F(WaitViewTest, DimsTheWindowAndFillsTheBoxInItsColour) {
    auto view = ui::create<WaitView>(fnd::Rect(0, 0, 320, 480));
    // At scale 1 a point is a pixel, so the coordinates below can be read against the box, which
    // spans x 60 to 260 and y 185 to 295.
    auto image = ui::Renderer::imageOfView(*view, 1);
    // Dimming: black at a quarter.
    EXPECT_EQ(image->pixelAt(5, 5), (cg::Pixel{0, 0, 0, 64}));
    // Inside the box, away from text and spinner.
    const auto inside = image->pixelAt(70, 280);
    EXPECT_EQ(inside.alpha, 255);
    // The theme's 0.2 and 0.3 times 255 give 51 and about 77; the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(inside.red, 51, 2);
    EXPECT_NEAR(inside.blue, 77, 2);
    // The box ends 110 points down; with a subtext 30 points further.
    EXPECT_EQ(image->pixelAt(160, 300).alpha, 64);
    // The box bottom moves from 295 to 325, so row 300 turns opaque while row 330 remains merely
    // dimmed.
    view->setSubText(" ");
    image = ui::Renderer::imageOfView(*view, 1);
    EXPECT_EQ(image->pixelAt(160, 300).alpha, 255);
    EXPECT_EQ(image->pixelAt(160, 330).alpha, 64);
    // The light box.
    view->setSubText("");
    view->setLight(true);
    image = ui::Renderer::imageOfView(*view, 1);
    // 0.9 times 255 is about 230.
    EXPECT_NEAR(image->pixelAt(70, 280).red, 230, 2);
}

TEST_F(WaitViewDrawingTest, MatchesItsGolden) {
    auto view = ui::create<WaitView>(fnd::Rect(0, 0, 300, 240));
    view->setType(7);
    view->setActivityIndicator(true);
    auto image = ui::Renderer::imageOfView(*view, 2);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/controllers/testing/goldens/WaitView.png")));

    // The subtext clears the text of type 7, so this golden holds only the subtext, in a box 140
    // points high.
    view->setSubText(BaseWaitView::textForWaitViewType(9));
    image = ui::Renderer::imageOfView(*view, 2);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image,
        cg::testing::sourcePath("app/kit/uikit/controllers/testing/goldens/WaitViewSubtext.png")));
}

}  // namespace
}  // namespace orv
