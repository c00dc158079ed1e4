/*
 * Checks the about screen by its results: the header texts, the pages its rows open, the alert
 * shown when mail cannot be sent, and a picture of the window. The fixture tests call show()
 * first, which pushes the screen on a new navigation stack and drains pending work, then read the
 * screen through its accessors or drive it by taps. The placement test needs no window, because it
 * calls a static function with plain numbers.
 */
#include "app/features/more/screens/AboutViewController.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/features/more/screens/testing/MoreScreensTestFixture.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/uikit/cells/TitleTextCell.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/MailComposeViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace about_test {

std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

class AboutTest : public testing::MoreScreensTest {
protected:
    explicit AboutTest(const ui::Environment& environment = ui::Environment::phone())
        : MoreScreensTest(environment) {}
    // Runs before the base fixture's destructor, so the test's own references to the screen and
    // the stack are dropped while the base's members still exist.
    ~AboutTest() override {
        about.reset();
        navigation.reset();
    }
    // The screen as the More tab pushes it on a phone.
    void show() {
        about = ui::create<AboutViewController>();
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        // Lets the root settle before the push, so the screen arrives on a stack that is already
        // installed in the window.
        ui::testing::runUntilIdle();
        navigation->pushViewController(about, false);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    std::shared_ptr<AboutViewController> about;
    std::shared_ptr<ui::NavigationController> navigation;
};

TEST_F(AboutTest, TheHeaderShowsNameAndShortVersion) {
    show();
    EXPECT_EQ(about->appNameLabel()->text(), "Orvane\u00AE");
    EXPECT_EQ(about->appNameLabel()->font(), fnd::Font::boldSystemFontOfSize(24));
    // The short version string, never the build number.
    EXPECT_EQ(about->appVersionLabel()->text(), localized("VersionTitle") + " 1.0.0");
    EXPECT_EQ(about->tableViewNumberOfRowsInSection(*about->tableView(), 0), 3);
    EXPECT_TRUE(about->termsButton()->isHidden());
    EXPECT_TRUE(about->shareButton()->isHidden());
}

// Each row opens its page with the system after the deselection.
TEST_F(AboutTest, RowsOpenTheMakersPages) {
    show();
    struct Case {
        const char* identifier;
        const char* url;
    };
    for (const Case& c : std::vector<Case>{{"about.home", "https://orvane.example/"},
                                           {"about.privacy", "https://orvane.example/privacy"},
                                           {"about.terms", "https://orvane.example/terms"}}) {
        SCOPED_TRACE(c.identifier);
        // The list of opened addresses grows from row to row, so each case counts from its own
        // start: exactly one more entry, and the last one is this row's page.
        const size_t before = ui::Application::sharedApplication()->openedURLs().size();
        ASSERT_TRUE(ui::testing::tap(c.identifier));
        // The page opens after the deselection and not within the tap, so time has to move on
        // before the list is read.
        ui::testing::advance(0.2);
        const auto& opened = ui::Application::sharedApplication()->openedURLs();
        ASSERT_EQ(opened.size(), before + 1);
        EXPECT_EQ(opened.back().url, c.url);
    }
}

// The pad flag matters as well as the height: at 704 a pad gives (-188, -60) and a phone (-160,
// -75). The phone keeps the same pair at 667 and 704, and changes to (-246, 75) at 812.
TEST(AboutPlacementTest, CentreOffsetsByHeight) {
    using Offsets = AboutViewController::CentreOffsets;
    struct Case {
        bool pad;
        double height;
        Offsets offsets;
    };
    for (const Case& c : std::vector<Case>{{true, 704, {-188, -60}},
                                           {false, 667, {-160, -75}},
                                           {false, 704, {-160, -75}},
                                           {false, 812, {-246, 75}},
                                           {true, 1024, {-352, 75}}}) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(AboutViewController::centreOffsetsFor(c.pad, c.height), c.offsets);
    }
}

TEST_F(AboutTest, ChangingTheLanguageRetitlesAtOnce) {
    show();
    // The language itself stays the same here, so the right texts would already be in place.
    // Overwriting them first means the checks pass only if the notification really writes them
    // again.
    about->cellFor(AboutViewController::Row::Terms)->titleLabel()->setText("stale");
    about->appVersionLabel()->setText("stale");
    fnd::NotificationCenter::defaultCenter().post("changeLanguage");
    ui::testing::runUntilIdle();
    EXPECT_EQ(about->cellFor(AboutViewController::Row::Terms)->titleLabel()->text(),
              localized("TermsTitle"));
    EXPECT_EQ(about->appVersionLabel()->text(), AboutViewController::versionText());
}

TEST_F(AboutTest, WithoutAMailAccountTheDesktopMailIsAnAlert) {
    show();
    ui::MailComposeViewController::setCanSendMail(false);
    about->getMac();
    ui::testing::runUntilIdle();
    // The cast gives null both when nothing is presented and when something other than an alert
    // is, so the assertion below covers both cases.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(about->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), localized("EmailNotConfiguredMessage"));
    ui::MailComposeViewController::setCanSendMail(true);
}

TEST_F(AboutTest, TheScreenAsItLooks) {
    show();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/more/screens/testing/goldens/About.png")));
}

}  // namespace about_test
}  // namespace orv
