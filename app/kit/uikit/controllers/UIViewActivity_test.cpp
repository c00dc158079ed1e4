/*
 * Pins down the spinner and label that UIViewActivity keeps on a view: that they are reused, where
 * the layouts put them, and what hiding leaves behind. The fixture gives the theme a known tint,
 * and the tests read the objects back through the same accessors that the show methods use. The
 * expected frames are worked out for views 300 points wide.
 */
#include "app/kit/uikit/controllers/UIViewActivity.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// The constructor body can use kTint although it is declared further down, because members are
// initialised before the body runs.
class ViewActivityTest : public testing::UIKitTest {
protected:
    ViewActivityTest() { theme().current().namedColors["tintColor"] = kTint; }
    const cg::Color kTint{0.1, 0.5, 0.9};
};

TEST_F(ViewActivityTest, TheSpinnerIsMadeOnceAndRecolouredOnEveryRead) {
    auto view = ui::create<ui::View>(fnd::Rect(0, 0, 300, 200));
    auto indicator = UIViewActivity::activityIndicator(*view);
    EXPECT_EQ(UIViewActivity::activityIndicator(*view), indicator);
    EXPECT_EQ(indicator->activityIndicatorViewStyle(), ui::ActivityIndicatorViewStyle::WhiteLarge);
    EXPECT_EQ(indicator->color(), kTint);
    const cg::Color newTint(0.7, 0.2, 0.2);
    theme().current().namedColors["tintColor"] = newTint;
    // The result is dropped on purpose: the read itself recolours the spinner, which is then
    // checked through the older pointer.
    UIViewActivity::activityIndicator(*view);
    EXPECT_EQ(indicator->color(), newTint);

    UIViewActivity::showActivityIndicatorOnCenter(*view);
    EXPECT_EQ(indicator->frame(), fnd::Rect(140, 90, 20, 20));
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_EQ(indicator->superview().get(), view.get());
    UIViewActivity::showActivityIndicatorOnTop(*view);
    EXPECT_EQ(indicator->frame(), fnd::Rect(0, 0, 300, 100));
    UIViewActivity::hideActivityIndicator(*view);
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_EQ(indicator->superview(), nullptr);
}

TEST_F(ViewActivityTest, TheSearchLinesFollowTheReadingDirection) {
    struct Case {
        bool rightToLeft;
        double labelX;
        double indicatorX;
        fnd::TextAlignment alignment;
    };
    // At width 300 the left-to-right spinner sits at 300 - 50 = 250. Right to left it moves to 30,
    // and the label starts at 50, right after the spinner's 20 points.
    const Case cases[] = {{false, 30, 250, fnd::TextAlignment::Left},
                          {true, 50, 30, fnd::TextAlignment::Right}};
    for (const auto& c : cases) {
        auto environment = ui::Environment::phone();
        if (c.rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        // A fresh view for each direction, so that the label and spinner are made anew.
        auto view = ui::create<ui::View>(fnd::Rect(0, 0, 300, 400));
        UIViewActivity::showSearchEmptyLabel(*view);
        auto label = UIViewActivity::emptyLabel(*view);
        EXPECT_EQ(label->text(), localizedText("NotFoundMessage"));
        EXPECT_EQ(label->frame(), fnd::Rect(c.labelX, 29, 220, 32));
        EXPECT_EQ(label->textAlignment(), c.alignment);

        // Works on the label fetched above: its text is replaced and its top moves from 29 to 40 -
        // 16 = 24.
        UIViewActivity::showSearchIndicator(*view);
        EXPECT_EQ(label->text(), localizedText("WaitViewTypeSearchString"));
        EXPECT_EQ(label->frame(), fnd::Rect(c.rightToLeft ? 50 : 30, 24, 220, 32));
        EXPECT_EQ(label->textAlignment(), c.alignment);
        auto indicator = UIViewActivity::activityIndicator(*view);
        EXPECT_EQ(indicator->frame(), fnd::Rect(c.indicatorX, 30, 20, 20));
        EXPECT_EQ(indicator->activityIndicatorViewStyle(), ui::ActivityIndicatorViewStyle::White);
        UIViewActivity::hideSearchIndicator(*view);
        EXPECT_EQ(label->superview(), nullptr);
        EXPECT_EQ(indicator->superview(), nullptr);
    }
}

TEST_F(ViewActivityTest, TheEmptyLabelFadesIn) {
    auto view = ui::create<ui::View>(fnd::Rect(0, 0, 300, 400));
    auto label = UIViewActivity::emptyLabel(*view);
    label->setText("Nothing yet");
    UIViewActivity::showEmptyLabel(*view);
    // Lets the 1.3-second fade finish before the alpha is read.
    ui::testing::runUntilIdle();
    EXPECT_EQ(label->alpha(), 1);
    EXPECT_EQ(label->frame(), fnd::Rect(0, 0, 300, 400));
    UIViewActivity::showEmptyLabelOnTop(*view);
    EXPECT_EQ(label->frame(), fnd::Rect(0, 0, 300, 160));
    UIViewActivity::hideEmptyLabel(*view);
    // No idle run is needed first: the hide removes the label and sets its alpha within the call.
    EXPECT_EQ(label->superview(), nullptr);
    EXPECT_EQ(label->alpha(), 0);
}

}  // namespace
}  // namespace orv
