/*
 * Golden tests that launch the widget against shared files written on the spot, draw its view at
 * scale 3 and compare the picture with a stored one. Each test hands expectScene a scene name, a
 * display mode, a number of payments and, where needed, an action that brings the widget into the
 * state to be drawn. The themes are run one after another, each with a fresh launch, so a scene
 * yields one picture per theme. Locale and environment are fixed before the launch, because both
 * can change what is drawn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "extensions/today/testing/TodayWidgetTestSupport.h"
#include "extensions/today/views/TodayPalette.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// The widget drawn on Cairo with the program's fonts on a phone at 3×, compared with the
// goldens in testdata/ (looked at before they were checked in): "TodayWidget-<scene>-theme<N>".
class TodayWidgetGoldenTest : public testing::TodayWidgetTest {
protected:
    // Set in the constructor because gtest calls SetUp only after construction, so the base
    // class's SetUp already finds the chosen measurer.
    TodayWidgetGoldenTest() { measurer_ = ui::testing::EnvironmentScope::Measurer::Drawing; }
    void SetUp() override {
        TodayWidgetTest::SetUp();
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        useEnvironment(ui::Environment::phone());
    }
    void TearDown() override {
        fnd::Locale::resetCurrentLocale();
        TodayWidgetTest::TearDown();
    }
    // Each theme: the shared files of `payments`, the widget launched in `mode`, `act` run, the
    // widget's view drawn and compared.
    void expectScene(const std::string& scene, nc::DisplayMode mode, size_t payments,
                     const std::function<void()>& act = {},
                     std::initializer_list<int64_t> themes = {0, 3, 2, 6}) {
        // One full pass per theme: "compact-5" with the default themes compares four files, the
        // second of them "TodayWidget-compact-5-theme3.png".
        for (int64_t theme : themes) {
            SCOPED_TRACE(scene + " theme " + std::to_string(theme));
            // The theme and both files must be in place before launch.
            suite_->setInteger(theme, TodayContract::kThemeIndexKey);
            writePayments(payments);
            writeCategories();
            // Theme 0's tile arrives from the third layout of a process: each scene starts anew.
            today::resetBackgroundPatternImageCalls();
            launch(mode);
            if (act) {
                act();
            }
            // The clock moves on after the action and before drawing, so the picture shows the
            // state reached and not the moment of the tap.
            settle();
            ui::testing::advance(1);
            auto view = widget_->view();
            auto image = ui::Renderer::imageOfView(*view, 3);
            // Without a picture there is nothing to compare, so this leaves expectScene and the
            // remaining themes are not run; a mismatch below lets the loop go on.
            ASSERT_TRUE(image);
            const std::string file =
                "TodayWidget-" + scene + "-theme" + std::to_string(theme) + ".png";
            EXPECT_TRUE(cg::testing::matchesGolden(
                *image, std::filesystem::path(ORVANE_TODAY_GOLDENS) / file));
            // The delegate is detached before the account's folder is removed, and the next theme
            // then writes its own files and launches again.
            app_->setDelegate(nullptr);
            std::filesystem::remove_all(container_ / TodayWidgetAddLogic::accountPK());
        }
    }
    void tap(const std::string& id) { ASSERT_TRUE(ui::testing::tap(id)) << id; }
};

TEST_F(TodayWidgetGoldenTest, CompactAndExpandedWithAndWithoutPayments) {
    expectScene("compact-0", nc::DisplayMode::compact, 0);
    expectScene("compact-5", nc::DisplayMode::compact, 5);
    expectScene("expanded-0", nc::DisplayMode::expanded, 0);
    expectScene("expanded-5", nc::DisplayMode::expanded, 5);
}

TEST_F(TodayWidgetGoldenTest, AnOpenRowAndTheTwoSheets) {
    // Row 1 is the second row, which gives the open row a neighbour on both sides.
    expectScene("open-row", nc::DisplayMode::expanded, 5, [this] { tap("today.row.1"); });
    expectScene("sheet-three", nc::DisplayMode::expanded, 5, [this] {
        tap("today.row.0");
        tap("today.row.0.later");
    });
    expectScene("sheet-two", nc::DisplayMode::expanded, 5, [this] {
        tap("today.row.0");
        tap("today.row.0.delete");
    });
}

TEST_F(TodayWidgetGoldenTest, ThePanelInAccountChoiceAndAmountEntry) {
    expectScene("panel-accounts", nc::DisplayMode::expanded, 2,
                [this] { tap("today.category.0"); });
    // The order matters: the category opens the account choice, the account leads to the amount
    // keys, and the clock is advanced between the steps before the next control is tapped.
    expectScene("panel-amount", nc::DisplayMode::expanded, 2, [this] {
        tap("today.category.0");
        ui::testing::advance(0.3);
        tap("today.account.1");
        ui::testing::advance(0.3);
        tap("today.key.4");
        tap("today.key.2");
    });
}

TEST_F(TodayWidgetGoldenTest, TheLockedCover) {
    // Availability is switched in the action, so in the first pass the launch has already happened
    // when it changes.
    expectScene("locked", nc::DisplayMode::expanded, 2,
                [] { fnd::ProtectedData::setAvailable(false); });
}

TEST_F(TodayWidgetGoldenTest, AnOpenRowRightToLeft) {
    ui::Environment environment = ui::Environment::phone();
    environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    // Replaces the environment set in SetUp and has to come before expectScene, which launches the
    // widget. One theme is enough here, as the direction of the layout is what this scene adds.
    useEnvironment(environment);
    expectScene("open-row-rtl", nc::DisplayMode::expanded, 5, [this] { tap("today.row.1"); }, {3});
}

}  // namespace
}  // namespace orv
