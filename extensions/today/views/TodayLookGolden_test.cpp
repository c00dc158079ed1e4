#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "extensions/today/views/testing/TodayLookScreen.h"
#include "extensions/today/views/testing/TodayViewsTestSupport.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Renderer.h"

namespace orv::today {
namespace {

// The quick-add look drawn on Cairo with the program's fonts, compared with the goldens in
// testdata/ (looked at before they were checked in).
class TodayLookGoldenTest : public testing::TodayViewsTest {
protected:
    void TearDown() override {
        fnd::Locale::resetCurrentLocale();
        TodayViewsTest::TearDown();
    }
    void useDevice(const ui::Environment& device) {
        fnd::Locale::setCurrentLocale(fnd::Locale("en_US"));
        environment.reset();
        environment = std::make_unique<ui::testing::EnvironmentScope>(
            device, ui::testing::EnvironmentScope::Measurer::Drawing);
    }
    // The test screen of each theme on `device` at `scale`, against
    // "TodayLook-<device>-theme<N>.png".
    void expectGoldens(const ui::Environment& device, double scale, const std::string& name,
                       std::initializer_list<int64_t> themes) {
        useDevice(device);
        for (int64_t theme : themes) {
            SCOPED_TRACE("theme " + std::to_string(theme));
            setSuiteTheme(theme);
            auto screen = testing::makeLookScreen(theme);
            auto image = ui::Renderer::imageOfView(*screen, scale);
            ASSERT_TRUE(image);
            const std::string file =
                "TodayLook-" + name + "-theme" + std::to_string(theme) + ".png";
            EXPECT_TRUE(cg::testing::matchesGolden(
                *image, std::filesystem::path(ORVANE_TODAY_VIEWS_GOLDENS) / file));
        }
    }
};

TEST_F(TodayLookGoldenTest, PhoneAtThreeTimesInDarkAndLightThemes) {
    // 0 and 3 are dark, 2 and 6 light; theme 2's background red above full intensity is drawn
    // clamped.
    expectGoldens(ui::Environment::phone(), 3, "phone", {0, 3, 2, 6});
}

TEST_F(TodayLookGoldenTest, PadAtTwoTimesInADarkAndALightTheme) {
    expectGoldens(ui::Environment::pad(), 2, "pad", {3, 6});
}

// The background of theme 2 has a red of 347/255: drawn, it is full red.
TEST_F(TodayLookGoldenTest, ThemeTwoBackgroundIsDrawnWithItsRedClamped) {
    auto patch = ui::create<ui::View>(fnd::Rect(0, 0, 4, 4));
    patch->setBackgroundColor(WidgetColors::backgroundColor(2, 4));
    auto image = ui::Renderer::imageOfView(*patch, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelAt(1, 1), (cg::Pixel{255, 246, 237, 255}));
}

}  // namespace
}  // namespace orv::today
