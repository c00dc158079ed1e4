/*
 * Checks the picture palette from the outside: a test puts pictures, colours or flags into the
 * fixture's current theme, calls a static accessor of UIImageOrvane, and compares the answer with
 * what cachedImage holds and with how often the theme was asked. The picture cache belongs to the
 * process and not to a test, so loops that change the device empty it between cases. Sizes are in
 * points while pixelAt counts pixels, so at the usual scale of 3 pixel row 135 lies 45 points
 * down. The last test runs at scale 1 and compares a whole background with a stored picture.
 */
#include "app/kit/uikit/views/UIImageOrvane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// The tint is written twice, as a colour with channels from 0 to 1 and as the pixel it draws, so
// the two must be changed together: blue 1 becomes 255.
const cg::Color kPaletteTint(0, 0, 1);
constexpr cg::Pixel kPaletteTintPixel{0, 0, 255, 255};
constexpr cg::Pixel kPicturePixel{200, 100, 50, 255};

// Width and height are pixels here, so at the default scale of 1 a 375 by 812 picture also
// measures 375 by 812 points. The width is widened to size_t before the multiplication so that the
// product is not computed in int.
cg::ImagePtr solid(int width, int height, cg::Pixel pixel, double scale = 1) {
    return cg::Image::imageWithPixels(width, height,
                                      std::vector<cg::Pixel>(size_t(width) * height, pixel), scale);
}

class UIImageOrvaneTest : public testing::UIKitTest {
protected:
    // GoogleTest builds a new fixture for each test, so the tint is in place before the body runs
    // and a test may replace it without touching the next one.
    UIImageOrvaneTest() { theme().current().namedColors["tintColor"] = kPaletteTint; }
};

TEST_F(UIImageOrvaneTest, AssetPicturesComeAtTheScreensScaleAndTheCachedOnesStay) {
    auto overdue = UIImageOrvane::overdueTransactionImage();
    ASSERT_NE(overdue, nullptr);
    EXPECT_EQ(overdue->scale(), 3);
    // Twelve points at scale 3 means an asset of 36 by 36 pixels.
    EXPECT_EQ(overdue->size(), fnd::Size(12, 12));
    EXPECT_EQ(UIImageOrvane::cachedImage("overdueTransactionImage"), overdue);
    // Pictures are compared by pointer, so a second picture with equal pixels would fail here.
    EXPECT_EQ(UIImageOrvane::overdueTransactionImage(), overdue);

    struct Case {
        const char* key;
        cg::ImagePtr (*accessor)();
        cg::ImageRenderingMode mode;
    };
    using M = cg::ImageRenderingMode;
    // The table holds function pointers and not pictures, so an accessor runs inside the loop,
    // under the trace that names its key.
    const Case cached[] = {
        {"navigationBarBackground", &UIImageOrvane::navigationBarBackgroundImage, M::Automatic},
        {"registeredTransactionImageTemplate", &UIImageOrvane::registeredTransactionImageTemplate,
         M::AlwaysTemplate},
        {"frequentTransactionImageTemplate", &UIImageOrvane::frequentTransactionImageTemplate,
         M::AlwaysTemplate},
        {"balanceImportedTransactionImage", &UIImageOrvane::balanceImportedTransactionImage,
         M::Automatic},
        {"defaultCategoryImageIn", &UIImageOrvane::defaultCategoryImageIn, M::AlwaysTemplate},
        {"defaultCategoryImageOut", &UIImageOrvane::defaultCategoryImageOut, M::AlwaysTemplate},
        {"leftAccessoryArrowImage", &UIImageOrvane::leftAccessoryArrowImage, M::Automatic},
    };
    for (const auto& c : cached) {
        SCOPED_TRACE(c.key);
        auto image = c.accessor();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->renderingMode(), c.mode);
        // The cached pointer is the returned one, so the rendering mode checked above belongs to
        // the cached picture too, and a later call need not set it again.
        EXPECT_EQ(UIImageOrvane::cachedImage(c.key), image);
    }
    // The large marks and the attachment mark are made anew on every call.
    ASSERT_NE(UIImageOrvane::largeOverdueTransactionImage(), nullptr);
    EXPECT_EQ(UIImageOrvane::largeOverdueTransactionImage()->size(), fnd::Size(24, 24));
    EXPECT_NE(UIImageOrvane::transactionWithAttachmentsImage(), nullptr);
    // Asked for after the calls above, so an empty entry shows that the large mark was not stored.
    EXPECT_EQ(UIImageOrvane::cachedImage("largeOverdueTransactionImage"), nullptr);
}

TEST_F(UIImageOrvaneTest, ArrowsMirrorInRightToLeftLayouts) {
    EXPECT_TRUE(UIImageOrvane::leftAccessoryArrowImage()->flipsForRightToLeftLayoutDirection());
    EXPECT_TRUE(UIImageOrvane::leftBackNavigationImage()->flipsForRightToLeftLayoutDirection());
    EXPECT_FALSE(UIImageOrvane::overdueTransactionImage()->flipsForRightToLeftLayoutDirection());
}

TEST_F(UIImageOrvaneTest, AMissingAssetIsNotCachedAndIsLookedForAgain) {
    // The folder list is shared by the process, so it is saved here and put back below; left
    // empty, it would hide the asset pictures from later tests.
    const auto folders = cg::Image::namedImageFolders();
    cg::Image::setNamedImageFolders({});
    EXPECT_EQ(UIImageOrvane::plannedTransactionImage(), nullptr);
    EXPECT_EQ(UIImageOrvane::cachedImage("plannedTransactionImage"), nullptr);
    cg::Image::setNamedImageFolders(folders);
    // Had the first failure been remembered, this call would still answer none although the
    // folders are back.
    EXPECT_NE(UIImageOrvane::plannedTransactionImage(), nullptr);
}

TEST_F(UIImageOrvaneTest, BarPicturesAreOnePointAtTheScreensScale) {
    // The colour must be set before the table below, because its initialisers call the accessors
    // at once.
    theme().current().colors["barShadowColor"] = cg::Color(1, 0, 0);
    struct Case {
        cg::ImagePtr image;
        cg::Pixel pixel;
    };
    const Case cases[] = {
        {UIImageOrvane::barShadowImage(), {255, 0, 0, 255}},
        {UIImageOrvane::barHideImage(), {0, 0, 0, 0}},
        {UIImageOrvane::whiteModeBarHideImage(), {255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.image, nullptr);
        EXPECT_EQ(c.image->size(), fnd::Size(1, 1));
        EXPECT_EQ(c.image->scale(), 3);
        // One point at scale 3 is a square of 3 by 3 pixels, and (1, 1) is its middle one.
        EXPECT_EQ(c.image->pixelAt(1, 1), c.pixel);
    }
}

TEST_F(UIImageOrvaneTest, TabBarIconsAreTheThemesAndAreAskedForEveryTime) {
    auto icon = solid(30, 30, kPicturePixel);
    theme().current().images["tabBarTools_active"] = icon;
    EXPECT_EQ(UIImageOrvane::tabBarMoreActiveImage(), icon);
    EXPECT_EQ(UIImageOrvane::tabBarMoreActiveImage(), icon);
    // Two calls make two lookups, so the palette adds no cache of its own in front of the theme.
    EXPECT_EQ(theme().imageLookups("tabBarTools_active"), 2);
    EXPECT_EQ(UIImageOrvane::tabBarBillsImage(), nullptr);
    // A missing icon has been asked for as well: the lookup is counted although the answer is
    // none.
    EXPECT_EQ(theme().imageLookups("tabBarToday_inactive"), 1);
}

TEST_F(UIImageOrvaneTest, BackgroundKeysNameOrientationAndDevice) {
    using O = cg::InterfaceOrientation;
    struct Case {
        bool pad;
        O orientation;
        const char* expected;
    };
    // Upside down shares the portrait key and both landscape directions share the landscape one.
    // An unknown orientation is decided by the device, which is why it appears once for a phone
    // and once for a tablet.
    const Case cases[] = {
        {false, O::Portrait, "backgroundPortrait~iPhone"},
        {false, O::PortraitUpsideDown, "backgroundPortrait~iPhone"},
        {false, O::LandscapeLeft, "backgroundLandscape~iPhone"},
        {false, O::Unknown, "backgroundPortrait~iPhone"},
        {true, O::Unknown, "backgroundLandscape~iPad"},
        {true, O::LandscapeRight, "backgroundLandscape~iPad"},
        {true, O::Portrait, "backgroundPortrait~iPad"},
    };
    for (const auto& c : cases) {
        // The device is read when the key is built, so the environment must be set before the
        // call.
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        EXPECT_EQ(UIImageOrvane::backgroundThemeKey(c.orientation), c.expected);
    }
}

TEST_F(UIImageOrvaneTest, ABackgroundOfTheTargetSizeIsTheThemesOwnAndIsNotCached) {
    // This picture already has the target size of 375 by 812 points, so there is nothing to fit.
    auto exact = solid(375, 812, kPicturePixel);
    theme().current().images["backgroundPortrait~iPhone"] = exact;
    theme().current().needDrawStatusBarBackground = true;
    // The same pointer comes back although the band is switched on: an exact fit is handed out as
    // it is, with no band drawn over it.
    EXPECT_EQ(UIImageOrvane::viewControllerBackgroundImage(), exact);
    // A cache key is the theme key followed by the size in braces. The entry is empty because the
    // theme already holds this picture.
    EXPECT_EQ(UIImageOrvane::cachedImage("backgroundPortrait~iPhone{375, 812}"), nullptr);
}

TEST_F(UIImageOrvaneTest, OtherBackgroundsAreFittedAndCachedByThemeKeyAndSize) {
    // At 100 by 100 the picture misses the target size, which forces a new one to be drawn and
    // cached.
    theme().current().images["backgroundPortrait~iPhone"] = solid(100, 100, kPicturePixel);
    auto fitted = UIImageOrvane::viewControllerBackgroundImage();
    ASSERT_NE(fitted, nullptr);
    EXPECT_EQ(fitted->size(), fnd::Size(375, 812));
    EXPECT_EQ(UIImageOrvane::cachedImage("backgroundPortrait~iPhone{375, 812}"), fitted);
    // Row 10 at scale 3 is a little over 3 points down, well inside the 44 points a band would
    // cover on this phone.
    EXPECT_EQ(fitted->pixelAt(10, 10), kPicturePixel);  // no band

    // The main window's size wins over the screen's.
    shell().setWindow(ui::create<ui::Window>(fnd::Rect(0, 0, 320, 480)));
    auto windowed = UIImageOrvane::viewControllerBackgroundImage();
    ASSERT_NE(windowed, nullptr);
    EXPECT_EQ(windowed->size(), fnd::Size(320, 480));
    EXPECT_EQ(UIImageOrvane::cachedImage("backgroundPortrait~iPhone{320, 480}"), windowed);
    // One lookup was made for 375 by 812 and one for 320 by 480: the size is part of the cache
    // key, so a new window size misses the cache and goes back to the theme.
    EXPECT_EQ(theme().imageLookups("backgroundPortrait~iPhone"), 2);
    UIImageOrvane::viewControllerBackgroundImage();
    // The count stays at 2 because the cache is consulted before the theme.
    EXPECT_EQ(theme().imageLookups("backgroundPortrait~iPhone"), 2);  // from the cache

    UIImageOrvane::clearCache();
    EXPECT_EQ(UIImageOrvane::cachedImage("backgroundPortrait~iPhone{320, 480}"), nullptr);
}

TEST_F(UIImageOrvaneTest, EachOrientationAndSizeKeepsItsOwnBackgroundInAnyOrder) {
    // Asked for in turns, each answer is the picture of its own key and size, and one asked for
    // again is the one cached for it, however many others came between.
    using O = cg::InterfaceOrientation;
    constexpr cg::Pixel kLandscapePixel{10, 20, 30, 255};
    theme().current().images["backgroundPortrait~iPhone"] = solid(100, 100, kPicturePixel);
    theme().current().images["backgroundLandscape~iPhone"] = solid(100, 100, kLandscapePixel);
    struct Case {
        O orientation;
        fnd::Size window;
        const char* key;
        cg::Pixel pixel;
    };
    // The third and fifth rows repeat the first, once after another size and once after another
    // orientation. A cache that kept just the latest picture, or left one of the two out of its
    // key, would fail on them.
    const Case cases[] = {
        {O::Portrait, {375, 812}, "backgroundPortrait~iPhone{375, 812}", kPicturePixel},
        {O::Portrait, {320, 480}, "backgroundPortrait~iPhone{320, 480}", kPicturePixel},
        {O::Portrait, {375, 812}, "backgroundPortrait~iPhone{375, 812}", kPicturePixel},
        {O::LandscapeLeft, {375, 812}, "backgroundLandscape~iPhone{375, 812}", kLandscapePixel},
        {O::Portrait, {375, 812}, "backgroundPortrait~iPhone{375, 812}", kPicturePixel},
        {O::LandscapeLeft, {320, 480}, "backgroundLandscape~iPhone{320, 480}", kLandscapePixel},
    };
    std::map<std::string, cg::ImagePtr> first;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The target size comes from this window and is not turned with the orientation, so the
        // landscape rows expect the window's own width and height.
        shell().setWindow(
            ui::create<ui::Window>(fnd::Rect(0, 0, c.window.width, c.window.height)));
        auto picture = UIImageOrvane::viewControllerBackgroundImageForInterfaceOrientation(
            c.orientation);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->size(), c.window);
        EXPECT_EQ(picture->pixelAt(10, 10), c.pixel);
        EXPECT_EQ(UIImageOrvane::cachedImage(c.key), picture);
        // emplace leaves an existing entry alone, so the map keeps the first picture made for a
        // key and the next line compares a repeated answer with that one.
        first.emplace(c.key, picture);
        EXPECT_EQ(first.at(c.key), picture);
    }
    // Four portrait rows hold two different sizes, so there are two lookups; the two landscape
    // rows differ in size and also need two.
    EXPECT_EQ(theme().imageLookups("backgroundPortrait~iPhone"), 2);
    EXPECT_EQ(theme().imageLookups("backgroundLandscape~iPhone"), 2);
}

TEST_F(UIImageOrvaneTest, TheStatusBarBandIsTallerOnPhonesWithALongScreen) {
    struct Case {
        const char* name;
        ui::Environment environment;
        double band;
    };
    auto pad = ui::Environment::pad();
    const Case cases[] = {
        {"375 x 812", ui::Environment::phone(), 44},
        {"375 x 667", ui::Environment::classicPhone(), 20},
        {"tablet", pad, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.environment);
        // The cache outlives the change of device, so it is emptied to make sure each case draws
        // its own picture.
        UIImageOrvane::clearCache();
        const fnd::Size screen = c.environment.screenSize;
        // The assignment replaces the whole picture table. Both device keys are filled because the
        // cases cover phones and a tablet.
        theme().current().images = {{"backgroundPortrait~iPhone", solid(10, 10, kPicturePixel)},
                                    {"backgroundPortrait~iPad", solid(10, 10, kPicturePixel)}};
        theme().current().needDrawStatusBarBackground = true;
        auto image = UIImageOrvane::viewControllerBackgroundImageForInterfaceOrientation(
            cg::InterfaceOrientation::Portrait);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->size(), screen);
        const double scale = c.environment.screenScale;
        // The samples are taken in the middle column, one point above and one point below the
        // lower edge of the band. For a band of 44 points at scale 3 the edge is at row 132 and
        // the samples are at rows 129 and 135.
        const int x = int(screen.width * scale / 2);
        EXPECT_EQ(image->pixelAt(x, int((c.band - 1) * scale)), kPaletteTintPixel);
        EXPECT_EQ(image->pixelAt(x, int((c.band + 1) * scale)), kPicturePixel);
    }
}

TEST_F(UIImageOrvaneTest, WithoutAPictureTheBandAloneIsDrawnWhenAskedFor) {
    EXPECT_EQ(UIImageOrvane::viewControllerBackgroundImage(), nullptr);
    // The absence must not be cached: the key stays the same when the flag is switched on below,
    // and a stored empty answer would hide the band.
    EXPECT_EQ(UIImageOrvane::cachedImage("backgroundPortrait~iPhone{375, 812}"), nullptr);

    theme().current().needDrawStatusBarBackground = true;
    auto band = UIImageOrvane::viewControllerBackgroundImage();
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->pixelAt(10, 10), kPaletteTintPixel);
    // Row 200 is about 67 points down, past the 44 points of the band, and stays clear because
    // there is no picture to fill it.
    EXPECT_EQ(band->pixelAt(10, 200), (cg::Pixel{0, 0, 0, 0}));
}

TEST_F(UIImageOrvaneTest, TheTabBarShowsTheBottomStripOfTheBackground) {
    // Top half white, bottom half the picture colour, 375 x 812 points.
    std::vector<cg::Pixel> pixels(375 * 812, kPicturePixel);
    // Pixels are stored row by row, so the first 375 × 406 of them are the upper half of the 812
    // rows.
    std::fill(pixels.begin(), pixels.begin() + 375 * 406, cg::Pixel{255, 255, 255, 255});
    theme().current().images["backgroundPortrait~iPhone"] =
        cg::Image::imageWithPixels(375, 812, pixels);
    theme().current().images["backgroundPortrait~iPad"] =
        cg::Image::imageWithPixels(375, 812, pixels);

    struct Case {
        const char* name;
        ui::Environment environment;
        double height;
    };
    auto padWithIndicator = ui::Environment::pad();
    padWithIndicator.safeAreaInsets.bottom = 20;
    auto phoneWithout = ui::Environment::phone();
    phoneWithout.safeAreaInsets.bottom = 0;
    // The phone adds its whole bottom inset of 34 to the bar's 49 points, which gives 83. The
    // tablet has an inset of 20 but is expected to add 16, which gives 65.
    const Case cases[] = {
        {"phone with a home indicator", ui::Environment::phone(), 49 + 34},
        {"phone without", phoneWithout, 49},
        {"tablet with a home indicator", padWithIndicator, 49 + 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.environment);
        // The application object and the picture cache are shared by the process, so both are put
        // back before the next case makes its window.
        ui::Application::sharedApplication()->reset();
        UIImageOrvane::clearCache();
        auto window = ui::create<ui::Window>();
        window->makeKeyAndVisible();
        auto strip = UIImageOrvane::tabBarBackgroundImageForInterfaceOrientation(
            cg::InterfaceOrientation::Portrait);
        ASSERT_NE(strip, nullptr);
        const auto background = UIImageOrvane::viewControllerBackgroundImageForInterfaceOrientation(
            cg::InterfaceOrientation::Portrait);
        EXPECT_EQ(strip->size(), fnd::Size(background->size().width, c.height));
        // A pixel near the top of the strip already has the colour of the lower half. A strip cut
        // from the top of the background would be white here.
        EXPECT_EQ(strip->pixelAt(2, 2), kPicturePixel);
    }
}

TEST_F(UIImageOrvaneTest, WithoutABackgroundTheTabBarIsClearAndScreenWide) {
    // Unlike the screen background, the strip is not none when the theme has no picture: it is a
    // clear picture as wide as the screen.
    auto strip = UIImageOrvane::tabBarBackgroundImage();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->size().width, 375);
    EXPECT_EQ(strip->pixelAt(5, 5), (cg::Pixel{0, 0, 0, 0}));
}

// At scale 1, so that the golden picture stays small.
ui::Environment phoneAtScaleOne() {
    auto environment = ui::Environment::phone();
    environment.screenScale = 1;
    return environment;
}

class UIImageOrvaneGoldenTest : public testing::UIKitTest {
protected:
    // The environment is handed to the base constructor, so scale 1 holds from the start. The
    // golden picture is then 375 by 812 pixels, where scale 3 would make it 1125 by 2436.
    UIImageOrvaneGoldenTest() : testing::UIKitTest(Measurer::FixedWidth, phoneAtScaleOne()) {}
};

// The phone background with its status-bar band: a diagonal stripe picture
// fitted to 375 × 812 with a 44-point band of the tint on top.
TEST_F(UIImageOrvaneGoldenTest, PhoneBackgroundWithBand) {
    std::vector<cg::Pixel> pixels;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 150; ++x) {
            // The integer division groups x + y into steps of 25: sums 0 to 24 are light, 25 to 49
            // darker, 50 to 74 light again. Pixels with the same sum lie on a diagonal, which
            // makes the stripes slant.
            pixels.push_back((x + y) / 25 % 2 == 0 ? cg::Pixel{236, 240, 246, 255}
                                                   : cg::Pixel{214, 224, 238, 255});
        }
    }
    // At 150 by 200 the picture has other proportions than the screen, so the golden picture also
    // pins down how it is fitted.
    theme().current().images["backgroundPortrait~iPhone"] =
        cg::Image::imageWithPixels(150, 200, pixels);
    // Dividing by 255.0 keeps the fraction; with integers these channels would come out as 0.
    theme().current().namedColors["tintColor"] = cg::Color(31 / 255.0, 111 / 255.0, 214 / 255.0);
    theme().current().needDrawStatusBarBackground = true;
    auto image = UIImageOrvane::viewControllerBackgroundImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/kit/uikit/views/testing/goldens/PhoneBackground.png")));
}

}  // namespace
}  // namespace orv
