#include "app/features/lists/guides/GuideEditView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/uikit/views/RoundCornerClipView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "app/kit/themes/testing/ShippedThemes.h"
#include "platform/graphics/Contrast.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/TextField.h"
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
        header_->setFrame({0, 100, window_->bounds().width(), 92});
        window_->addSubview(header_);
        window_->layoutIfNeeded();
        header_->setReturnStringHandler(
            [this](const std::string& text) { heard_.push_back(text); });
    }

    bool clearShown() const { return header_->isClearButtonShown(); }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<GuideEditView> header_;
    std::vector<std::string> heard_;
};

// Every intermediate text reaches the handler; the clear button shows exactly while the text
// is not empty; the clear button sends "" and the end of editing the final text. Text set by
// code is not reported.
TEST_F(GuideEditViewTest, TheHandlerHearsEveryTextAndTheClearButtonFollowsIt) {
    auto field = header_->nameField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->rightView(), header_->deleteButton());
    EXPECT_FALSE(clearShown());
    int selected = 0;
    header_->setOnTextFieldDidSelect([&](GuideEditView& view) {
        EXPECT_EQ(&view, header_.get());
        ++selected;
    });
    ASSERT_TRUE(ui::testing::tap(field));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(clearShown());
    ASSERT_TRUE(ui::testing::type("a"));
    EXPECT_TRUE(clearShown());
    ASSERT_TRUE(ui::testing::type("b"));
    ASSERT_TRUE(ui::testing::deleteBackward(2));
    EXPECT_FALSE(clearShown());
    EXPECT_EQ(heard_, (std::vector<std::string>{"a", "ab", "a", ""}));
    ASSERT_TRUE(ui::testing::type("Rent"));
    heard_.clear();
    ASSERT_TRUE(ui::testing::tap(header_->deleteButton()));
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(clearShown());
    EXPECT_EQ(heard_, std::vector<std::string>{""});
    ASSERT_TRUE(ui::testing::type("Gym"));
    heard_.clear();
    field->resignFirstResponder();
    EXPECT_EQ(heard_, std::vector<std::string>{"Gym"});
    EXPECT_FALSE(clearShown());
    heard_.clear();
    field->setText("Set by code");
    EXPECT_TRUE(heard_.empty());
}

// A built-in icon sits inside 12-point margins of its round background as given; a custom
// picture becomes a circle filling the whole area.
TEST_F(GuideEditViewTest, BuiltInIconsKeepMarginsAndCustomPicturesAreCircles) {
    int taps = 0;
    header_->setImageClickHandler([&] { ++taps; });
    ASSERT_TRUE(ui::testing::tap(header_->imageButton()));
    EXPECT_EQ(taps, 1);

    const double side = GuideEditView::kIconSide;
    auto background = header_->imageBackgroundView();
    ASSERT_TRUE(background);
    EXPECT_DOUBLE_EQ(background->cornerRadius(), side / 2);
    EXPECT_DOUBLE_EQ(header_->nameFieldBackgroundView()->cornerRadius(), 8);

    auto picture =
        cg::Image::imageWithPixels(4, 4, std::vector<cg::Pixel>(16, cg::Pixel{200, 0, 0, 255}));
    ASSERT_TRUE(picture);
    header_->setImage(picture->imageWithRenderingMode(cg::ImageRenderingMode::AlwaysTemplate),
                      true);
    auto view = header_->imageView();
    EXPECT_EQ(view->frame(), fnd::Rect(12, 12, side - 24, side - 24));
    EXPECT_EQ(view->image()->size(), picture->size());

    header_->setImage(picture, false);
    EXPECT_EQ(view->frame(), fnd::Rect(0, 0, side, side));
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size(), fnd::Size(side, side));
    // The corners of the circle are transparent, its centre is the picture.
    EXPECT_EQ(view->image()->pixelAt(0, 0).alpha, 0);
    const auto centre =
        view->image()->pixelAt(view->image()->pixelWidth() / 2, view->image()->pixelHeight() / 2);
    EXPECT_EQ(centre.alpha, 255);
    EXPECT_GT(centre.red, 150);
}

// The icon sits on the left, centred; the rounded name background fills the rest of the row;
// a hairline runs along the bottom.
TEST_F(GuideEditViewTest, TheLayoutPlacesIconNameAndHairline) {
    const double width = header_->bounds().width();
    const double side = GuideEditView::kIconSide;
    EXPECT_EQ(header_->imageBackgroundView()->frame(), fnd::Rect(15, (92 - side) / 2, side, side));
    EXPECT_EQ(header_->imageButton()->frame(), header_->imageBackgroundView()->frame());
    EXPECT_EQ(header_->nameFieldBackgroundView()->frame(),
              fnd::Rect(15 + side + 12, (92 - 44) / 2, width - 15 - side - 12 - 15, 44));
    EXPECT_EQ(header_->separatorView()->frame(), fnd::Rect(0, 92 - 0.5, width, 0.5));
}

// In a dark theme with a light tint the name and its clear button stand out from the band they
// lie on by 4.5:1: the band is opaque, the name and the button black or white. The tint on a
// see-through tint band read at about 2.4:1 there.
TEST_F(GuideEditViewTest, TheNameReadsOnItsBand) {
    auto& current = theme().current();
    current.namedColors["tintColor"] = cg::Color(64 / 255.0, 214 / 255.0, 224 / 255.0);
    current.colors["popoverColor"] = cg::Color(30 / 255.0, 74 / 255.0, 94 / 255.0);
    current.placeholderAlpha = 0.5;
    header_->applyTheme();
    const auto band = header_->nameFieldBackgroundView()->fillColor();
    ASSERT_TRUE(band);
    EXPECT_EQ(band->alpha(), 1);
    EXPECT_GE(cg::contrastRatio(header_->nameField()->textColor(), *band), 4.5);
    ASSERT_TRUE(header_->deleteButton());
    EXPECT_GE(cg::contrastRatio(header_->deleteButton()->tintColor(), *band), 4.5);
}

// The same under each of the ten shipped themes.
TEST_F(GuideEditViewTest, TheNameReadsOnItsBandInEveryShippedTheme) {
    const auto checked = forEachShippedTheme(theme(), [&](const std::string&) {
        header_->applyTheme();
        const auto band = header_->nameFieldBackgroundView()->fillColor();
        ASSERT_TRUE(band);
        EXPECT_EQ(band->alpha(), 1);
        EXPECT_GE(cg::contrastRatio(header_->nameField()->textColor(), *band), 4.5);
        ASSERT_TRUE(header_->deleteButton());
        EXPECT_GE(cg::contrastRatio(header_->deleteButton()->tintColor(), *band), 4.5);
    });
    EXPECT_EQ(checked, 10u);
}

}  // namespace
}  // namespace orv
