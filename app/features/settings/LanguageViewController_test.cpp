/*
 * Tests the language screen against a small application bundle written to a temporary folder, with
 * the device languages supplied by a replaceable environment. The fixture writes the bundle,
 * installs the environment and clears the localization state; a test that changes the device
 * languages afterwards must clear that state again before it makes a screen. Phone tests push the
 * screen through a host, tablet tests make it by its registry identifier and present it with a
 * recording delegate. Helper screens note what was showing at the moment a language change
 * arrived, which lets the tests check the order of applying and closing. The last tests draw both
 * forms to picture files.
 */
#include "app/features/settings/LanguageViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/features/settings/testing/SettingsPushHost.h"
#include "app/features/settings/testing/SettingsScreensTestFixture.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using LanguageScreen = LanguageViewController;

// The application bundle and device languages as the platform answers them; everything else as
// the program's default environment.
class LanguageEnvironment : public SettingsEnvironment {
public:
    std::shared_ptr<const fnd::Bundle> applicationBundle() override { return bundle; }
    std::vector<std::string> preferredLanguages() override { return preferred; }

    // Null until the fixture's constructor has written the bundle's files.
    std::shared_ptr<const fnd::Bundle> bundle;
    // Tests overwrite this list; its order is the order of preference.
    std::vector<std::string> preferred{"en-US"};
};

// The parent folders are created first, since opening an output stream does not create them and
// the write would be lost without an error.
void writeLanguageFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The texts of the carried languages: the screen's own and one of a screen below.
struct LanguageTexts {
    std::string language;
    std::string close;
    std::string hello;
};

// One table feeds both the files the fixture writes and the row counts the tests expect, so adding
// a language here changes both. The texts differ between related languages on purpose of the
// checks: "你好" and "你好!" tell "zh-Hans" from "zh-Hant", "Olá" and "Oi" tell "pt" from "pt-BR".
const std::map<std::string, LanguageTexts>& carriedLanguageTexts() {
    static const std::map<std::string, LanguageTexts> texts = {
        {"en", {"Language", "Close", "Hello"}}, {"de", {"Sprache", "Schließen", "Hallo"}},
        {"pt", {"Idioma", "Fechar", "Olá"}},    {"pt-BR", {"Idioma (BR)", "Fechar (BR)", "Oi"}},
        {"zh-Hans", {"语言", "关闭", "你好"}},  {"zh-Hant", {"語言", "關閉", "你好!"}},
    };
    return texts;
}

// Gives each test its own bundle of carried languages and puts the shared environment,
// localization state and activity manager back afterwards. The measurer is passed through so that
// the drawing tests can choose another one.
class LanguageScreenTest : public testing::SettingsScreensTest {
protected:
    explicit LanguageScreenTest(Measurer measurer = Measurer::FixedWidth)
        : SettingsScreensTest(measurer) {
        const fs::path root = folder_.path() / "LanguageBundle";
        writeLanguageFile(root / "Info.plist", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>CFBundleIdentifier</key><string>com.example.language-test</string>
<key>CFBundleDevelopmentRegion</key><string>en</string>
</dict></plist>)");
        std::string languages = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
)";
        // Each code gets a strings file in its own folder, such as "de.lproj/Localizable.strings",
        // and an entry in languages.plist. The entry's three strings are all the code itself, so
        // the rows are named by code here.
        for (const auto& [code, texts] : carriedLanguageTexts()) {
            writeLanguageFile(root / (code + ".lproj") / "Localizable.strings",
                              "\"LanguageTitle\" = \"" + texts.language +
                                  "\";\n\"CloseButtonTitle\" = \"" + texts.close +
                                  "\";\n\"Hello\" = \"" + texts.hello + "\";\n");
            languages += "<key>" + code + "</key><array><string>" + code + "</string><string>" +
                         code + "</string><string>" + code + "</string></array>\n";
        }
        writeLanguageFile(root / "languages.plist", languages + "</dict></plist>");
        // The bundle is in place before the environment becomes the shared one, and the
        // localization state is cleared after that, so the next lookup starts from this test's
        // bundle.
        environment_->bundle = std::make_shared<fnd::Bundle>(root);
        SettingsEnvironment::setShared(environment_);
        InterfaceLanguage::resetLocalizedBundles();
        ActivityManager::resetSharedInstance();
    }
    ~LanguageScreenTest() override {
        // Queued work is run out first, while this test's environment is still installed: a choice
        // leaves a block on the main queue that applies a language.
        ui::testing::runUntilIdle();
        ActivityManager::resetSharedInstance();
        SettingsEnvironment::setShared(nullptr);
        InterfaceLanguage::resetLocalizedBundles();
    }

    // The keys of the rows with the check mark.
    static std::vector<std::string> markedKeys(LanguageScreen& screen) {
        std::vector<std::string> keys;
        const auto& table = screen.tableView();
        for (int64_t row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = table->cellForRowAtIndexPath(ui::IndexPath{0, row});
            // The table may have no cell for a row, for instance one out of view; the screen is
            // then asked to build it, so that such rows are checked too.
            if (!cell) {
                cell = screen.tableViewCellForRowAtIndexPath(*table, ui::IndexPath{0, row});
            }
            auto mark = std::dynamic_pointer_cast<ui::ImageView>(cell->accessoryView());
            // A row counts as marked only when its accessory is an image view showing the check
            // mark image; another accessory, or none, is passed over.
            if (mark && mark->image() == cg::Image::imageNamed(LanguageScreen::kCheckMarkImageName)) {
                keys.push_back(
                    screen.languageArray()[static_cast<size_t>(row)]["key"].stringOr({}));
            }
        }
        return keys;
    }

    // Compares keys for equality only, without the prefix rule of rowOfLanguage, so a test reaches
    // exactly the row it names.
    static std::optional<int64_t> rowOfKey(LanguageScreen& screen, const std::string& key) {
        const auto& languages = screen.languageArray();
        for (size_t row = 0; row < languages.size(); ++row) {
            if (languages[row]["key"].stringOr({}) == key) {
                return static_cast<int64_t>(row);
            }
        }
        return std::nullopt;
    }

    // Taps the row of `key` by its id, as the headless program does, and waits out the
    // deselection.
    static void choose(LanguageScreen& screen, const std::string& key) {
        // A failed ASSERT leaves only this helper; the calling test goes on, and its own
        // expectations then fail as well.
        ASSERT_TRUE(rowOfKey(screen, key)) << key;
        ASSERT_TRUE(ui::testing::tap(LanguageScreen::kRowIdentifierPrefix + key)) << key;
        ui::testing::advance(0.15);
    }

    // Empty as long as no language has been chosen or stored, which is how the tests show that
    // leaving the screen changed nothing.
    static std::optional<std::string> storedLanguage() {
        return OVUserDefaults::standardUserDefaults().stringForKey(
            InterfaceLanguage::kLocalizedBundleKey);
    }

    // Created by its initializer before the constructor's body runs, which already needs it to
    // hand over the bundle.
    std::shared_ptr<LanguageEnvironment> environment_ = std::make_shared<LanguageEnvironment>();
};

// A screen under the language screen that relabels itself on "changeLanguage" and notes, each
// time, whether the language screen was still showing.
class RelabellingScreen : public ViewController {
public:
    // What one localization call saw: the new title, whether a screen was pushed or presented
    // above, and whether the activity manager reported activity.
    struct Relabel {
        std::string title;
        bool languageScreenShowing = false;
        bool waitViewRequested = false;
    };

    void viewDidLoad() override {
        ViewController::viewDidLoad();
        // The handler holds the screen weakly, so it neither keeps the screen alive nor touches it
        // once it is gone.
        std::weak_ptr<RelabellingScreen> weakSelf = self<RelabellingScreen>();
        UIViewControllerOrvane::setLocalizeHandler(*this, [weakSelf] {
            auto strong = weakSelf.lock();
            if (!strong) {
                return;
            }
            strong->setTitle(InterfaceLanguage::localizedString("Hello"));
            auto navigation = strong->navigationController();
            // Covers the phone, where the language screen lies above this one in the same
            // navigation stack; the presented controller tested below covers the tablet.
            const bool pushed = navigation && navigation->topViewController() != strong;
            strong->relabels.push_back({strong->title(),
                                        pushed || strong->presentedViewController() != nullptr,
                                        ActivityManager::sharedInstance().activityIsShown()});
        });
    }

    // The first entry comes from loading the view, so the effect of a choice is found at index 1.
    std::vector<Relabel> relabels;
};

// Hears the tablet's screen close.
class DismissRecorder : public ViewControllerDelegate {
public:
    void viewControllerDidDismiss(ViewController& controller) override {
        // Counted, not just flagged, so that a second notice for the same closing would show up.
        ++dismissals;
        // Read during the call itself: the navigation controller has a presenting controller only
        // while it is presented, so true means the notice came before the dismissal.
        stillPresented = controller.navigationController() &&
                         controller.navigationController()->presentingViewController();
    }
    int dismissals = 0;
    bool stillPresented = false;
};

// Exactly one row is marked: the stored choice, else the device languages' best match among the
// carried ones; a language that only begins with a carried code marks the longest such code.
TEST_F(LanguageScreenTest, TheLanguageInForceCarriesTheOnlyCheckMark) {
    // `stored` is empty when the device languages alone should decide; `marked` is the key of the
    // one row expected to carry the mark.
    struct Case {
        const char* name;
        std::vector<std::string> preferred;
        std::optional<std::string> stored;
        std::string marked;
    };
    // In the last case no key equals "pt-BR-x"; "pt" and "pt-BR" both begin it, and the longer one
    // is marked. With "ja-JP" before "de-AT", the first is not carried, so the second decides and
    // "de" is marked; with "ja-JP" alone the result is "en".
    const Case cases[] = {
        {"a carried device language", {"de-DE"}, std::nullopt, "de"},
        {"an uncarried device language", {"ja-JP"}, std::nullopt, "en"},
        {"the next carried device language", {"ja-JP", "de-AT"}, std::nullopt, "de"},
        {"traditional chinese by region", {"zh-TW"}, std::nullopt, "zh-Hant"},
        {"simplified chinese by region", {"zh-CN"}, std::nullopt, "zh-Hans"},
        {"traditional chinese by script", {"zh-Hant-HK"}, std::nullopt, "zh-Hant"},
        {"brazilian portuguese", {"pt-BR"}, std::nullopt, "pt-BR"},
        {"european portuguese", {"pt-PT"}, std::nullopt, "pt"},
        {"a stored choice over the device", {"zh-TW"}, "zh-Hans", "zh-Hans"},
        {"a stored portuguese", {"pt-BR"}, "pt", "pt"},
        {"a stored code with a region", {"en-US"}, "pt-BR-x", "pt-BR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        environment_->preferred = c.preferred;
        if (c.stored) {
            InterfaceLanguage::kLocalizedBundle.set(fnd::Value(*c.stored));
        } else {
            // An empty value removes the choice an earlier case stored, which would otherwise
            // outrank this case's device languages.
            InterfaceLanguage::kLocalizedBundle.set(fnd::Value());
        }
        // Comes after both the device languages and the stored choice are set, and before the
        // screen is made, because the screen reads the current language while loading.
        InterfaceLanguage::resetLocalizedBundles();
        testing::SettingsPushHost host;
        auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->languageArray().size(), carriedLanguageTexts().size());
        // Comparing the whole list checks two things at once: the right row is marked and no other
        // row is.
        EXPECT_EQ(markedKeys(*screen), std::vector<std::string>{c.marked});
    }
}

// On a phone the choice marks the new row, applies the language, and every screen below has
// relabelled itself while the language screen still shows; then the screen pops and the wait
// view is gone.
TEST_F(LanguageScreenTest, AChoiceRelabelsTheScreensBelowBeforeClosing) {
    auto below = ui::create<RelabellingScreen>();
    testing::SettingsPushHost host(below);
    // Loading the lower screen has already localized it once; the choice must add exactly one more
    // entry.
    ASSERT_EQ(below->relabels.size(), 1u);
    auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->title(), "Language");

    auto row = rowOfKey(*screen, "de");
    ASSERT_TRUE(row);
    // Tapped directly and not through choose(), which would also wait out the deselection and hide
    // the state checked in between.
    ui::testing::tapRow(screen->tableView(), ui::IndexPath{0, *row});
    // Nothing happens before the deselection has run its course.
    EXPECT_EQ(storedLanguage(), std::nullopt);
    EXPECT_EQ(host.navigation()->topViewController(), screen);
    // Long enough for the deselection to end and for the queued block to apply the language and
    // close the screen.
    ui::testing::advance(0.15);

    EXPECT_EQ(storedLanguage(), "de");
    EXPECT_EQ(screen->currentLanguageKey(), "de");
    // The popped screen is still held by `screen`, so its rows can be examined after it has left
    // the stack.
    EXPECT_EQ(markedKeys(*screen), std::vector<std::string>{"de"});
    ASSERT_EQ(below->relabels.size(), 2u);
    EXPECT_EQ(below->relabels[1].title, "Hallo");
    EXPECT_TRUE(below->relabels[1].languageScreenShowing);
    // The wait view is requested before the block is queued and hidden as the block's last step,
    // so it is still requested while the lower screen relabels.
    EXPECT_TRUE(below->relabels[1].waitViewRequested);
    EXPECT_EQ(screen->title(), "Sprache");
    EXPECT_EQ(host.navigation()->topViewController(), below);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
    EXPECT_FALSE(ActivityManager::sharedInstance().hasActivityTimer());
}

// Choosing the row already marked still applies the language and closes the screen.
TEST_F(LanguageScreenTest, ChoosingTheMarkedRowStillAppliesAndCloses) {
    // With nothing stored, "zh-TW" already marks "zh-Hant". Choosing that row makes the previous
    // and the chosen row equal, so chooseRow skips its two-row reload but goes on to everything
    // after it.
    environment_->preferred = {"zh-TW"};
    InterfaceLanguage::resetLocalizedBundles();
    auto below = ui::create<RelabellingScreen>();
    testing::SettingsPushHost host(below);
    auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    choose(*screen, "zh-Hant");
    // The language was only derived from the device before; the choice now stores it explicitly.
    EXPECT_EQ(storedLanguage(), "zh-Hant");
    ASSERT_EQ(below->relabels.size(), 2u);
    EXPECT_EQ(below->relabels[1].title, "你好!");
    EXPECT_EQ(host.navigation()->topViewController(), below);
}

// A new theme recolours the rows in its tint.
TEST_F(LanguageScreenTest, RowsTakeTheThemeTint) {
    testing::SettingsPushHost host;
    auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    const cg::Color tint(0.7, 0.2, 0.1, 1);
    // The current theme is altered in place, and the notification then tells the screen to take up
    // the new colour.
    theme().current().namedColors["tintColor"] = tint;
    fnd::NotificationCenter::defaultCenter().post("ThemeManagerThemeChanged");
    ui::testing::runUntilIdle();
    const auto cells = screen->tableView()->visibleCells();
    // The loop sees only visible cells, so this count makes sure that every language's row is
    // among them.
    ASSERT_EQ(cells.size(), carriedLanguageTexts().size());
    for (const auto& cell : cells) {
        EXPECT_EQ(cell->textLabel()->textColor(), tint);
        EXPECT_EQ(cell->tintColor(), tint);
    }
}

// The rows are base cells made by their class, not copies of the base cell's layout: each names
// its language in the cell's own text label, and has neither the layout's title label nor its
// detail picture.
TEST_F(LanguageScreenTest, RowsAreBaseCellsMadeByTheirClass) {
    testing::SettingsPushHost host;
    auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    const auto& languages = screen->languageArray();
    ASSERT_EQ(languages.size(), carriedLanguageTexts().size());
    for (size_t row = 0; row < languages.size(); ++row) {
        SCOPED_TRACE(row);
        auto cell = screen->cellAt<BaseTableCell>(ui::IndexPath{0, static_cast<int64_t>(row)});
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), LanguageScreen::kCellIdentifier);
        // The title label and the detail picture belong to the cell's layout; a cell made from its
        // class alone has neither, and its text goes to the built-in label.
        EXPECT_FALSE(cell->titleLabel());
        EXPECT_FALSE(cell->detailImageView());
        ASSERT_TRUE(cell->textLabel());
        EXPECT_EQ(cell->textLabel()->text(), languages[row]["name"].stringOr({}));
    }
}

// On a phone the screen is pushed: its left item is the kit's back item, which pops it and
// changes nothing.
TEST_F(LanguageScreenTest, OnAPhoneTheBackItemLeadsBack) {
    testing::SettingsPushHost host;
    auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    auto back =
        std::dynamic_pointer_cast<ui::BarButtonItem>(screen->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->image(), cg::Image::imageNamed("arrow_nav"));
    EXPECT_EQ(back->width(), 47);
    // Only instantiateFromStoryboard makes a close button, and a pushed screen does not pass
    // through it.
    EXPECT_FALSE(screen->closeButton());
    ui::testing::tap(back);
    ui::testing::runUntilIdle();
    EXPECT_EQ(host.navigation()->viewControllers().size(), 1u);
    EXPECT_EQ(storedLanguage(), std::nullopt);
}

// Under the application's navigation delegate the list's pan waits for the edge swipe back.
TEST_F(LanguageScreenTest, TheListWaitsForTheSwipeBack) {
    testing::SettingsPushHost host;
    // Installed before the push, because the screen ties its table to the pop gesture while it
    // loads its content.
    const auto& delegate = host.usePopGesture();
    ASSERT_TRUE(delegate->popRecognizer());
    auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(
        screen->tableView()->panGestureRecognizer()->requiresFailureOf(*delegate->popRecognizer()));
}

// Runs the screen as on a tablet. chooseRow asks the current environment whether it is a pad, and
// that answer selects dismissal and the delegate's notice instead of a pop.
class TabletLanguageScreenTest : public LanguageScreenTest {
protected:
    TabletLanguageScreenTest() { setEnvironment(ui::Environment::pad()); }

    // The screen as the tablet's menu shows it: by its identifier, presented over the menu,
    // with the menu as its delegate.
    std::shared_ptr<LanguageScreen> present(testing::SettingsPushHost& host) {
        // The registry returns the navigation controller, not the language screen, so the screen
        // is taken from the top of its stack, where it must be alone.
        auto made = ControllerRegistry::instantiate(LanguageScreen::kStoryboardIdentifier);
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(made);
        // EXPECT with an explicit return stands in for ASSERT, which cannot be used in a function
        // that returns a value. Callers check the result for null.
        EXPECT_TRUE(navigation);
        if (!navigation) {
            return nullptr;
        }
        auto screen = std::dynamic_pointer_cast<LanguageScreen>(navigation->topViewController());
        EXPECT_TRUE(screen);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        if (screen) {
            screen->setDelegate(recorder_);
        }
        host.below()->presentViewController(navigation, false, nullptr);
        ui::testing::runUntilIdle();
        return screen;
    }

    // Held by the fixture, so the counts can still be read after the screen has been dismissed.
    std::shared_ptr<DismissRecorder> recorder_ = std::make_shared<DismissRecorder>();
};

// On a tablet the screen stands alone: the left item is the close button, titled in the
// interface language; it closes the screen without a choice.
TEST_F(TabletLanguageScreenTest, TheCloseButtonIsLocalizedAndClosesWithoutAChoice) {
    // Set before the screen is made, so that its title and close button are German from the start.
    environment_->preferred = {"de-DE"};
    InterfaceLanguage::resetLocalizedBundles();
    testing::SettingsPushHost host;
    auto screen = present(host);
    ASSERT_TRUE(screen);
    auto close = screen->closeButton();
    ASSERT_TRUE(close);
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), close);
    EXPECT_EQ(close->title(), "Schließen");
    EXPECT_EQ(screen->title(), "Sprache");
    // Tapped by its identifier, as a user of the running screen would reach it, and not through
    // the item held above.
    ASSERT_TRUE(ui::testing::tap("language.close"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(host.below()->presentedViewController());
    EXPECT_EQ(storedLanguage(), std::nullopt);
}

// A choice on a tablet relabels the screens below and the close button, tells the delegate
// once while the screen still shows, then dismisses it.
TEST_F(TabletLanguageScreenTest, AChoiceTellsTheDelegateOnceAndDismisses) {
    auto below = ui::create<RelabellingScreen>();
    testing::SettingsPushHost host(below);
    auto screen = present(host);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->closeButton()->title(), "Close");
    choose(*screen, "pt-BR");
    EXPECT_EQ(storedLanguage(), "pt-BR");
    EXPECT_EQ(markedKeys(*screen), std::vector<std::string>{"pt-BR"});
    ASSERT_EQ(below->relabels.size(), 2u);
    EXPECT_EQ(below->relabels[1].title, "Oi");
    EXPECT_TRUE(below->relabels[1].languageScreenShowing);
    EXPECT_EQ(screen->closeButton()->title(), "Fechar (BR)");
    // chooseRow tells the delegate itself and then uses the platform's dismissal; going through
    // the kit's dismissal would make this two.
    EXPECT_EQ(recorder_->dismissals, 1);
    EXPECT_TRUE(recorder_->stillPresented);
    EXPECT_FALSE(host.below()->presentedViewController());
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

// The row-of-language rule on its own: equal first, else the longest carried prefix.
TEST(LanguageRowTest, TheExactCodeWinsThenTheLongestPrefix) {
    // Only "key" is read by the rule, so the entries carry nothing else. Their order fixes the
    // expected row numbers.
    const fnd::Value::Array languages = {
        fnd::Value::dictionary({{"key", "pt"}}), fnd::Value::dictionary({{"key", "pt-BR"}}),
        fnd::Value::dictionary({{"key", "zh-Hans"}}), fnd::Value::dictionary({{"key", "zh-Hant"}})};
    struct Case {
        std::string code;
        std::optional<size_t> row;
    };
    // For "pt-BR-x" row 0 fits first, then row 1 replaces it because its key is longer. "zh" finds
    // nothing: it is shorter than both Chinese keys, and the rule asks that the code begin with
    // the key, not the reverse.
    const Case cases[] = {{"pt", 0},         {"pt-BR", 1},         {"pt-PT", 0},
                          {"pt-BR-x", 1},    {"zh-Hant", 3},       {"zh-Hans", 2},
                          {"zh-Hant-HK", 3}, {"zh", std::nullopt}, {"de", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageScreen::rowOfLanguage(languages, c.code), c.row) << c.code;
    }
}

// Switches to the drawing measurer and the settings drawing colours for tests that produce
// pictures.
class LanguageRenderTest : public LanguageScreenTest {
protected:
    LanguageRenderTest() : LanguageScreenTest(Measurer::Drawing) { useSettingsDrawingColors(); }
};

// Writes the pushed screen to a picture file. The test checks only that the file could be written;
// the picture's content is not compared with anything.
TEST_F(LanguageRenderTest, PhoneScreen) {
    environment_->preferred = {"pt-BR"};
    InterfaceLanguage::resetLocalizedBundles();
    testing::SettingsPushHost host;
    host.navigation()->view()->setBackgroundColor(cg::Color::white());
    auto screen = host.push<LanguageScreen>(LanguageScreen::kSegueIdentifier);
    ASSERT_TRUE(screen);
    // Layout is brought up to date before drawing, so that the picture shows the final frames.
    host.window()->layoutIfNeeded();
    const auto out = fs::path(ORVANE_TEST_OUTPUT_DIR) / "LanguageScreen.png";
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(ui::Renderer::writePNG(*host.window(), out, 2));
}

class TabletLanguageRenderTest : public LanguageRenderTest {
protected:
    // Runs after the base constructors, so the bundle and drawing colours are already set up when
    // the environment becomes a pad.
    TabletLanguageRenderTest() { setEnvironment(ui::Environment::pad()); }
};

TEST_F(TabletLanguageRenderTest, TabletScreen) {
    testing::SettingsPushHost host;
    host.navigation()->view()->setBackgroundColor(cg::Color(0.9, 0.9, 0.92, 1));
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
        ControllerRegistry::instantiate(LanguageScreen::kStoryboardIdentifier));
    ASSERT_TRUE(navigation);
    // The style is chosen before the presentation, which is when it takes effect. No delegate is
    // needed, since nothing is chosen here.
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    host.below()->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();
    host.window()->layoutIfNeeded();
    const auto out = fs::path(ORVANE_TEST_OUTPUT_DIR) / "LanguageScreen_iPad.png";
    fs::create_directories(out.parent_path());
    EXPECT_TRUE(ui::Renderer::writePNG(*host.window(), out, 1));
}

}  // namespace
}  // namespace orv
