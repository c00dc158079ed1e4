/*
 * Checks the size, text placement and colours of BadgeView and OVBadgeLabel, and how badge values
 * reach a tab bar. Each test starts with settings redirected into a temporary folder and ends by
 * letting queued work finish, since the settings and the hooks are shared state that would leak
 * into the next test. The expected sizes are worked out from the same text measurer and font size,
 * so they hold whatever width the font gives. The last test follows a badge from the banking flag
 * through a tab's item, then checks separately how a laid-out bar shows given values.
 */
#include "app/kit/services/BadgeView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/shell/app/launch/ShellUIKitEnvironment.h"
#include "app/shell/app/navigation/TabBadges.h"
#include "app/shell/app/navigation/TabPlaceholderViewController.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/services/OVBadgeLabel.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Font.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/graphics/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace orv {
namespace {

// Badges measured and drawn with the real fonts.
class BadgeViewsTest : public testing::UIKitTest {
protected:
    BadgeViewsTest() : testing::UIKitTest(Measurer::Drawing) {}

    // The app-wide settings live in a data folder of the test's own.
    void SetUp() override {
        // The root moves before the defaults are reset, so settings read after this point come
        // from the new folder and not from an instance an earlier test left behind.
        fnd::Sandbox::setRoot(folder.path());
        OVUserDefaults::resetStandardUserDefaults();
    }
    void TearDown() override {
        // Blocks still waiting on the main queue run first, while the hooks and settings they may
        // use are those of the test that queued them.
        fnd::testing::drainMainQueue();
        BadgeHooks::reset();
        OVUserDefaults::resetStandardUserDefaults();
        // The settings file is written on a queue of its own; it reads the test's clock.
        fnd::testing::settleQueues();
    }

    // The width goes through float and back to double because the frame comparisons below are
    // exact. A width kept in full double precision could differ from the badge's in its last
    // digits.
    static double textWidth(const std::string& text) {
        return static_cast<double>(static_cast<float>(
            fnd::TextMeasurer::shared()
                ->sizeOfString(text, fnd::Font::systemFontOfSize(BadgeView::kFontSize))
                .width));
    }

    // Keeps a picture to look at by eye. Only the writing is checked, not the content, and the
    // folder has to exist before the file is written.
    static void save(ui::View& view, const std::string& name) {
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        EXPECT_TRUE(ui::Renderer::writePNG(view, out, 2));
    }

    // As a fixture member the folder outlives TearDown, so the settings writes that settle there
    // still have a place to go.
    fnd::testing::TemporaryFolder folder;
};

TEST_F(BadgeViewsTest, ABadgeIsEighteenHighAndAtLeastEighteenWide) {
    struct Case {
        std::string text;
        double width;
        double textX;
    };
    const double wide = textWidth("1234");
    // These two checks keep the cases apart: one text must be wider than the minimum and the other
    // narrower, or both would test the same sizing rule.
    ASSERT_GT(wide, BadgeView::kMinimumTextWidth);
    ASSERT_LT(textWidth("7"), BadgeView::kMinimumTextWidth);
    // A short text is centred in the minimum width, a long one gets 4 points on either side. If
    // "7" measured 8 wide it would start at (18 - 8) / 2 = 5; if "1234" measured 30, the badge
    // would be 38 wide with its text at 4.
    for (const Case& c : {Case{"7", 18, (18 - textWidth("7")) / 2}, Case{"1234", wide + 8, 4}}) {
        SCOPED_TRACE(c.text);
        auto badge = ui::create<BadgeView>(c.text);
        // The 100 by 100 asked for is deliberately wrong: with a text, the badge keeps only the
        // origin and sets its own size.
        badge->setFrame(fnd::Rect(30, 5, 100, 100));
        EXPECT_EQ(badge->frame(), fnd::Rect(30, 5, c.width, 18));
        EXPECT_DOUBLE_EQ(badge->width(), c.width);
        EXPECT_DOUBLE_EQ(badge->textOrigin().x, c.textX);
        EXPECT_DOUBLE_EQ(badge->textOrigin().y, 0.5) << "a 3x screen";
    }

    // Without a text the frame is taken as given, and the badge draws nothing.
    auto empty = ui::create<BadgeView>();
    empty->setFrame(fnd::Rect(1, 2, 40, 30));
    EXPECT_EQ(empty->frame(), fnd::Rect(1, 2, 40, 30));
    EXPECT_EQ(empty->width(), 0);
    auto image = ui::Renderer::imageOfView(*empty, 1);
    ASSERT_TRUE(image);
    // At scale 1 this pixel is the middle of the 40 by 30 frame, where a badge shape would show if
    // one were drawn.
    EXPECT_EQ(image->pixelAt(20, 15).alpha, 0);

    // A new text resizes the badge; on a 1x screen the text is not lowered.
    empty->setText("1234");
    EXPECT_EQ(empty->frame().size, fnd::Size(wide + 8, 18));
    ui::Environment flat = ui::Environment::phone();
    flat.screenScale = 1;
    // The badge was made before the switch to 1x, so its text origin has to follow the environment
    // now in force, not the one it was created in.
    setEnvironment(flat);
    EXPECT_EQ(empty->textOrigin().y, 0);
}

TEST_F(BadgeViewsTest, TheBadgeIsARoundedShapeInTheBadgeColour) {
    auto badge = ui::create<BadgeView>("7");
    // An empty frame is enough, because the badge grows to 18 by 18 by itself. At scale 4 that
    // gives a picture of 72 by 72 pixels, so row 36 is half way down.
    badge->setFrame(fnd::Rect(0, 0, 0, 0));
    auto image = ui::Renderer::imageOfView(*badge, 4);
    ASSERT_TRUE(image);
    const cg::Color colour = UIColorOrvane::badgeBackgroundColor();
    const cg::Pixel edge = image->pixelAt(2, 36);  // the middle of the left edge, 0.5 in
    // Adding 0.5 before the cast rounds to the nearest byte instead of cutting off: a component of
    // 0.5 gives 127.5 + 0.5 = 128.
    EXPECT_EQ(edge.red, static_cast<uint8_t>(colour.red() * 255 + 0.5));
    EXPECT_EQ(edge.alpha, 255);
    EXPECT_EQ(image->pixelAt(0, 0).alpha, 0) << "a rounded corner";
    save(*badge, "badge-view-7");
}

TEST_F(BadgeViewsTest, ABadgeLabelIsACircleForOneCharacterAndPillShapedBeyond) {
    auto label = ui::create<OVBadgeLabel>();
    label->setFont(fnd::Font::systemFontOfSize(17));
    // No nib loads this label, so the call is made by hand before the colours are checked.
    label->awakeFromNib();
    EXPECT_EQ(label->backgroundColor(), UIColorOrvane::badgeBackgroundColor());
    EXPECT_EQ(label->textColor(), cg::Color::white());

    label->setText("3");
    const fnd::Size one = label->intrinsicContentSize();
    EXPECT_EQ(one.width, one.height) << "narrower than its height less 8: a circle";
    label->setText("12345");
    const fnd::Size five = label->intrinsicContentSize();
    EXPECT_GT(five.width, five.height);
    // The qualified call skips the override and gives the size without padding. The badge adds 12
    // across and 4 down, that is 6 and 2 on each side: a plain 40 by 20 becomes 52 by 24, with a
    // corner radius of 12 and the text in (6, 2, 40, 20).
    const fnd::Size plain = static_cast<ui::Label&>(*label).ui::Label::intrinsicContentSize();
    EXPECT_DOUBLE_EQ(five.width, plain.width + 12);
    EXPECT_DOUBLE_EQ(five.height, plain.height + 4);

    label->setFrame(fnd::Rect(0, 0, five.width, five.height));
    label->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(label->layer()->cornerRadius(), five.height / 2);
    EXPECT_EQ(label->textRectForBounds(label->bounds(), 1),
              fnd::Rect(6, 2, five.width - 12, five.height - 4));
}

TEST_F(BadgeViewsTest, TheShellMakesTheUIKitsBadges) {
    ShellUIKitEnvironment shell(nullptr);
    // The casts check the concrete type behind what the environment hands out.
    EXPECT_TRUE(std::dynamic_pointer_cast<BadgeView>(shell.makeBadgeView("2")));
    auto label = std::dynamic_pointer_cast<OVBadgeLabel>(shell.makeBadgeLabel());
    ASSERT_TRUE(label);
    // Nobody calls awakeFromNib here, so the label must arrive with its colour already set.
    EXPECT_EQ(label->backgroundColor(), UIColorOrvane::badgeBackgroundColor());
}

// The accounts and More tabs carry the badge manager's badges; the bar draws them.
TEST_F(BadgeViewsTest, TheTabBarShowsTheAccountsAndMoreBadges) {
    // The flag is set before the placeholder exists, so the first badge it works out already takes
    // it into account.
    OVUserDefaults::standardUserDefaults().setBool(true, BadgeManager::kBankingNeedShowInTabbarKey);
    auto placeholder = ui::create<TabPlaceholderViewController>(TabBadges::kAccountsTab);
    auto accounts = ui::create<ui::NavigationController>(placeholder);
    placeholder->loadViewIfNeeded();
    EXPECT_EQ(accounts->tabBarItem()->badgeValue(), "1");
    // Marking the badge as shown is followed by a notification posted by hand, after which the tab
    // must have no badge value at all, not an empty one.
    BadgeManager::sharedManager()->bankingInTabbarWasShowed();
    fnd::NotificationCenter::defaultCenter().post(
        BadgeManager::kBadgeManagerDidChangedNotification);
    EXPECT_EQ(accounts->tabBarItem()->badgeValue(), std::nullopt);

    // A bar as the phone shows it, with a banking badge and a More count.
    std::vector<std::shared_ptr<ui::ViewController>> tabs;
    const std::vector<std::optional<std::string>> badges = {std::nullopt, "1", std::nullopt,
                                                            std::nullopt, "12"};
    for (size_t i = 0; i < badges.size(); ++i) {
        auto tab = ui::create<ui::ViewController>();
        tab->tabBarItem()->setTitle("Tab " + std::to_string(i));
        tab->tabBarItem()->setBadgeValue(badges[i]);
        tabs.push_back(tab);
    }
    auto controller = ui::create<ui::TabBarController>();
    controller->setViewControllers(tabs);
    auto window = ui::create<ui::Window>();
    window->setRootViewController(controller);
    window->makeKeyAndVisible();
    // The window is laid out before the bar, so the bar has its final size when its buttons are
    // placed.
    window->layoutIfNeeded();
    auto bar = controller->tabBar();
    bar->layoutIfNeeded();
    std::vector<std::string> shown;
    // The bar may hold views other than buttons, which are skipped. A missing or hidden badge is
    // noted as "-", so each entry in the result still lines up with its tab.
    for (const auto& view : bar->subviews()) {
        auto button = std::dynamic_pointer_cast<ui::TabBarButton>(view);
        if (!button) {
            continue;
        }
        button->layoutIfNeeded();
        const auto& badge = button->badgeLabel();
        shown.push_back(badge && !badge->isHidden() ? badge->text() : "-");
        if (badge && !badge->isHidden()) {
            EXPECT_EQ(badge->frame().height(), 18);
            EXPECT_GE(badge->frame().width(), 18);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"-", "1", "-", "-", "12"}));
    save(*bar, "tab-bar-badges");
}

}  // namespace
}  // namespace orv
