#pragma once

// Test support for the UI kit and the screens built on it: a fake shell (the
// application's window and tab interface as the kit reads them), a theme
// set up in code, a capture of what is logged, and the UIKitTest fixture,
// which gives each test a known environment (see
// ui::testing::EnvironmentScope), the fake shell and the test theme.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/ui/Environment.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
class NavigationController;
}
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv::testing {

// The shell as a test sets it up: a main window, the tab bar controller's
// view and its tab bar, all none until set, and the split-screen flag. The
// user-action reports are recorded in order ("start 2", "done 2",
// "cancel 2").
class FakeShell : public UIKitEnvironment {
public:
    std::shared_ptr<ui::Window> window() const override { return window_; }
    std::shared_ptr<ui::View> mainTabbarControllerView() const override { return tabBarView_; }
    std::shared_ptr<ui::TabBar> currentTabBar() const override { return tabBar_; }
    bool showOnSplitScreen() const override { return splitScreen_; }
    std::shared_ptr<ui::View> calculatorKeyboard() override { return calculatorKeyboard_; }
    void handleStartAction(int32_t actionType) override {
        userActions_->push_back("start " + std::to_string(actionType));
    }
    void handleAction(int32_t actionType) override {
        userActions_->push_back("done " + std::to_string(actionType));
    }
    void handleCancelAction(int32_t actionType) override {
        userActions_->push_back("cancel " + std::to_string(actionType));
    }

    void setCurrentTabBar(std::shared_ptr<ui::TabBar> tabBar) { tabBar_ = std::move(tabBar); }
    void setShowOnSplitScreen(bool split) override { splitScreen_ = split; }
    void setCalculatorKeyboard(std::shared_ptr<ui::View> keyboard) {
        calculatorKeyboard_ = std::move(keyboard);
    }
    // The user-action reports so far, oldest first.
    const std::vector<std::string>& userActions() const { return *userActions_; }
    void clearUserActions() { userActions_->clear(); }
    // Records into `log`, which a test shares with its own recorders to see
    // the order of everything.
    void shareUserActionLog(std::shared_ptr<std::vector<std::string>> log) {
        userActions_ = std::move(log);
    }

    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
    void setMainTabbarControllerView(std::shared_ptr<ui::View> view) {
        tabBarView_ = std::move(view);
    }

private:
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::View> tabBarView_;
    std::shared_ptr<ui::TabBar> tabBar_;
    bool splitScreen_ = false;
    std::shared_ptr<ui::View> calculatorKeyboard_;
    std::shared_ptr<std::vector<std::string>> userActions_ =
        std::make_shared<std::vector<std::string>>();
};

// Themes made in code, one current at a time, standing in for the theme
// manager. Switching behaves as the manager's switch: the themed-picture
// cache is emptied, the kit's picture cache is cleared (the manager runs
// the clearing the kit registers), and "ThemeManagerThemeChanged" is posted.
// It counts lookups, so tests can tell cached answers from fresh ones.
class TestThemeSource : public ThemeSource {
public:
    struct Theme {
        // The colour table ("Colors.plist"); missing keys answer clear.
        std::map<std::string, cg::Color> colors;
        // The application's named colours of this theme, by key
        // ("tintColor").
        std::map<std::string, cg::Color> namedColors;
        // The theme's pictures by key.
        std::map<std::string, cg::ImagePtr> images;
        // "Settings.plist".
        double placeholderAlpha = 0;
        bool needDrawStatusBarBackground = false;
        int64_t statusBarStyle = 0;
        int64_t scrollViewIndicatorStyle = 0;
        int64_t blurEffectStyle = 0;
        int64_t keyboardAppearance = 0;
    };

    // Starts with an empty "theme_0".
    TestThemeSource();

    // Adds or replaces a theme; the current one changes at once.
    void setTheme(const std::string& name, Theme theme);
    // The current theme, to change in place.
    Theme& current() { return themes_[current_]; }
    void switchToTheme(const std::string& name);

    int colorLookups(const std::string& key) const;
    int imageLookups(const std::string& key) const;
    int themedImageStores(const std::string& key) const;

    std::string currentTheme() const override { return current_; }
    cg::Color colorForKey(const std::string& key) override;
    std::optional<cg::Color> colorNamedForKey(const std::string& key) override;
    cg::ImagePtr imageForKey(const std::string& key) override;
    cg::ImagePtr themedImageForKey(const std::string& key) override;
    void setThemedImage(cg::ImagePtr image, const std::string& key) override;
    int64_t statusBarStyle() const override;
    int64_t scrollViewIndicatorStyle() const override;
    int64_t blurEffectStyle() const override;
    double placeholderAlpha() const override;
    bool needDrawStatusBarBackground() const override;
    int64_t keyboardAppearance() const override;

private:
    const Theme& active() const;

    std::map<std::string, Theme> themes_;
    std::string current_ = "theme_0";
    std::map<std::string, cg::ImagePtr> themedImages_;
    std::map<std::string, int> colorLookups_;
    std::map<std::string, int> imageLookups_;
    std::map<std::string, int> themedImageStores_;
};

// Two themes made in code for the renderings people look at and for goldens
// that must not move when the shipped themes' colours do: a light one and a
// dark one, each with its screen backgrounds, tint, secondary colour
// ("barShadowColor", also the unselected tab items'), separator, popover and
// keypad colours, the rows' disclosure-arrow grey, and the ten tab pictures
// (outlined in the secondary colour, filled in the tint).
enum class LookTheme { Light, Dark };
TestThemeSource::Theme lookTheme(LookTheme which);

// Sets the ledger rows' colours of a shipped light or dark theme into `look` (value and sum
// texts, the budget's secondary figures, the registered state, the focused date range), for the
// pictures of the register, the editor and the planner, whose rows read them.
void addLedgerRowColours(TestThemeSource::Theme& look, LookTheme which);

// Expects `view`, drawn at three times its size, to put at least `atLeast` opaque pixels down
// and every one of them in `colour` (a template picture tinted, a mark in the theme's tint).
void expectDrawnInColour(ui::View& view, const cg::Color& colour, int atLeast = 20);

// Makes `root` (a navigation or tab bar controller) the root of `window` as the shell's stacks
// are, before the window shows: the current theme's bar look is written
// (AppearanceView::applyApperance), the controller's view goes inside an AppearanceView
// container, so that its bars take that look as they join the window, and the window takes the
// theme's tint and, under the see-through bars, the theme's screen background.
void setShellRoot(ui::Window& window, const std::shared_ptr<ui::ViewController>& root);

// A test of the kit: the environment in force (a phone by default), the
// fixed-width text measurer unless a subclass asks for the drawing one, a
// fake shell registered as the UIKitEnvironment, a TestThemeSource as the
// theme, the asset pictures of the bundle under test among the named
// pictures, and the kit's picture cache empty. Everything is put back
// afterwards.
class UIKitTest : public ::testing::Test {
protected:
    using Measurer = ui::testing::EnvironmentScope::Measurer;

    explicit UIKitTest(Measurer measurer = Measurer::FixedWidth,
                       const ui::Environment& environment = ui::Environment::phone());
    ~UIKitTest() override;

    ui::testing::EnvironmentScope& scope() { return scope_; }
    FakeShell& shell() { return *shell_; }
    TestThemeSource& theme() { return *theme_; }

    // Changes the environment for the rest of the test.
    void setEnvironment(const ui::Environment& environment) { scope_.setEnvironment(environment); }

private:
    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<FakeShell> shell_;
    std::shared_ptr<TestThemeSource> theme_;
    std::vector<std::filesystem::path> previousImageFolders_;
};

}  // namespace orv::testing
