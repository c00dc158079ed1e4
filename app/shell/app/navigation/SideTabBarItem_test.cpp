/*
 * Checks that an item's views follow its stored values through selection and title hiding. Each
 * item is made bare, without a window or layout pass, so the tests read the image, text, colour
 * and constraint constant directly. The theme colours come from the fixture.
 */
#include "app/shell/app/navigation/SideTabBarItem.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Context.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {
namespace {

// Nothing is drawn in these bitmaps, so two of them differ only in being separate objects, and
// that is what the picture comparison relies on.
cg::ImagePtr picture() {
    return cg::Context::createBitmap({4, 4}, 1)->makeImage();
}

class SideTabBarItemTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        testing::UIKitTest::SetUp();
        // Set after the base SetUp and given different values, so a title that took the wrong one
        // of the two colours would show.
        theme().current().namedColors["tintColor"] = kTint;
        theme().current().colors["barShadowColor"] = kBarShadow;
    }
    const cg::Color kTint{0.9, 0.2, 0.1, 1};
    const cg::Color kBarShadow{0.4, 0.4, 0.4, 1};
};

// The picture and the title's colour by selection, with and without a
// selected picture, whichever order the pictures and the selection come in.
TEST_F(SideTabBarItemTest, SelectionPicksThePictureAndTheTitleColour) {
    const auto normal = picture();
    const auto selectedPicture = picture();
    struct Case {
        bool withSelectedImage;
        bool selected;
        bool selectBeforePictures;
    };
    // In the last case the item is deselected first and then gets both pictures: the selected one
    // must only be stored, and the normal one stays on show.
    for (const Case& c :
         {Case{false, true, false}, Case{true, true, false}, Case{true, false, false},
          Case{false, false, false}, Case{true, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << c.withSelectedImage << c.selected << c.selectBeforePictures);
        auto item = ui::create<SideTabBarItem>();
        if (c.selectBeforePictures) {
            item->setSelected(c.selected);
        }
        item->setImage(normal);
        if (c.withSelectedImage) {
            item->setSelectedImage(selectedPicture);
        }
        if (!c.selectBeforePictures) {
            item->setSelected(c.selected);
        }
        // A selected item without a selected picture is expected to fall back to the normal one.
        const auto expected = c.selected && c.withSelectedImage ? selectedPicture : normal;
        EXPECT_EQ(item->imageView()->image(), expected);
        if (!c.selectBeforePictures) {
            EXPECT_EQ(item->titleLabel()->textColor(), c.selected ? kTint : kBarShadow);
        }
    }
}

TEST_F(SideTabBarItemTest, HidingTheTitleEmptiesTheLabelAndCentresThePicture) {
    auto item = ui::create<SideTabBarItem>();
    item->setTitle("Reports");
    EXPECT_EQ(item->titleLabel()->text(), "Reports");
    EXPECT_EQ(item->imageCenterYConstraint()->constant(), SideTabBarItem::kImageOffsetWithTitle);

    item->setHideTitle(true);
    EXPECT_EQ(item->titleLabel()->text(), "");
    EXPECT_EQ(item->imageCenterYConstraint()->constant(), 0);
    // A title set while hidden is kept for later.
    item->setTitle("Budget");
    // The label stays empty although title() already gives the new text.
    EXPECT_EQ(item->titleLabel()->text(), "");
    EXPECT_EQ(item->title(), "Budget");

    item->setHideTitle(false);
    // The label must show the title set while it was hidden, not the "Reports" it held before.
    EXPECT_EQ(item->titleLabel()->text(), "Budget");
    EXPECT_EQ(item->imageCenterYConstraint()->constant(), SideTabBarItem::kImageOffsetWithTitle);
}

}  // namespace
}  // namespace orv
