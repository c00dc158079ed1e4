#include "app/kit/uikit/cells/ThemedTableScreen.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

// Two rows (one with a detail under its title) and a help text below them.
class ThemedRowsScreen : public ThemedTableScreen {
public:
    TableSection help = TableSection::textSection("Some help", 80, 12, "themed.help");
    std::function<cg::Color()> firstTitleColor;

protected:
    void loadContent() override {
        TableRow plain = TableRow::actionRow("", {});
        plain.title = "Plain";
        plain.accessibilityIdentifier = "themed.plain";
        plain.titleColor = firstTitleColor;
        TableRow detailed = TableRow::linkRow("", {});
        detailed.title = "Detailed";
        detailed.detail = [] { return std::string("More words"); };
        detailed.cell = ui::create<ui::TableViewCell>(ui::TableViewCellStyle::Subtitle, "Detailed");
        detailed.accessibilityIdentifier = "themed.detailed";
        TableSection rows;
        rows.headerHeight = 30;
        rows.rows = {plain, detailed};
        setSections({rows, help});
        setRowHeight(60);
        ThemedTableScreen::loadContent();
    }
};

// A picture of `size` in one colour, the left half in `left` when given.
cg::ImagePtr picture(fnd::Size size, const cg::Color& color,
                     std::optional<cg::Color> left = std::nullopt) {
    auto context = cg::Context::createBitmap(size, 1, false);
    context->setFillColor(color);
    context->fillRect(fnd::Rect(0, 0, size.width, size.height));
    if (left) {
        context->setFillColor(*left);
        context->fillRect(fnd::Rect(0, 0, size.width / 2, size.height));
    }
    return context->makeImage();
}

// A theme whose every screen background is `background` (none: no picture) and whose panels are
// `panel`.
testing::TestThemeSource::Theme themeWith(cg::ImagePtr background, std::optional<cg::Color> panel) {
    testing::TestThemeSource::Theme theme;
    if (panel) theme.colors["popoverColor"] = *panel;
    if (background) {
        for (const char* key : {"backgroundPortrait~iPhone", "backgroundLandscape~iPhone",
                                "backgroundPortrait~iPad", "backgroundLandscape~iPad"}) {
            theme.images[key] = background;
        }
    }
    return theme;
}

bool near(const cg::Color& a, const cg::Color& b, double within = 0.02) {
    return std::abs(a.red() - b.red()) <= within && std::abs(a.green() - b.green()) <= within &&
           std::abs(a.blue() - b.blue()) <= within;
}

cg::Color colorOf(const cg::Pixel& pixel) {
    return cg::Color(pixel.red / 255.0, pixel.green / 255.0, pixel.blue / 255.0, 1);
}

class ThemedTableScreenTest : public testing::UIKitTest {
protected:
    void show(std::shared_ptr<ThemedRowsScreen> shown) {
        screen = std::move(shown);
        navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        ui::testing::runUntilIdle();
        navigation->pushViewController(screen, false);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
    }
    std::shared_ptr<ui::TableViewCell> cell(int64_t row) const {
        return screen->tableView()->cellForRowAtIndexPath(ui::IndexPath{0, row});
    }
    // The drawn colour at `point` of the screen's view, at one pixel a point.
    cg::Color drawnAt(fnd::Point point) const {
        window->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(*window, 1, true);
        if (!image) return cg::Color::clear();
        const fnd::Point at = screen->view()->convertPointToView(point, window.get());
        return colorOf(image->pixelAt(int(at.x), int(at.y)));
    }
    // The rows and the help text read on what lies under them.
    void expectEverythingReads() const {
        const cg::Color fill = ThemedTableLook::rowFillColor();
        for (int64_t row = 0; row < 2; ++row) {
            SCOPED_TRACE(row);
            const auto shown = cell(row);
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->backgroundColor(), fill);
            EXPECT_GE(cg::contrastRatio(shown->textLabel()->textColor(), fill), 4.5);
        }
        EXPECT_GE(cg::contrastRatio(cell(1)->detailTextLabel()->textColor(), fill), 4.5);
        const cg::Color under = ThemedTableLook::backgroundTone().value_or(cg::Color(0.95, 0.95, 0.97));
        EXPECT_GE(cg::contrastRatio(screen->help.headerLabel->textColor(), under), 4.5);
    }

    std::shared_ptr<ui::Window> window = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 667));
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ThemedRowsScreen> screen;
};

// The screen background is the theme's picture behind a clear table; the rows are filled with
// the theme's panel colour and every text reads on what lies under it; the drawing shows that
// (a row's edge in the panel colour, the space between sections in the picture's).
TEST_F(ThemedTableScreenTest, TheRowsAndTextsLieOnTheThemesBackgroundAndReadOnIt) {
    for (const auto which : {testing::LookTheme::Light, testing::LookTheme::Dark}) {
        SCOPED_TRACE(which == testing::LookTheme::Dark ? "dark" : "light");
        theme().setTheme("theme_0", testing::lookTheme(which));
        theme().switchToTheme("theme_0");
        show(ui::create<ThemedRowsScreen>());
        EXPECT_TRUE(screen->view()->backgroundColor() &&
                    screen->view()->backgroundColor()->isPattern());
        EXPECT_EQ(screen->tableView()->backgroundColor(), cg::Color::clear());
        EXPECT_EQ(screen->tableView()->separatorColor(),
                  theme().current().colors.at("tableViewCellSeparatorColor"));
        expectEverythingReads();
        const cg::Color panel = theme().current().colors.at("popoverColor");
        const auto tone = ThemedTableLook::backgroundTone();
        ASSERT_TRUE(tone);
        const fnd::Rect row = screen->tableView()->convertRectToView(
            screen->tableView()->rectForRowAtIndexPath(ui::IndexPath{0, 0}), screen->view().get());
        EXPECT_TRUE(near(drawnAt({row.origin.x + 4, row.origin.y + 4}), panel));
        EXPECT_TRUE(near(drawnAt({row.origin.x + 4, row.origin.y - 10}), *tone));
        navigation.reset();
        screen.reset();
    }
    // The dark theme's rows are dark: its panel colour, under white texts.
    EXPECT_EQ(ThemedTableLook::rowTextColor(), cg::Color::white());
}

// A switch of theme while the screen shows dresses the shown rows, the help text and the
// background again.
TEST_F(ThemedTableScreenTest, ASwitchOfThemeDressesTheShownScreenAgain) {
    theme().setTheme("theme_0", testing::lookTheme(testing::LookTheme::Light));
    show(ui::create<ThemedRowsScreen>());
    EXPECT_EQ(cell(0)->textLabel()->textColor(), cg::Color::black());
    EXPECT_EQ(screen->help.headerLabel->textColor(), cg::Color::black());

    theme().setTheme("theme_dark", testing::lookTheme(testing::LookTheme::Dark));
    theme().switchToTheme("theme_dark");
    ui::testing::runUntilIdle();
    EXPECT_EQ(cell(0)->backgroundColor(), theme().current().colors.at("popoverColor"));
    EXPECT_EQ(cell(0)->textLabel()->textColor(), cg::Color::white());
    EXPECT_EQ(cell(1)->detailTextLabel()->textColor(), cg::Color::white());
    EXPECT_EQ(screen->help.headerLabel->textColor(), cg::Color::white());
    expectEverythingReads();
    const auto background = screen->view()->backgroundColor();
    ASSERT_TRUE(background && background->isPattern());
    const auto tone = ThemedTableLook::backgroundTone();
    ASSERT_TRUE(tone);
    EXPECT_TRUE(near(colorOf(background->patternImage()->pixelAt(1, 1)), *tone));
    EXPECT_TRUE(near(*tone, cg::Color(0.08, 0.16, 0.13, 1)));
}

// A row's own look wins over the theme's, on the first draw and after a theme change.
TEST_F(ThemedTableScreenTest, ARowsOwnTitleColourWinsOverTheThemes) {
    theme().setTheme("theme_0", testing::lookTheme(testing::LookTheme::Dark));
    auto shown = ui::create<ThemedRowsScreen>();
    const cg::Color own(0.9, 0.3, 0.2, 1);
    shown->firstTitleColor = [own] { return own; };
    show(shown);
    EXPECT_EQ(cell(0)->textLabel()->textColor(), own);
    EXPECT_EQ(cell(1)->textLabel()->textColor(), cg::Color::white());
    theme().switchToTheme("theme_0");
    ui::testing::runUntilIdle();
    EXPECT_EQ(cell(0)->textLabel()->textColor(), own);
}

// What the theme lacks falls back to the platform's grouped table: no picture keeps the table's
// own grey background, a panel colour that is missing or see-through gives white rows; the
// texts read either way.
TEST_F(ThemedTableScreenTest, WhatTheThemeLacksLeavesThePlatformsGroupedLook) {
    const cg::Color dark(0.1, 0.1, 0.15, 1);
    struct Case {
        const char* name;
        cg::ImagePtr background;
        std::optional<cg::Color> panel;
        cg::Color rows;
        cg::Color rowText;
        cg::Color helpText;
    };
    const Case cases[] = {
        {"nothing", nullptr, std::nullopt, cg::Color::white(), cg::Color::black(),
         cg::Color::black()},
        {"a see-through panel", picture({375, 667}, dark), cg::Color(0.2, 0.2, 0.2, 0.5),
         cg::Color::white(), cg::Color::black(), cg::Color::white()},
        {"a dark panel, no picture", nullptr, dark, dark, cg::Color::white(), cg::Color::black()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        theme().setTheme("theme_0", themeWith(c.background, c.panel));
        theme().switchToTheme("theme_0");
        show(ui::create<ThemedRowsScreen>());
        if (!c.background) {
            EXPECT_EQ(screen->tableView()->backgroundColor(), cg::Color(0.95, 0.95, 0.97));
        }
        EXPECT_EQ(cell(0)->backgroundColor(), c.rows);
        EXPECT_EQ(cell(0)->textLabel()->textColor(), c.rowText);
        EXPECT_EQ(screen->help.headerLabel->textColor(), c.helpText);
        expectEverythingReads();
        navigation.reset();
        screen.reset();
    }
}

// The background's tone is the mean of its picture, a see-through part counting as white.
TEST_F(ThemedTableScreenTest, TheBackgroundsToneIsTheMeanOfItsPicture) {
    struct Case {
        const char* name;
        cg::ImagePtr background;
        cg::Color tone;
    };
    const Case cases[] = {
        {"one colour", picture({375, 667}, cg::Color(0.08, 0.16, 0.13, 1)),
         cg::Color(0.08, 0.16, 0.13, 1)},
        {"half black, half white", picture({375, 667}, cg::Color::white(), cg::Color::black()),
         cg::Color(0.5, 0.5, 0.5, 1)},
        {"see-through", picture({375, 667}, cg::Color::clear()), cg::Color::white()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        theme().setTheme("theme_0", themeWith(c.background, std::nullopt));
        theme().switchToTheme("theme_0");
        const auto tone = ThemedTableLook::backgroundTone();
        ASSERT_TRUE(tone);
        EXPECT_TRUE(near(*tone, c.tone)) << tone->red() << " " << tone->green() << " " << tone->blue();
    }
    theme().setTheme("theme_0", themeWith(nullptr, std::nullopt));
    theme().switchToTheme("theme_0");
    EXPECT_FALSE(ThemedTableLook::backgroundTone());
}

}  // namespace
}  // namespace orv
