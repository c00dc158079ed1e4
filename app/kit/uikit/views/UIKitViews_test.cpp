/*
 * Runs the kit on the real theme manager and switches between two theme packages written into the
 * test's bundle. The first has a blue tint and a red channel of 10 in its popover colour and
 * background, the second a red tint and a channel of 200, so a single colour tells which theme
 * answered. A view that records what it finds during the switch shows that the caches are emptied
 * before views are re-themed.
 */
#include "app/kit/uikit/views/UIKitViews.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/testing/ThemeTestFixture.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UISearchBarApplyTheme.h"
#include "app/kit/uikit/views/UIViewThemeTarget.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/View.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// The size in the key is that of the phone environment chosen in SetUp; with another size the
// lookups would find nothing.
constexpr const char* kBackgroundCacheKey = "backgroundPortrait~iPhone{375, 812}";

fnd::Value rgb(int r, int g, int b) {
    return fnd::Value::array({fnd::Value(r), fnd::Value(g), fnd::Value(b)});
}

// What a themed view saw of the palette when it was asked to re-theme.
class RecordingThemedView : public ui::View, public ThemeApplying {
public:
    using ui::View::View;
    void applyTheme() override {
        ++applied;
        // The cache is read before anything else, because the request for the background at the
        // end of this method fills the same entry again.
        cachedBackgroundAtSwitch = UIImageOrvane::cachedImage(kBackgroundCacheKey);
        themedFieldAtSwitch = ThemeSource::shared().themedImageForKey(
            UISearchBarApplyTheme::kSearchFieldBackgroundImageKey);
        popover = UIColorOrvane::popoverColor();
        background = UIImageOrvane::viewControllerBackgroundImage();
    }
    int applied = 0;
    cg::ImagePtr cachedBackgroundAtSwitch;
    cg::ImagePtr themedFieldAtSwitch;
    std::optional<cg::Color> popover;
    cg::ImagePtr background;
};

// The kit on the real theme manager: two theme packages in the test's
// bundle, the manager made afresh with the first, the kit's start-up
// registration, a phone environment and a fake shell.
class ThemeSwitchTest : public testing::ThemeTest {
protected:
    void SetUp() override {
        ThemeTest::SetUp();
        // The key of a named colour ends in the name of the theme, so one file gives theme_1 a
        // blue tint and theme_2 a red one.
        testing::writeText(bundleFolder() / "Assets" / "NamedColors.plist",
                           R"(<?xml version="1.0"?><plist version="1.0"><dict>
<key>tintColor_theme_1</key><dict><key>red</key><integer>0</integer>
<key>green</key><integer>0</integer><key>blue</key><integer>255</integer></dict>
<key>tintColor_theme_2</key><dict><key>red</key><integer>255</integer>
<key>green</key><integer>0</integer><key>blue</key><integer>0</integer></dict>
</dict></plist>)");
        writeThemePackage(bundleFolder(), "theme_1", theme(10, 0.25));
        writeThemePackage(bundleFolder(), "theme_2", theme(200, 0.5));
        // The packages and the name of the chosen theme must be stored before the manager is made
        // afresh below, since it starts with that theme.
        OVUserDefaults::standardUserDefaults().setObject(fnd::Value("theme_1"),
                                                         ThemeManager::kCurrentThemeKey);
        scope_.emplace(ui::Environment::phone());
        shell_ = std::make_shared<testing::FakeShell>();
        UIKitEnvironment::setShared(shell_);
        // Saved before registerServices adds the Assets folder, so that TearDown can put back the
        // list without it.
        previousFolders_ = cg::Image::namedImageFolders();
        ThemeManager::resetDefaultManager();
        UIImageOrvane::clearCache();
        UIKitViews::registerServices();
    }
    // The provider, the folder list, the shell and the picture cache all belong to the process, so
    // they are put back by hand. The base class is torn down last, as it was set up first.
    void TearDown() override {
        UIImageOrvane::clearCache();
        UIImageExtensions::setPlaceholderColorProvider(nullptr);
        cg::Image::setNamedImageFolders(previousFolders_);
        UIKitEnvironment::setShared(nullptr);
        scope_.reset();
        ThemeTest::TearDown();
    }

    // A theme whose popover colour and background picture carry `red`.
    static testing::FixtureTheme theme(int red, double placeholderAlpha) {
        testing::FixtureTheme theme;
        theme.colors = fnd::Value::dictionary({{"popoverColor", rgb(red, 0, 0)}});
        theme.settings =
            fnd::Value::dictionary({{"placeholderAlpha", fnd::Value(placeholderAlpha)}});
        // At 10 by 10 pixels the picture does not fit the screen, so the palette has to draw and
        // cache a fitted one; an exact fit would leave the cache empty.
        theme.images["backgroundPortrait~iPhone.png"] =
            testing::solidImage(10, 10, {uint8_t(red), 0, 0, 255});
        return theme;
    }

    // An optional lets the scope begin in SetUp and end in TearDown, and not with the fixture's
    // constructor and destructor.
    std::optional<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<testing::FakeShell> shell_;
    std::vector<std::filesystem::path> previousFolders_;
};

TEST_F(ThemeSwitchTest, ASwitchEmptiesTheCachesRethemesViewsAndThePaletteFollows) {
    auto& manager = ThemeManager::defaultManager();
    ASSERT_EQ(manager.currentTheme(), "theme_1");
    EXPECT_EQ(UIColorOrvane::popoverColor(), cg::Color(10 / 255.0, 0, 0, 1));
    EXPECT_EQ(UIColorOrvane::tintColor(), cg::Color(0, 0, 1, 1));
    auto before = UIImageOrvane::viewControllerBackgroundImage();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->pixelAt(30, 300), (cg::Pixel{10, 0, 0, 255}));
    EXPECT_EQ(UIImageOrvane::cachedImage(kBackgroundCacheKey), before);
    // The field picture is asked for now so that the manager holds one; otherwise finding none
    // during the switch would prove nothing.
    auto field = UISearchBarApplyTheme::themedSearchFieldBackgroundImage();
    EXPECT_EQ(manager.themedImageForKey(UISearchBarApplyTheme::kSearchFieldBackgroundImageKey),
              field);

    auto view = ui::create<RecordingThemedView>();
    UIViewThemeTarget::addThemeTarget(*view);
    auto bar = ui::create<ui::SearchBar>(fnd::Rect(0, 0, 375, 56));
    UIViewThemeTarget::addThemeTarget(*bar);

    // Both targets were added before this line, so the re-theming of the switch reaches them.
    manager.switchToTheme("theme_2");

    // The view ran its hook once, after every cache was emptied, and the
    // palette answered it with the new theme.
    EXPECT_EQ(view->applied, 1);
    EXPECT_EQ(view->cachedBackgroundAtSwitch, nullptr);
    EXPECT_EQ(view->themedFieldAtSwitch, nullptr);
    EXPECT_EQ(view->popover, cg::Color(200 / 255.0, 0, 0, 1));
    ASSERT_NE(view->background, nullptr);
    // The old picture is still held by this test, so a different pointer means that a new one was
    // really drawn.
    EXPECT_NE(view->background, before);
    EXPECT_EQ(view->background->pixelAt(30, 300), (cg::Pixel{200, 0, 0, 255}));

    EXPECT_EQ(UIColorOrvane::tintColor(), cg::Color(1, 0, 0, 1));
    // The placeholder colour is the tint with the theme's own placeholderAlpha: red at 0.5 here,
    // blue at 0.25 under the first theme.
    EXPECT_EQ(UIColorOrvane::placeholderColor(), cg::Color(1, 0, 0, 0.5));
    // The search bar took a field picture drawn in the new tint.
    auto newField = bar->searchFieldBackgroundImageForState(ui::ControlStates::Normal);
    ASSERT_NE(newField, nullptr);
    EXPECT_NE(newField, field);
    EXPECT_EQ(newField->pixelAt(16, 54).red, 255);
    EXPECT_EQ(bar->searchTextField()->textColor(), cg::Color(1, 0, 0, 1));
}

TEST_F(ThemeSwitchTest, StartUpGivesCircularPicturesThePlaceholderColour) {
    EXPECT_EQ(UIImageExtensions::placeholderColor(), cg::Color(0, 0, 1, 0.25));
    ThemeManager::defaultManager().switchToTheme("theme_2");
    // Nothing is registered between the two checks, so the new colour shows that the provider is
    // asked again after the switch.
    EXPECT_EQ(UIImageExtensions::placeholderColor(), cg::Color(1, 0, 0, 0.5));
}

TEST_F(ThemeSwitchTest, StartUpFindsTheBundlesAssetPictures) {
    auto icon = UIImageOrvane::overdueTransactionImage();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->scale(), 3);
    // Registering again neither repeats the folder nor the cache clearing.
    const auto folders = cg::Image::namedImageFolders();
    // SetUp has already registered the services once, so this is the second call, and the list
    // must come out unchanged.
    UIKitViews::registerServices();
    EXPECT_EQ(cg::Image::namedImageFolders(), folders);
}

}  // namespace
}  // namespace orv
