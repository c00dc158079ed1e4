/*
 * Checks the search bar pictures, their caching per theme and the way a bar takes them on. The
 * fixture registers a blue and a red theme, so a pixel's colour tells which theme a picture was
 * drawn in. Tests start in the blue theme and either switch to the red one or edit the current
 * theme's colours before asking for a picture.
 */
#include "app/kit/uikit/views/UISearchBarApplyTheme.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SearchBar.h"

namespace orv {
namespace {

// Pure channels, so a single red or blue pixel value identifies the theme.
const cg::Color kBlueTint(0, 0, 1);
const cg::Color kRedTint(1, 0, 0);

// Registers both themes before each test body runs. The tests expect theme_0 to be current until
// they switch.
class UISearchBarApplyThemeTest : public testing::UIKitTest {
protected:
    UISearchBarApplyThemeTest() {
        TestThemeSourceTheme blue;
        blue.namedColors["tintColor"] = kBlueTint;
        theme().setTheme("theme_0", blue);
        TestThemeSourceTheme red;
        red.namedColors["tintColor"] = kRedTint;
        theme().setTheme("theme_1", red);
    }
    using TestThemeSourceTheme = testing::TestThemeSource::Theme;
};

TEST_F(UISearchBarApplyThemeTest, TheFieldPictureIsARoundedFaintTintThatStretches) {
    auto picture = UISearchBarApplyTheme::themedSearchFieldBackgroundImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), fnd::Size(11, 36));
    // At scale 3 the 11 × 36 points become 33 × 108 pixels, so pixel (16, 54) is in the middle.
    EXPECT_EQ(picture->scale(), 3);
    EXPECT_EQ(picture->capInsets(), cg::EdgeInsets::uniform(5));
    EXPECT_EQ(picture->resizingMode(), cg::ImageResizingMode::Stretch);
    // The middle: blue at 0.12 (31 of 255); the very corner stays clear.
    const cg::Pixel middle = picture->pixelAt(16, 54);
    // Blue reads as full 255 although alpha is about 31: the pixel's colour is not multiplied by
    // its alpha.
    EXPECT_EQ(middle.blue, 255);
    EXPECT_NEAR(middle.alpha, 31, 1);
    EXPECT_EQ(picture->pixelAt(0, 0).alpha, 0);

    auto bar = UISearchBarApplyTheme::themedSearchBarBackgroundImage();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->size(), fnd::Size(1, 1));
    EXPECT_EQ(bar->pixelAt(1, 1).alpha, 0);
}

TEST_F(UISearchBarApplyThemeTest, PicturesAreDrawnOncePerThemeInThatThemesTint) {
    auto first = UISearchBarApplyTheme::themedSearchFieldBackgroundImage();
    // Compares the pointers: the second request must return the very same image, not an equal
    // drawing.
    EXPECT_EQ(UISearchBarApplyTheme::themedSearchFieldBackgroundImage(), first);
    // Counts stores under the key, so a needless redraw would show here even if the pixels agreed.
    EXPECT_EQ(theme().themedImageStores("SearchFieldBackgroundImage"), 1);

    theme().switchToTheme("theme_1");
    auto second = UISearchBarApplyTheme::themedSearchFieldBackgroundImage();
    // A repeat request in the new theme, which must hit the cache: the store count below rises to
    // 2, not 3.
    UISearchBarApplyTheme::themedSearchFieldBackgroundImage();
    EXPECT_NE(second, first);
    EXPECT_EQ(theme().themedImageStores("SearchFieldBackgroundImage"), 2);
    EXPECT_EQ(second->pixelAt(16, 54).red, 255);
    EXPECT_EQ(second->pixelAt(16, 54).blue, 0);
}

TEST_F(UISearchBarApplyThemeTest, ABarTakesThePicturesTheClearIconAndTheTint) {
    auto bar = ui::create<ui::SearchBar>(fnd::Rect(0, 0, 320, 56));
    UISearchBarApplyTheme::applyThemeToSearchBar(*bar);

    // Asked for after theming, this is the cached picture the bar already received, so comparing
    // pointers is enough.
    const auto background = UISearchBarApplyTheme::themedSearchBarBackgroundImage();
    for (auto position : {ui::BarPosition::Any, ui::BarPosition::Bottom, ui::BarPosition::Top,
                          ui::BarPosition::TopAttached}) {
        EXPECT_EQ(bar->backgroundImageForBarPosition(position, ui::BarMetrics::Default),
                  background);
    }
    EXPECT_EQ(bar->searchFieldBackgroundImageForState(ui::ControlStates::Normal),
              UISearchBarApplyTheme::themedSearchFieldBackgroundImage());
    auto clear = bar->imageForSearchBarIcon(ui::SearchBarIcon::Clear, ui::ControlStates::Normal);
    // Guards the dereferences below; it also shows that the icon resource was found.
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->renderingMode(), cg::ImageRenderingMode::AlwaysTemplate);
    EXPECT_EQ(clear->size(), fnd::Size(14, 14));

    const auto& field = bar->searchTextField();
    // The field's own tint is checked, which tells a tint set on it from one inherited from a
    // parent view.
    EXPECT_EQ(field->ownTintColor(), kBlueTint);
    EXPECT_EQ(field->textColor(), kBlueTint);
    ASSERT_NE(field->leftView(), nullptr);
    EXPECT_EQ(field->leftView()->tintColor(), kBlueTint);
}

TEST_F(UISearchBarApplyThemeTest, ARegisteredBarIsRethemedOnEverySwitch) {
    auto bar = ui::create<ui::SearchBar>(fnd::Rect(0, 0, 320, 56));
    // Registration is what ties the bar to theme switches; the test never calls the theming
    // itself.
    UIViewThemeTarget::addThemeTarget(*bar);
    theme().switchToTheme("theme_1");
    // Text colour and field picture are both checked, since one comes from the tint directly and
    // the other through the picture cache.
    EXPECT_EQ(bar->searchTextField()->textColor(), kRedTint);
    EXPECT_EQ(
        bar->searchFieldBackgroundImageForState(ui::ControlStates::Normal)->pixelAt(16, 54).red,
        255);
}

TEST_F(UISearchBarApplyThemeTest, WithoutATintTheFieldPictureIsClear) {
    // The colours must go before the first picture request, or a blue picture would already be
    // cached.
    theme().current().namedColors.clear();
    auto picture = UISearchBarApplyTheme::themedSearchFieldBackgroundImage();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixelAt(16, 54).alpha, 0);
    auto field = ui::create<ui::TextField>();
    UISearchBarApplyTheme::applyThemeToSearchTextField(*field);
    // The tint stays unset while the text falls back to black, so the two properties differ here.
    EXPECT_EQ(field->ownTintColor(), std::nullopt);
    EXPECT_EQ(field->textColor(), cg::Color::black());
}

// The field picture as a search bar stretches it (150 × 36) beside the
// picture itself, on white, at 3x.
TEST_F(UISearchBarApplyThemeTest, SearchFieldPictureGolden) {
    // Replaces the fixture's blue before anything is drawn, so the cached picture has this tint.
    theme().current().namedColors["tintColor"] = cg::Color(31 / 255.0, 111 / 255.0, 214 / 255.0);
    auto picture = UISearchBarApplyTheme::themedSearchFieldBackgroundImage();
    ASSERT_NE(picture, nullptr);
    // The canvas is 190 × 48 points. The natural picture covers x from 6 to 17 and the stretched
    // one from 30 to 180, so they do not overlap.
    auto canvas = cg::Context::createBitmap({190, 48}, 3, false);
    canvas->setFillColor(cg::Color::white());
    canvas->fillRect({0, 0, 190, 48});
    canvas->drawImageInRect(*picture, {6, 6, 11, 36});
    // Drawn wider than its own 11 points, so this is where the caps matter: the corners should
    // look the same as in the picture beside it.
    canvas->drawImageInRect(*picture, {30, 6, 150, 36});
    auto image = canvas->makeImage();
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/views/testing/goldens/SearchField.png")));
}

}  // namespace
}  // namespace orv
