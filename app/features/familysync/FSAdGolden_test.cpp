// The introduction as a person sees it: both pages on a phone (3x) and a tablet (2x), left to
// right and right to left, compared with the pictures checked in beside the tests. The screen
// keeps its own colours, so a dark theme shows the same picture.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/familysync/FSAdViewController.h"
#include "app/features/familysync/testing/FamilySyncScreensTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Renderer.h"

namespace orv {
namespace fs_ad_golden_test {

struct GoldenLook {
    const char* name;
    bool pad;
    bool rightToLeft;
};

class FSAdGoldenTest : public testing::FamilySyncScreensTest,
                       public ::testing::WithParamInterface<GoldenLook> {
protected:
    static ui::Environment environmentFor(const GoldenLook& look) {
        ui::Environment environment = look.pad ? ui::Environment::pad() : ui::Environment::phone();
        if (look.rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        return environment;
    }
    FSAdGoldenTest() : FamilySyncScreensTest(environmentFor(GetParam())) {}

    // The window's picture with page `page` shown, also written to the test output for people.
    cg::ImagePtr renderPage(FSAdViewController& screen, int64_t page, const std::string& name) {
        screen.pageControl()->setCurrentPage(page);
        screen.pageControlAction();
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, GetParam().pad ? 2 : 3);
        if (image) {
            const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
            std::filesystem::create_directories(out.parent_path());
            (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        }
        return image;
    }
    static std::filesystem::path golden(const std::string& name) {
        return cg::testing::sourcePath("app/features/familysync/testing/goldens/" + name + ".png");
    }
};

TEST_P(FSAdGoldenTest, BothPagesAsTheyLook) {
    auto screen = present();
    ASSERT_TRUE(screen);
    for (int64_t page = 0; page < 2; ++page) {
        const std::string name =
            std::string("FSAd-") + GetParam().name + "-page" + std::to_string(page + 1);
        SCOPED_TRACE(name);
        auto image = renderPage(*screen, page, name);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(cg::testing::matchesGolden(*image, golden(name)));
    }
}

// In a dark theme the introduction keeps its light colours and its dark texts on them.
TEST_P(FSAdGoldenTest, ADarkThemeLeavesTheLookAsItIs) {
    theme().setTheme("dark", testing::lookTheme(testing::LookTheme::Dark));
    theme().switchToTheme("dark");
    auto screen = present();
    ASSERT_TRUE(screen);
    const std::string name = std::string("FSAd-") + GetParam().name + "-page1";
    auto image = renderPage(*screen, 0, name + "-dark");
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(*image, golden(name)));
}

INSTANTIATE_TEST_SUITE_P(Looks, FSAdGoldenTest,
                         ::testing::Values(GoldenLook{"phone", false, false},
                                           GoldenLook{"phone-rtl", false, true},
                                           GoldenLook{"pad", true, false},
                                           GoldenLook{"pad-rtl", true, true}),
                         [](const ::testing::TestParamInfo<GoldenLook>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

// The smallest phone in German, the longest texts: the activate title takes two lines in its
// button, and the pages keep their words whole under a smaller picture.
class FSAdSmallPhoneGoldenTest : public testing::FamilySyncScreensTest {
protected:
    FSAdSmallPhoneGoldenTest()
        : FamilySyncScreensTest(ui::Environment::classicPhone().resized({320, 568})) {}
    ~FSAdSmallPhoneGoldenTest() override { InterfaceLanguage::setLanguage("en"); }
};

TEST_F(FSAdSmallPhoneGoldenTest, GermanOnTheSmallestPhone) {
    InterfaceLanguage::setLanguage("de");
    auto screen = present();
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->activateButton()->titleLabel()->numberOfLines(), 2);
    window->layoutIfNeeded();
    auto image = ui::Renderer::imageOfView(*window, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath(
                    "app/features/familysync/testing/goldens/FSAd-phone-small-de-page1.png")));
}

}  // namespace fs_ad_golden_test
}  // namespace orv
