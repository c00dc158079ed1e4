/*
 * Checks which properties a receiver takes from a placeholder and which it keeps, for plain views,
 * labels, text fields and image views. Sources mostly come from the fixture's placeholder(), which
 * gives them a fixed frame, background, tint and content mode; the tests add what belongs to the
 * kind, copy through UIViewCopy::copyMainPropertyFrom and compare. Receivers are given differing
 * values beforehand where a test has to show that something was left alone.
 */
#include "app/kit/uikit/views/UIViewCopy.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace orv {
namespace {

const cg::Color kRed(1, 0, 0);
const cg::Color kGreen(0, 1, 0);
const cg::Color kBlue(0, 0, 1);
const cg::Color kGrey(0.5, 0.5, 0.5);

// Pairs a source maker with a matching check: the values set in placeholder() are the ones
// expectViewProperties() looks for, so the two must change together.
class UIViewCopyTest : public testing::UIKitTest {
protected:
    // Gives a source the view properties every copy takes.
    template <typename T>
    std::shared_ptr<T> placeholder() {
        auto source = ui::create<T>(fnd::Rect(10, 20, 30, 40));
        source->setBackgroundColor(kRed);
        source->setTintColor(kGreen);
        source->setContentMode(ui::ContentMode::Center);
        return source;
    }
    // Covers just the frame and the tint, which all the receivers tested with it take. Background
    // and content mode are left to the tests, because a label keeps its own.
    void expectViewProperties(const ui::View& view) {
        EXPECT_EQ(view.frame(), fnd::Rect(10, 20, 30, 40));
        // Reads the view's own tint, not the shown one, so a tint merely inherited from a
        // superview would not pass.
        EXPECT_EQ(view.ownTintColor(), kGreen);
    }
};

TEST_F(UIViewCopyTest, APlainViewTakesFrameBackgroundTintAndContentMode) {
    auto container = ui::create<ui::View>();
    // The source gets no tint itself and shows the container's blue. The receiver has no
    // superview, so blue as its own tint can only have come through the copy.
    container->setTintColor(kBlue);
    auto source = ui::create<ui::View>(fnd::Rect(1, 2, 3, 4));
    container->addSubview(source);  // shows its container's tint

    auto view = ui::create<ui::View>();
    UIViewCopy::copyMainPropertyFrom(*view, *source);
    EXPECT_EQ(view->frame(), fnd::Rect(1, 2, 3, 4));
    EXPECT_EQ(view->ownTintColor(), kBlue);

    auto full = placeholder<ui::View>();
    // Copies onto the same view again: the second source has to replace the frame and tint left by
    // the first.
    UIViewCopy::copyMainPropertyFrom(*view, *full);
    expectViewProperties(*view);
    EXPECT_EQ(view->backgroundColor(), kRed);
    EXPECT_EQ(view->contentMode(), ui::ContentMode::Center);
}

TEST_F(UIViewCopyTest, ALabelKeepsItsBackgroundAndContentModeAndTakesTheText) {
    auto source = placeholder<ui::Label>();
    source->setText("Total");
    source->setFont(fnd::Font::boldSystemFontOfSize(13));
    source->setTextColor(kBlue);
    source->setNumberOfLines(2);
    source->setTextAlignment(fnd::TextAlignment::Right);

    auto label = ui::create<ui::Label>();
    // Grey and Bottom differ from the placeholder's red and Center, so a copy that took either
    // over would fail the checks below.
    label->setBackgroundColor(kGrey);
    label->setContentMode(ui::ContentMode::Bottom);
    UIViewCopy::copyMainPropertyFrom(*label, *source);
    expectViewProperties(*label);
    EXPECT_EQ(label->backgroundColor(), kGrey);
    EXPECT_EQ(label->contentMode(), ui::ContentMode::Bottom);
    EXPECT_EQ(label->text(), "Total");
    EXPECT_EQ(label->font(), fnd::Font::boldSystemFontOfSize(13));
    EXPECT_EQ(label->textColor(), kBlue);
    EXPECT_EQ(label->numberOfLines(), 2);
    EXPECT_EQ(label->textAlignment(), fnd::TextAlignment::Right);

    // From a text field: no number of lines.
    auto field = placeholder<ui::TextField>();
    // The label still holds 2 lines from the copy above. A text field has no such number to give,
    // so 2 must survive while text and font change.
    field->setText("Amount");
    field->setFont(fnd::Font::systemFontOfSize(11));
    UIViewCopy::copyMainPropertyFrom(*label, *field);
    EXPECT_EQ(label->text(), "Amount");
    EXPECT_EQ(label->font(), fnd::Font::systemFontOfSize(11));
    EXPECT_EQ(label->numberOfLines(), 2);
}

TEST_F(UIViewCopyTest, ATextFieldTakesTextColourAndAlignmentButNotTheFont) {
    // Runs the same expectations for both kinds of source, since a text field can stand in for a
    // label and the other way round.
    for (bool fromLabel : {false, true}) {
        SCOPED_TRACE(fromLabel ? "from a label" : "from a text field");
        // Held as a plain View, so the copy has to find out the source's kind at run time.
        std::shared_ptr<ui::View> source;
        if (fromLabel) {
            auto label = placeholder<ui::Label>();
            label->setText("Payee");
            label->setTextColor(kBlue);
            label->setTextAlignment(fnd::TextAlignment::Center);
            label->setFont(fnd::Font::systemFontOfSize(30));
            source = label;
        } else {
            auto field = placeholder<ui::TextField>();
            field->setText("Payee");
            field->setTextColor(kBlue);
            field->setTextAlignment(fnd::TextAlignment::Center);
            field->setFont(fnd::Font::systemFontOfSize(30));
            source = field;
        }
        auto field = ui::create<ui::TextField>();
        // Read before the copy, as the value that must still be there afterwards; both sources
        // carry a 30 point font that is not to be taken over.
        const fnd::Font font = field->font();
        UIViewCopy::copyMainPropertyFrom(*field, *source);
        expectViewProperties(*field);
        EXPECT_EQ(field->backgroundColor(), kRed);
        EXPECT_EQ(field->text(), "Payee");
        EXPECT_EQ(field->textColor(), kBlue);
        EXPECT_EQ(field->textAlignment(), fnd::TextAlignment::Center);
        EXPECT_EQ(field->font(), font);
    }
}

TEST_F(UIViewCopyTest, AnImageViewTakesThePicture) {
    auto picture = cg::Image::imageWithPixels(1, 1, {cg::Pixel{1, 2, 3, 255}});
    auto source = placeholder<ui::ImageView>();
    source->setImage(picture);
    auto imageView = ui::create<ui::ImageView>();
    UIViewCopy::copyMainPropertyFrom(*imageView, *source);
    expectViewProperties(*imageView);
    EXPECT_EQ(imageView->image(), picture);

    // A placeholder that is no image view leaves the picture alone.
    UIViewCopy::copyMainPropertyFrom(*imageView, *placeholder<ui::View>());
    // The receiver still shows the picture from the first copy, although the second source had
    // none to offer.
    EXPECT_EQ(imageView->image(), picture);
}

}  // namespace
}  // namespace orv
