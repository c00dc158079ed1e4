/*
 * Runs the manager against real zip packages and a real folder tree supplied by the fixture. A
 * typical test writes a package, makes a manager, which unpacks and loads at once, and then
 * compares its answers, the folder's contents, the log or the notifications with what is expected.
 * Packages, stored choices, log captures and counters therefore have to be in place before the
 * manager is made or reset. The settings store, the shared manager, the screen scale and the
 * shared source are process-wide, so tests that depend on them set them up explicitly.
 */
#include "app/kit/themes/ThemeManager.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/kit/themes/testing/ThemeTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using testing::FixtureTheme;
using testing::LogCapture;
using testing::NotificationCounter;
using testing::solidImage;
using testing::writeThemePackage;

// Components are on the 0 to 255 scale of the property list, so rgb(10, 0, 0) is expected back as
// a red of 10 / 255.0.
fnd::Value rgb(int r, int g, int b) {
    return fnd::Value::array({fnd::Value(r), fnd::Value(g), fnd::Value(b)});
}

// Sorted because directory iteration has no fixed order. Hidden entries are listed too, so
// leftovers of an unpack show up. With the error code a missing folder gives an empty list instead
// of an exception, so an empty result doesn't prove that the folder exists.
std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ThemeManagerTest : public testing::ThemeTest {
protected:
    // A small theme: one colour named after it, a setting or two, a picture.
    FixtureTheme fixture(int red) {
        // The red value marks the package: a popoverColor of 10/255 or 50/255 tells which one was
        // really read. It also fills a byte of the picture, so it has to stay within 0 to 255.
        FixtureTheme theme;
        theme.colors = fnd::Value::dictionary({{"popoverColor", rgb(red, 0, 0)}});
        theme.settings = fnd::Value::dictionary({{"statusBarStyle", fnd::Value(1)}});
        theme.images["backgroundPortrait~iPhone.png"] = solidImage(2, 2, {uint8_t(red), 0, 0, 255});
        return theme;
    }
};

// Static tables need no sandbox, so this is a plain TEST without the fixture.
TEST(ThemeManagerTables, PackagesAndThemesAreParallelAndFixed) {
    EXPECT_EQ(ThemeManager::rootName(), ".themes");
    EXPECT_EQ(ThemeManager::defaultTheme(), "theme_0");
    EXPECT_EQ(ThemeManager::packages(),
              (std::vector<std::string>{"", "themePackage_0", "themePackage_1", "themePackage_2"}));
    const auto themes = ThemeManager::themes();
    // The groups are matched to the package keys by index, so unequal lengths would make the
    // pairing meaningless and end the test here.
    ASSERT_EQ(themes.size(), ThemeManager::packages().size());
    std::vector<std::string> all;
    for (const auto& group : themes) {
        all.insert(all.end(), group.begin(), group.end());
    }
    // One default theme and three groups of three; flattened in order, the identifier at index i
    // must be "theme_" followed by i.
    ASSERT_EQ(all.size(), 10u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i], "theme_" + std::to_string(i));
    }
}

TEST(ThemeManagerTables, ColourValues) {
    // Wraps each argument in a Value of its own type, so integers, reals, texts and flags can be
    // mixed in one array.
    const auto v = [](auto... items) { return fnd::Value::array({fnd::Value(items)...}); };
    struct Case {
        const char* what;
        fnd::Value value;
        std::optional<cg::Color> expected;
    };
    // The reals show that fractions survive: 127.5 / 255 is 0.5 and 51 / 255 is 0.2. The other
    // rows each break one condition: the count, the type of the value or the type of a component.
    const std::vector<Case> cases{
        {"three numbers: opaque", v(255, 0, 0), cg::Color(1, 0, 0, 1)},
        {"four numbers: alpha on 0-255", v(255, 0, 0, 128), cg::Color(1, 0, 0, 128 / 255.0)},
        {"reals", v(127.5, 51.0, 0.0), cg::Color(0.5, 0.2, 0, 1)},
        {"two numbers", v(255, 0), std::nullopt},
        {"five numbers", v(1, 2, 3, 4, 5), std::nullopt},
        {"empty array", fnd::Value(fnd::Value::Array{}), std::nullopt},
        {"a text", fnd::Value("red"), std::nullopt},
        {"texts of numbers", v("255", "0", "0"), std::nullopt},
        {"a flag among numbers", v(true, 0, 0), std::nullopt},
        {"a dictionary", fnd::Value::dictionary({{"red", fnd::Value(255)}}), std::nullopt},
        {"nothing", fnd::Value(), std::nullopt},
    };
    // The row's description is printed on a mismatch, since the loop's line alone wouldn't tell
    // which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(ThemeManager::colorWithArray(c.value), c.expected) << c.what;
    }
}

// No packages are written, because the number comes from the identifier alone, whether or not the
// theme could be loaded.
TEST_F(ThemeManagerTest, ThemeNumbers) {
    // "theme_" leaves an empty text once the prefix is gone and "custom" leaves no leading digits;
    // both parse as 0, the same answer as for "theme_0".
    const std::pair<const char*, int64_t> cases[] = {
        {"theme_7", 7}, {"theme_0", 0}, {"theme_12", 12}, {"theme_", 0}, {"custom", 0}};
    for (const auto& [theme, number] : cases) {
        EXPECT_EQ(ThemeManager::initWithTheme(theme)->currentThemeNumber(), number) << theme;
    }
}

TEST_F(ThemeManagerTest, FoundColoursAreCachedMissingOnesAnswerClearAndAreAskedAgain) {
    FixtureTheme theme;
    // One good colour, one with two components and one text; together with an absent key they
    // cover the ways a look-up can fail.
    theme.colors = fnd::Value::dictionary({{"red", rgb(255, 0, 0)},
                                           {"short", fnd::Value::array({255, 0})},
                                           {"text", fnd::Value("red")}});
    writeThemePackage(bundleFolder(), "theme_1", theme);
    auto manager = ThemeManager::initWithTheme("theme_1");

    EXPECT_EQ(manager->colorForKey("red"), cg::Color(1, 0, 0, 1));
    for (const char* key : {"short", "text", "missing"}) {
        EXPECT_EQ(manager->colorForKey(key), cg::Color::clear()) << key;
    }
    // Three failed look-ups left nothing behind: only the good colour is cached.
    EXPECT_EQ(manager->colorCache().size(), 1u);
    EXPECT_EQ(manager->colorCache().count("red"), 1u);
    ASSERT_TRUE(manager->getColorsDictionary());
    // The raw dictionary keeps the malformed entries; they are rejected on look-up, not on
    // reading.
    EXPECT_EQ(manager->getColorsDictionary()->size(), 3u);
}

TEST_F(ThemeManagerTest, NamedTintBelongsToTheCurrentTheme) {
    // Named colours belong to the application's resources, not to a theme package, so the file
    // goes into the bundle folder. It defines the tint for theme_1 only.
    testing::writeText(bundleFolder() / "Assets" / "NamedColors.plist",
                       R"(<?xml version="1.0"?><plist version="1.0"><dict>
<key>tintColor_theme_1</key><dict><key>red</key><integer>0</integer>
<key>green</key><integer>255</integer><key>blue</key><integer>0</integer></dict>
</dict></plist>)");
    writeThemePackage(bundleFolder(), "theme_1", fixture(10));
    writeThemePackage(bundleFolder(), "theme_2", fixture(20));
    auto manager = ThemeManager::initWithTheme("theme_1");
    EXPECT_EQ(manager->colorNamedForKey("tintColor"), cg::Color(0, 1, 0, 1));
    EXPECT_EQ(manager->colorNamedForKey("otherColor"), std::nullopt);
    // The look-up now asks for "tintColor_theme_2", which the file lacks.
    manager->switchToTheme("theme_2");
    EXPECT_EQ(manager->colorNamedForKey("tintColor"), std::nullopt);  // no fallback
}

TEST_F(ThemeManagerTest, PicturesPreferTheScreenScaleEveryTimeAndFallBackToThePlainFile) {
    FixtureTheme theme;
    // Only the plain file is packed at first, so the scaled look-up must miss and fall through.
    theme.images["tabBarToday_active.png"] = solidImage(30, 30, {255, 0, 0, 255});
    writeThemePackage(bundleFolder(), "theme_1", theme);
    // The scale is read on each picture request and makes the suffix "@2x" here.
    cg::ImageContext::setMainScreenScale(2);
    auto manager = ThemeManager::initWithTheme("theme_1");

    auto plain = manager->imageForKey("tabBarToday_active");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->scale(), 1);
    EXPECT_EQ(manager->imageCache().count("tabBarToday_active"), 1u);
    // The picture is cached under the name of the file that was found, not under the scaled name
    // that was asked for first.
    EXPECT_EQ(manager->imageCache().count("tabBarToday_active@2x"), 0u);
    // Comparing pointers shows that the same object came back and the file wasn't decoded anew.
    EXPECT_EQ(manager->imageForKey("tabBarToday_active"), plain);  // from the cache

    // The scaled file is looked for again on the next call.
    ASSERT_TRUE(fnd::FileManager::defaultManager().createFile(
        *manager->imagesPath() / "tabBarToday_active@2x.png",
        solidImage(60, 60, {0, 0, 255, 255}, 2)->pngData()));
    // The plain picture is still cached under its key, yet the scaled file wins because it is
    // tried first.
    auto scaled = manager->imageForKey("tabBarToday_active");
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->scale(), 2);
    // 60 pixels at scale 2 make 30 points, the same size as the plain picture.
    EXPECT_EQ(scaled->size(), (fnd::Size{30, 30}));
    EXPECT_EQ(manager->imageCache().count("tabBarToday_active@2x"), 1u);

    // A missing picture is none and leaves nothing cached.
    const size_t cached = manager->imageCache().size();
    EXPECT_EQ(manager->imageForKey("tabBarTools_active"), nullptr);
    EXPECT_EQ(manager->imageCache().size(), cached);
}

TEST_F(ThemeManagerTest, SettingsReadTheirKeysAndAreZeroWhenMissing) {
    FixtureTheme full;
    // Every value differs from the fallback of 0 or false, so a getter that failed to find its key
    // would be noticed.
    full.settings = fnd::Value::dictionary({{"statusBarStyle", fnd::Value(1)},
                                            {"scrollViewIndicatorStyle", fnd::Value(2)},
                                            {"blurEffectStyle", fnd::Value(4)},
                                            {"placeholderAlpha", fnd::Value(0.3)},
                                            {"needDrawStatusBarBackground", fnd::Value(true)},
                                            {"keyboardAppearance", fnd::Value(1)}});
    writeThemePackage(bundleFolder(), "theme_1", full);
    FixtureTheme bare;
    bare.settings = fnd::Value();  // no Settings.plist at all
    writeThemePackage(bundleFolder(), "theme_2", bare);

    auto manager = ThemeManager::initWithTheme("theme_1");
    EXPECT_EQ(manager->statusBarStyle(), 1);
    EXPECT_EQ(manager->scrollViewIndicatorStyle(), 2);
    EXPECT_EQ(manager->blurEffectStyle(), 4);
    // The getter narrows to float, so the expectation does as well; a comparison with the double
    // 0.3 would fail.
    EXPECT_EQ(manager->placeholderAlpha(), static_cast<double>(0.3f));
    EXPECT_TRUE(manager->needDrawStatusBarBackground());
    EXPECT_EQ(manager->keyboardAppearance(), 1);

    // Starting from a theme with all settings present shows that none of them outlives the switch.
    manager->switchToTheme("theme_2");
    EXPECT_EQ(manager->statusBarStyle(), 0);
    EXPECT_EQ(manager->scrollViewIndicatorStyle(), 0);
    EXPECT_EQ(manager->blurEffectStyle(), 0);
    EXPECT_EQ(manager->placeholderAlpha(), 0.0);
    EXPECT_FALSE(manager->needDrawStatusBarBackground());
    EXPECT_EQ(manager->keyboardAppearance(), 0);
}

// Records the order of what a switch does.
struct SwitchRecorder : ThemeManagerUIDelegate {
    // The identifier is read at the moment of the call, which shows that the manager already
    // carries the new theme when the delegate is told.
    void themeManagerDidChangeTheme(ThemeManager& manager) override {
        events.push_back("delegate " + manager.currentTheme());
    }
    // The delegate, the clearing handler and the observer all write to this one list, so their
    // relative order can be compared.
    std::vector<std::string> events;
};

TEST_F(ThemeManagerTest, SwitchingToTheCurrentThemeStillStoresClearsReloadsAndAnnounces) {
    writeThemePackage(bundleFolder(), "theme_1", fixture(10));
    auto manager = ThemeManager::initWithTheme("theme_1");
    auto recorder = std::make_shared<SwitchRecorder>();
    // The manager holds the delegate weakly; the local recorder keeps it alive through the test.
    manager->setUiDelegate(recorder);
    // Registered after the manager's first load, like the observer below, so the list holds the
    // events of the switch alone.
    manager->addCacheClearingHandler([&] {
        recorder->events.push_back("clear, colours cached: " +
                                   std::to_string(manager->colorCache().size()));
    });
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        ThemeManager::kThemeChangedNotification, [&](const fnd::Notification& notification) {
            EXPECT_EQ(notification.object.get(), static_cast<fnd::Object*>(manager.get()));
            recorder->events.push_back("posted");
        });
    // Puts one colour into the cache; without it the count of 0 seen by the handler would prove
    // nothing.
    EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color(10 / 255.0, 0, 0, 1));
    manager->setThemedImage(solidImage(1, 1, {}), "SearchBarBackgroundImage");
    ASSERT_TRUE(manager->themedImageForKey("SearchBarBackgroundImage"));
    // The stored choice is overwritten even when it already names the theme.
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value("theme_9"),
                                                     ThemeManager::kCurrentThemeKey);

    manager->switchToTheme("theme_1");

    // The 0 shows that the manager's own caches are emptied before the handlers run; the delegate
    // comes next and the notification last.
    EXPECT_EQ(recorder->events,
              (std::vector<std::string>{"clear, colours cached: 0", "delegate theme_1", "posted"}));
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().stringForKey(ThemeManager::kCurrentThemeKey),
              "theme_1");
    EXPECT_EQ(manager->themedImageForKey("SearchBarBackgroundImage"), nullptr);
    EXPECT_TRUE(manager->imageCache().empty());
    EXPECT_EQ(manager->statusBarStyle(), 1);  // reloaded
    // The observer refers to locals of this test, so it has to go before they do.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ThemeManagerTest, ThemedPicturesAreStoredAndRemovedByKey) {
    // Themed pictures come from callers and not from the theme's files, so no package is needed.
    auto manager = ThemeManager::initWithTheme("theme_1");
    auto picture = solidImage(1, 1, {1, 2, 3, 255});
    manager->setThemedImage(picture, "SearchFieldBackgroundImage");
    EXPECT_EQ(manager->themedImageForKey("SearchFieldBackgroundImage"), picture);
    // Setting null is the way to remove an entry.
    manager->setThemedImage(nullptr, "SearchFieldBackgroundImage");
    EXPECT_EQ(manager->themedImageForKey("SearchFieldBackgroundImage"), nullptr);
}

TEST_F(ThemeManagerTest, AfterASwitchOnlyTheNewThemeStaysUnpacked) {
    writeThemePackage(bundleFolder(), "theme_2", fixture(20));
    writeThemePackage(bundleFolder(), "theme_5", fixture(50));
    auto manager = ThemeManager::initWithTheme("theme_2");
    // Loading unpacks just the current theme, although two packages are in the bundle.
    EXPECT_EQ(folderNames(themesFolder()), std::vector<std::string>{"theme_2"});
    // Leftovers of an unpack cut short and stray files go too.
    fs::create_directories(themesFolder() / ".unpack-abc123" / "theme_5");
    testing::writeText(themesFolder() / "stray.txt", "x");

    manager->switchToTheme("theme_5");

    EXPECT_EQ(folderNames(themesFolder()), std::vector<std::string>{"theme_5"});
    // A red of 50 can only come from the package of theme_5, so the colours were reloaded along
    // with the folder.
    EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color(50 / 255.0, 0, 0, 1));
    EXPECT_EQ(manager->themePath(), themesFolder() / "theme_5");
}

TEST_F(ThemeManagerTest, AStoredThemeWithoutPackageLogsAndLeavesTheInterfaceUnthemed) {
    // An identifier outside the theme table; it is accepted as the choice and fails only when its
    // package is looked for.
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value("theme_12"),
                                                     ThemeManager::kCurrentThemeKey);
    LogCapture log;
    NotificationCounter changes(ThemeManager::kThemeChangedNotification);

    // Loads exactly once whether the shared manager existed before or is made by this call, which
    // is why one announcement is expected below.
    ThemeManager::resetDefaultManager();
    auto& manager = ThemeManager::defaultManager();

    EXPECT_EQ(manager.currentTheme(), "theme_12");
    EXPECT_TRUE(log.contains("ThemeManager: Can't unpack current theme. Zip path is nil!"));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(manager.colorForKey("popoverColor"), cg::Color::clear());
    EXPECT_EQ(manager.imageForKey("backgroundPortrait~iPhone"), nullptr);
    EXPECT_EQ(manager.getColorsDictionary(), std::nullopt);
    EXPECT_EQ(manager.statusBarStyle(), 0);
    EXPECT_EQ(manager.placeholderAlpha(), 0.0);
    EXPECT_TRUE(folderNames(themesFolder()).empty());
    // The manager has two base classes, so the cast picks the ThemeSource part, whose address may
    // differ from that of the whole object.
    EXPECT_EQ(&ThemeSource::shared(), static_cast<ThemeSource*>(&manager));
}

TEST_F(ThemeManagerTest, AnIdentifierThatIsNotAFolderNameReadsNothingOutsideTheThemes) {
    // A Colors.plist that a path climbing out of the themes folder would find.
    testing::writeText(root() / "Documents" / "Colors.plist",
                       R"(<plist version="1.0"><dict><key>popoverColor</key><array>
<integer>1</integer><integer>2</integer><integer>3</integer></array></dict></plist>)");
    LogCapture log;
    // From Documents/.themes the name ".." leads back to Documents, where the file written above
    // lies.
    auto manager = ThemeManager::initWithTheme("..");
    EXPECT_EQ(manager->themePath(), std::nullopt);
    EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color::clear());
    EXPECT_TRUE(log.contains("can't name a theme folder"));
    // The clean-up of the themes folder must not have reached outside it either.
    EXPECT_TRUE(fs::exists(root() / "Documents" / "Colors.plist"));
}

TEST_F(ThemeManagerTest, WithoutAThemesFolderEverythingIsEmptyButTheChangeIsAnnounced) {
    writeThemePackage(bundleFolder(), "theme_1", fixture(10));
    // A file where the themes folder belongs.
    testing::writeText(themesFolder(), "not a folder");
    LogCapture log;
    // Counting starts before the manager is made, because it announces the theme while being made.
    NotificationCounter changes(ThemeManager::kThemeChangedNotification);

    auto manager = ThemeManager::initWithTheme("theme_1");

    EXPECT_TRUE(log.contains("ThemeManager: Can't create .theme directory: "));
    EXPECT_EQ(changes.count, 1);
    // Asking again tries to make the folder again and fails the same way, as the file is still in
    // its place.
    EXPECT_EQ(manager->rootPath(), std::nullopt);
    EXPECT_EQ(manager->themePath(), std::nullopt);
    EXPECT_EQ(manager->imagesPath(), std::nullopt);
    EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color::clear());
    EXPECT_EQ(manager->imageForKey("backgroundPortrait~iPhone"), nullptr);
    EXPECT_EQ(manager->statusBarStyle(), 0);
}

TEST_F(ThemeManagerTest, ADamagedPackageLeavesNoThemeAndTheNextLoadTriesAgain) {
    writeThemePackage(bundleFolder(), "theme_1", fixture(10));
    const fs::path package = bundleFolder() / "theme_1.zip";
    // The intact bytes are kept so that the package can be restored later in the test.
    const std::string good = fnd::FileManager::defaultManager().contentsOfFile(package)->toString();
    // Cut the archive short: its directory is gone, so nothing can be read.
    testing::writeText(package, good.substr(0, good.size() / 2));
    LogCapture log;

    auto manager = ThemeManager::initWithTheme("theme_1");

    EXPECT_TRUE(log.contains("ThemeManager: Can't unpack theme theme_1: "));
    EXPECT_TRUE(folderNames(themesFolder()).empty());
    // This miss isn't cached, which matters below: loading leaves the caches alone, yet the colour
    // is found afterwards.
    EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color::clear());

    testing::writeText(package, good);
    // The same manager is used, so this shows that a failed unpack left no folder that would stop
    // another try. A null completion is allowed.
    manager->loadCurrentTheme(nullptr);
    EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color(10 / 255.0, 0, 0, 1));
    EXPECT_EQ(folderNames(themesFolder()), std::vector<std::string>{"theme_1"});
}

TEST_F(ThemeManagerTest, ProtectedThemeFilesAreMadeReadableWhileTheDeviceIsUnlocked) {
    writeThemePackage(bundleFolder(), "theme_1", fixture(10));
    auto manager = ThemeManager::initWithTheme("theme_1");
    auto& files = fnd::FileManager::defaultManager();
    const fs::path colours = themesFolder() / "theme_1" / "Colors.plist";
    // Lies one folder deeper than the colours, so the walk has to descend to reach it.
    const fs::path picture =
        themesFolder() / "theme_1" / "Images" / "backgroundPortrait~iPhone.png";
    for (const auto& path : {colours, picture}) {
        // Puts the strict protection back on files that the first load may already have opened up.
        ASSERT_TRUE(files.setAttributes(path, fnd::kFileProtectionComplete, std::nullopt));
    }
    // Locked: nothing can be fixed, so nothing is touched.
    fnd::ProtectedData::setAvailable(false);
    manager->loadCurrentTheme(nullptr);
    EXPECT_EQ(files.attributesOfItem(colours)->protection, fnd::kFileProtectionComplete);
    fnd::ProtectedData::setAvailable(true);
    // The folder is already there, so nothing is unpacked; the change comes from the protection
    // pass that each load makes.
    manager->loadCurrentTheme(nullptr);
    for (const auto& path : {colours, picture}) {
        EXPECT_EQ(files.attributesOfItem(path)->protection, fnd::kFileProtectionNone) << path;
    }
}

TEST_F(ThemeManagerTest, AnUnpackedThemeIsReadFromItsFolderWithoutUnpackingAgain) {
    writeThemePackage(bundleFolder(), "theme_1", fixture(10));
    // The manager is dropped at once; what stays is the unpacked folder on disk.
    ThemeManager::initWithTheme("theme_1");
    // A later launch reads the folder even when the package changed.
    writeThemePackage(bundleFolder(), "theme_1", fixture(99));
    auto manager = ThemeManager::initWithTheme("theme_1");
    // 10 and not 99: an existing folder is preferred to the package, so a changed package has no
    // effect until the folder is gone.
    EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color(10 / 255.0, 0, 0, 1));
}

TEST_F(ThemeManagerTest, ManagersLoadingAtOnceBothEndWithTheWholeTheme) {
    writeThemePackage(bundleFolder(), "theme_3", fixture(30));
    // Sized in advance, so the references handed to the threads stay valid, and each thread writes
    // to its own slot without a lock.
    std::vector<std::shared_ptr<ThemeManager>> managers(4);
    std::vector<std::thread> threads;
    for (auto& manager : managers) {
        threads.emplace_back([&manager] { manager = ThemeManager::initWithTheme("theme_3"); });
    }
    // Joining comes before any slot is read, which makes the threads' results visible here.
    for (auto& thread : threads) {
        thread.join();
    }
    fnd::testing::drainMainQueue();
    for (auto& manager : managers) {
        EXPECT_EQ(manager->colorForKey("popoverColor"), cg::Color(30 / 255.0, 0, 0, 1));
        EXPECT_TRUE(manager->imageForKey("backgroundPortrait~iPhone"));
    }
    // Neither a second copy nor a temporary folder is left by managers that found the theme
    // already unpacked.
    EXPECT_EQ(folderNames(themesFolder()), std::vector<std::string>{"theme_3"});
}

// The choice lives in the app-wide settings file as a text: a switch writes the file at once
// (a store read afresh from it has the choice), and a stored value that is no text reads as no
// choice, so the default theme loads.
TEST_F(ThemeManagerTest, TheChoiceIsATextWrittenToTheAppWideFileAtOnce) {
    writeThemePackage(bundleFolder(), "theme_3", fixture(30));
    // The first call only loads; the switch to the same theme is what stores the choice.
    ThemeManager::initWithTheme("theme_3")->switchToTheme("theme_3");
    // Lets the write finish before the store in memory is dropped; otherwise the fresh store could
    // read a file without the choice.
    waitForSettingsWrites();
    // Drops the store in memory, so the next read has to come from the file.
    OVUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(OVUserDefaults::standardUserDefaults().objectForKey(ThemeManager::kCurrentThemeKey),
              fnd::Value("theme_3"));
    ThemeManager::resetDefaultManager();
    EXPECT_EQ(ThemeManager::defaultManager().currentTheme(), "theme_3");

    // A number, a flag and an array holding a valid identifier: none is itself a text, so each
    // must lead to theme_0.
    for (const fnd::Value& stored :
         {fnd::Value(3), fnd::Value(true), fnd::Value::array({fnd::Value("theme_3")})}) {
        OVUserDefaults::standardUserDefaults().setObject(stored, ThemeManager::kCurrentThemeKey);
        ThemeManager::resetDefaultManager();
        EXPECT_EQ(ThemeManager::defaultManager().currentTheme(), "theme_0") << stored.description();
    }
}

TEST_F(ThemeManagerTest, TheSharedManagerIsMadeOnceAndStartsWithTheStoredTheme) {
    writeThemePackage(bundleFolder(), "theme_4", fixture(40));
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value("theme_4"),
                                                     ThemeManager::kCurrentThemeKey);
    // After this the manager exists and is loaded, so the threads below get it without taking the
    // start lock.
    ThemeManager::resetDefaultManager();
    // One slot per thread, sized in advance so that the references stay valid while the threads
    // run.
    std::vector<ThemeManager*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &ThemeManager::defaultManager(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (auto* manager : seen) {
        EXPECT_EQ(manager, &ThemeManager::defaultManager());
    }
    EXPECT_EQ(ThemeManager::defaultManager().currentTheme(), "theme_4");
    EXPECT_EQ(ThemeManager::defaultManager().colorForKey("popoverColor"),
              cg::Color(40 / 255.0, 0, 0, 1));

    // Without a stored choice the default theme is loaded.
    OVUserDefaults::standardUserDefaults().removeObjectForKey(ThemeManager::kCurrentThemeKey);
    // Removing the key doesn't touch the running manager, which keeps theme_4 until the reset
    // reads the store again.
    ThemeManager::resetDefaultManager();
    EXPECT_EQ(ThemeManager::defaultManager().currentTheme(), "theme_0");
}

TEST_F(ThemeManagerTest, ARegisteredSourceStandsInForTheManager) {
    // Overrides the whole interface with constants; the name "fixture" is none of the theme
    // table's, so an answer from the real manager can't be mistaken for it.
    struct FixedSource : ThemeSource {
        std::string currentTheme() const override { return "fixture"; }
        cg::Color colorForKey(const std::string&) override { return cg::Color::black(); }
        std::optional<cg::Color> colorNamedForKey(const std::string&) override {
            return std::nullopt;
        }
        cg::ImagePtr imageForKey(const std::string&) override { return nullptr; }
        cg::ImagePtr themedImageForKey(const std::string&) override { return nullptr; }
        void setThemedImage(cg::ImagePtr, const std::string&) override {}
        int64_t statusBarStyle() const override { return 0; }
        int64_t scrollViewIndicatorStyle() const override { return 0; }
        int64_t blurEffectStyle() const override { return 0; }
        double placeholderAlpha() const override { return 0; }
        bool needDrawStatusBarBackground() const override { return false; }
        int64_t keyboardAppearance() const override { return 0; }
    };
    ThemeSource::setShared(std::make_shared<FixedSource>());
    EXPECT_EQ(ThemeSource::shared().currentTheme(), "fixture");
    ThemeSource::setShared(nullptr);
    EXPECT_EQ(&ThemeSource::shared(), static_cast<ThemeSource*>(&ThemeManager::defaultManager()));
}

}  // namespace
}  // namespace orv
