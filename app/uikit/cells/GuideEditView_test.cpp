/*
 * Puts a header loaded from its registered layout into a visible window and drives it with
 * simulated taps and typing. The fixture records what the return-string handler hears; the tests
 * compare those texts, the icon's rendering mode and corner radius, and the frames after layout.
 */
#include "app/uikit/cells/GuideEditView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

class GuideEditViewTest : public testing::UIKitTest {
protected:
    GuideEditViewTest() {
        window_ = ui::create<ui::Window>(ui::Environment::current().screenBounds());
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        header_ = ui::Layouts::firstOfClass<GuideEditView>(GuideEditView::kClassName);
        // The height of 92 is the one the layout test counts on: a 44-point icon centred in it
        // starts at (92 - 44) / 2 = 24.
        header_->setFrame({0, 100, window_->bounds().width(), 92});
        window_->addSubview(header_);
        window_->layoutIfNeeded();
        // Installed last, so heard_ starts empty whatever loading and laying out the view did to
        // the field.
        header_->setReturnStringHandler(
            [this](const std::string& text) { heard_.push_back(text); });
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<GuideEditView> header_;
    std::vector<std::string> heard_;
};

// Every change of the name by input reaches the handler with the whole text; text set by code
// does not.
TEST_F(GuideEditViewTest, TheHandlerHearsTheNameAfterEveryInput) {
    auto field = header_->nameField();
    ASSERT_TRUE(field);
    field->setText("Old");
    EXPECT_TRUE(heard_.empty());
    // The tap gives the field the focus; typing goes to the focused field.
    ASSERT_TRUE(ui::testing::tap(field));
    ASSERT_TRUE(ui::testing::type(" card"));
    ASSERT_TRUE(ui::testing::deleteBackward(2));
    // Typing reports once per character and so does deleting: five texts for " card", then two
    // shorter ones. "Old" alone is absent because code set it.
    EXPECT_EQ(heard_, (std::vector<std::string>{"Old ", "Old c", "Old ca", "Old car", "Old card",
                                                "Old car", "Old ca"}));
    field->clearText();
    EXPECT_EQ(heard_.back(), "");
}

TEST_F(GuideEditViewTest, TheIconTapAsksForAnotherIconAndCustomPicturesAreRounded) {
    int taps = 0;
    header_->setImageClickHandler([&] { ++taps; });
    ASSERT_TRUE(ui::testing::tap(header_->imageButton()));
    EXPECT_EQ(taps, 1);

    auto picture =
        cg::Image::imageWithPixels(2, 2, std::vector<cg::Pixel>(4, cg::Pixel{0, 0, 0, 255}));
    ASSERT_TRUE(picture);
    // The same picture is set twice, so only the flag can account for the different result.
    header_->setImage(picture, true);
    auto shown = header_->imageButton()->imageForState(ui::ControlStates::Normal);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    EXPECT_DOUBLE_EQ(header_->imageButton()->layer()->cornerRadius(), 0);
    header_->setImage(picture, false);
    shown = header_->imageButton()->imageForState(ui::ControlStates::Normal);
    EXPECT_EQ(shown->renderingMode(), cg::ImageRenderingMode::AlwaysOriginal);
    // Half of the 44-point side, 22, turns the square icon into a circle.
    EXPECT_DOUBLE_EQ(header_->imageButton()->layer()->cornerRadius(), GuideEditView::kIconSide / 2);
}

// The icon sits on the left, centred; the name fills the rest of the row at the icon's height;
// a hairline runs along the bottom.
TEST_F(GuideEditViewTest, TheLayoutPlacesIconNameAndHairline) {
    const double width = header_->bounds().width();
    const double side = GuideEditView::kIconSide;
    const fnd::Rect icon = header_->imageButton()->frame();
    EXPECT_EQ(icon, fnd::Rect(15, (92 - side) / 2, side, side));
    const fnd::Rect name = header_->nameField()->frame();
    // With a width of 320 the name starts at 71 and is 234 wide, leaving 15 points at the right.
    EXPECT_EQ(name, fnd::Rect(15 + side + 12, (92 - side) / 2, width - 15 - side - 12 - 15, side));
    EXPECT_EQ(header_->separatorView()->frame(), fnd::Rect(0, 92 - 0.5, width, 0.5));
}

}  // namespace
}  // namespace orv
