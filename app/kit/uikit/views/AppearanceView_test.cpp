/*
 * Checks which views take the theme's look, by reading stored values and view properties and by
 * comparing rendered pixels. The fixture sets up a phone environment, the shipped bundle and a
 * visible window, and useTheme puts a new theme manager in place as the shared source. The order
 * inside a test matters: choose the theme, write the appearance, and only then add views, because
 * values are taken when a view joins the window. Registry, shared theme and picture cache are
 * common to the process, so tests set what they need and TearDown drops the theme and the
 * pictures.
 */
#include "app/kit/uikit/views/AppearanceView.h"

#include <cmath>
#include <mutex>

#include <gtest/gtest.h>

#include "app/kit/themes/ThemeManager.h"
#include "app/kit/themes/testing/ThemeTestFixture.h"
#include "app/kit/uikit/views/NamedAppearance.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/WhiteAppearanceView.h"
#include "app/kit/uikit/views/WhiteView.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// Stand-ins for the classes that read their values by name (the views
// layer's own classes where it has them).
class TestBudgetArcView : public ui::View {};
class TestDatePicker : public ui::View {};
class TestTabBarItem : public ui::View {};
class TestBarButtonItem : public ui::View {};
// Has no appearance written for it in these tests, so its views should fall back to the values of
// AppearanceView.
class OtherContainer : public AppearanceView {
public:
    using AppearanceView::AppearanceView;
};

void registerNamedClasses() {
    static std::once_flag once;
    // SetUp runs before every test, while class names belong to the whole process, so the
    // registration is done once.
    std::call_once(once, [] {
        // The names are the constants the appearance code writes under; with another name
        // assignIfKindOf would not recognise the test views.
        ui::registerClass<TestBudgetArcView, ui::View>(AppearanceView::kBudgetArcView);
        ui::registerClass<TestDatePicker, ui::View>(AppearanceView::kCustomDatePicker);
        ui::registerClass<TestTabBarItem, ui::View>(AppearanceView::kTabBarItem);
        ui::registerClass<TestBarButtonItem, ui::View>(AppearanceView::kBarButtonItem);
    });
}

// One of every view the shared look reaches, inside `container`.
struct Views {
    std::shared_ptr<ui::TextField> field = ui::create<ui::TextField>();
    std::shared_ptr<ui::TextView> text = ui::create<ui::TextView>();
    std::shared_ptr<TestBudgetArcView> arc = ui::create<TestBudgetArcView>();
    std::shared_ptr<TestDatePicker> picker = ui::create<TestDatePicker>();
    std::shared_ptr<ui::Switch> toggle = ui::create<ui::Switch>();
    std::shared_ptr<ui::TableView> table = ui::create<ui::TableView>();
    std::shared_ptr<ui::TabBar> tabBar = ui::create<ui::TabBar>();
    std::shared_ptr<TestTabBarItem> tabBarItem = ui::create<TestTabBarItem>();
    std::shared_ptr<ui::NavigationBar> navigationBar = ui::create<ui::NavigationBar>();
    std::shared_ptr<TestBarButtonItem> barButton = ui::create<TestBarButtonItem>();

    // Call this after the appearance is written and with a container that is already in the
    // window, since joining the window is what makes the views take their values.
    void addTo(ui::View& container) {
        // The list type is spelled out because the members are pointers to different classes, and
        // a braced list needs one common type to convert them to.
        for (const std::shared_ptr<ui::View>& view :
             std::initializer_list<std::shared_ptr<ui::View>>{field, text, arc, picker, toggle,
                                                              table, tabBar, tabBarItem,
                                                              navigationBar, barButton}) {
            container.addSubview(view);
        }
    }
};

// Empty when the view holds no such value. V has to be the type the value was stored with:
// cg::Color for a table's backgroundColor, but std::optional<cg::Color> for whatever is written
// from the tint.
template <typename V>
std::optional<V> named(const ui::View& view, const char* className, const std::string& property) {
    return NamedAppearance::value<V>(view, className, property);
}

class AppearanceViewTest : public testing::ThemeTest {
protected:
    // The bundle is chosen before a test loads a theme from it. The window has to be in place too,
    // because views outside a window take no appearance values.
    void SetUp() override {
        ThemeTest::SetUp();
        registerNamedClasses();
        useShippedBundle();
        window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 375, 812));
        window_->makeKeyAndVisible();
    }
    // Cached pictures and the shared manager go before the base fixture is torn down, so the next
    // test does not start with this one's theme.
    void TearDown() override {
        UIImageOrvane::clearCache();
        ThemeSource::setShared(nullptr);
        ThemeTest::TearDown();
    }
    // A manager of its own, which clears the kit's pictures on a switch as
    // the application's does.
    std::shared_ptr<ThemeManager> useTheme(const std::string& theme) {
        // Pictures made under an earlier theme must go before the new manager takes over. The
        // handler added below does the same for later switches on this manager.
        UIImageOrvane::clearCache();
        auto manager = ThemeManager::initWithTheme(theme);
        manager->addCacheClearingHandler([] { UIImageOrvane::clearCache(); });
        ThemeSource::setShared(manager);
        return manager;
    }
    // Adds a container of class C to the window (or to `parent`).
    template <typename C>
    std::shared_ptr<C> container(ui::View* parent = nullptr) {
        // The container joins the window, or a parent that is already in it, before it is
        // returned, so views added to it afterwards take their values at once. A parent is what
        // makes nested containers.
        auto view = ui::create<C>(fnd::Rect(0, 0, 375, 400));
        (parent ? *parent : static_cast<ui::View&>(*window_)).addSubview(view);
        return view;
    }

    // Declared before the window, so the window is destroyed first and the environment is still in
    // force while it goes.
    ui::testing::EnvironmentScope scope_{ui::Environment::phone(),
                                         ui::testing::EnvironmentScope::Measurer::Drawing};
    std::shared_ptr<ui::Window> window_;
};

TEST_F(AppearanceViewTest, TheThemeReachesViewsInsideContainersOnly) {
    auto theme = useTheme("theme_2");
    // Written explicitly, because the run made by the first container happens once per process and
    // may have used another test's theme.
    AppearanceView::applyApperance();
    const cg::Color tint = *theme->colorNamedForKey("tintColor");
    const cg::Color barShadow = theme->colorForKey("barShadowColor");

    // Two equal sets of views are compared: one in a container, the other directly in the window,
    // where decidingClass finds no container.
    Views inside;
    inside.addTo(*container<AppearanceView>());
    Views outside;
    outside.addTo(*window_);

    EXPECT_EQ(inside.field->textColor(), tint);
    EXPECT_EQ(inside.field->ownTintColor(), tint);
    EXPECT_EQ(inside.text->textColor(), tint);
    EXPECT_EQ(named<int64_t>(*inside.field, AppearanceView::kTextField, "keyboardAppearance"), 2);
    EXPECT_EQ(named<cg::Color>(*inside.arc, AppearanceView::kBudgetArcView, "negativeFillColor"),
              theme->colorForKey("negativeValueColor").colorWithAlphaComponent(0.15));
    EXPECT_EQ(named<cg::Color>(*inside.arc, AppearanceView::kBudgetArcView, "positiveFillColor"),
              theme->colorForKey("positiveValueColor").colorWithAlphaComponent(0.15));
    EXPECT_EQ(named<std::optional<cg::Color>>(*inside.picker, AppearanceView::kCustomDatePicker,
                                              "textColor"),
              tint);
    EXPECT_EQ(named<cg::Color>(*inside.toggle, AppearanceView::kSwitch, "onTintColor"),
              theme->colorForKey("transactionStateRegisteredColor"));
    EXPECT_EQ(named<double>(*inside.table, AppearanceView::kTableView, "rowHeight"), 50);
    EXPECT_EQ(named<cg::Color>(*inside.table, AppearanceView::kTableView, "backgroundColor"),
              cg::Color::clear());
    EXPECT_EQ(named<double>(*inside.table, AppearanceView::kTableView, "sectionHeaderTopPadding"),
              std::nullopt);  // a system before 15
    EXPECT_EQ(named<cg::Color>(*inside.tabBar, AppearanceView::kTabBar, "unselectedItemTintColor"),
              barShadow);
    // A value that was never stored and a stored null picture both become null here, so the one
    // assertion covers both.
    const auto shadow = named<cg::ImagePtr>(*inside.tabBar, AppearanceView::kTabBar, "shadowImage")
                            .value_or(nullptr);
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->size(), (fnd::Size{1, 1}));
    const auto shadowPixel = shadow->pixelAt(0, 0);
    // Allows a difference of 1, since the colour is a fraction and the pixel a whole byte: 0.5
    // gives 127.5, which a byte can hold only as 127 or 128.
    EXPECT_NEAR(shadowPixel.red, barShadow.red() * 255, 1);

    const auto tabBar =
        named<TabBarAppearance>(*inside.tabBar, AppearanceView::kTabBar, "standardAppearance");
    ASSERT_TRUE(tabBar);
    EXPECT_EQ(tabBar->background, TabBarAppearance::Background::Transparent);
    for (const auto* layout : {&tabBar->stackedLayoutAppearance, &tabBar->inlineLayoutAppearance,
                               &tabBar->compactInlineLayoutAppearance}) {
        EXPECT_EQ(layout->normal.iconColor, barShadow);
        EXPECT_EQ(layout->selected.iconColor, tint);
        EXPECT_EQ(layout->selected.titleTextAttributes.foregroundColor, tint.rgba());
        EXPECT_FALSE(layout->selected.titleTextAttributes.font);  // a phone
    }
    // The name has to be put together as titleAttributesProperty does it, with the number of the
    // state in brackets.
    const auto selectedTitle = named<fnd::TextAttributes>(
        *inside.tabBarItem, AppearanceView::kTabBarItem,
        "titleTextAttributes[" + std::to_string(ui::ControlStates::Selected) + "]");
    ASSERT_TRUE(selectedTitle);
    EXPECT_EQ(selectedTitle->foregroundColor, tint.rgba());

    const auto navigation = named<NavigationBarAppearance>(
        *inside.navigationBar, AppearanceView::kNavigationBar, "standardAppearance");
    ASSERT_TRUE(navigation);
    EXPECT_EQ(navigation->background, NavigationBarAppearance::Background::Transparent);
    EXPECT_EQ(navigation->titleTextAttributes.foregroundColor, tint.rgba());
    // Tab bars and navigation bars are expected to hold the same picture, not two that merely look
    // alike.
    EXPECT_EQ(navigation->shadowImage, shadow);
    EXPECT_EQ(named<std::optional<cg::Color>>(*inside.barButton, AppearanceView::kBarButtonItem,
                                              "tintColor"),
              tint);

    // The tab bar shows its unselected items, titles included, and its shadow as the
    // container's look gives them.
    EXPECT_EQ(inside.tabBar->unselectedItemTintColor(), barShadow);
    EXPECT_EQ(inside.tabBar->shadowImage(), shadow);

    // Outside any container nothing of the theme arrives but the scroll
    // indicators, which every table takes.
    EXPECT_FALSE(outside.tabBar->unselectedItemTintColor());
    EXPECT_FALSE(outside.tabBar->shadowImage());
    // Black is the colour the field has when no value reaches it, and ownTintColor stays empty for
    // the same reason.
    EXPECT_EQ(outside.field->textColor(), cg::Color::black());
    EXPECT_FALSE(outside.field->ownTintColor());
    EXPECT_FALSE(
        named<cg::Color>(*outside.arc, AppearanceView::kBudgetArcView, "negativeFillColor"));
    EXPECT_FALSE(named<double>(*outside.table, AppearanceView::kTableView, "rowHeight"));
    for (const auto& table : {inside.table, outside.table}) {
        EXPECT_EQ(named<int64_t>(*table, AppearanceView::kTableView, "indicatorStyle"), 1);
    }

    // A bar whose owner set its own colours keeps them.
    auto own = ui::create<ui::TabBar>();
    // Set before the bar joins the container, so it counts as the bar's own value by the time the
    // container's values arrive.
    own->setUnselectedItemTintColor(cg::Color(1, 0, 0));
    container<AppearanceView>()->addSubview(own);
    EXPECT_EQ(own->unselectedItemTintColor(), cg::Color(1, 0, 0));
    // Ownership goes by property: the bar set its item colour but not its shadow picture, so the
    // picture still comes from the container.
    EXPECT_EQ(own->shadowImage(), shadow);
}

TEST_F(AppearanceViewTest, InsideWhiteContainersOnlyTheTintAndTheNavigationBarDiffer) {
    auto theme = useTheme("theme_5");
    const cg::Color tint = *theme->colorNamedForKey("tintColor");
    const std::string selectedTitle =
        "titleTextAttributes[" + std::to_string(ui::ControlStates::Selected) + "]";
    // As at launch: the white containers' black stays out of plain ones.
    AppearanceView::applyApperance();
    // Written after the base class on purpose. A white container is also an AppearanceView, and
    // the views added next show that the later write does not reach plain containers.
    WhiteAppearanceView::applyApperance();
    Views launched;
    launched.addTo(*container<AppearanceView>());
    EXPECT_EQ(
        named<fnd::TextAttributes>(*launched.tabBarItem, AppearanceView::kTabBarItem, selectedTitle)
            ->foregroundColor,
        tint.rgba());
    EXPECT_EQ(launched.field->textColor(), tint);
    // Then as after a theme switch, the base class again.
    AppearanceView::applyApperance();

    // Kept in a variable because it also serves as the parent of the nested white container.
    auto plain = container<AppearanceView>();
    Views base;
    base.addTo(*plain);
    Views white;
    white.addTo(*container<WhiteAppearanceView>());
    Views nested;  // a white container inside a plain one
    // These views match the values of both container classes, since both containers lie above
    // them. The inner, white one has to decide.
    nested.addTo(*container<WhiteAppearanceView>(plain.get()));
    Views other;  // a container class that wrote no appearance of its own
    other.addTo(*container<OtherContainer>());

    // The container class without values of its own has to give the same results as AppearanceView
    // itself.
    for (const Views* views : {&base, &other}) {
        EXPECT_EQ(views->field->textColor(), tint);
        EXPECT_EQ(named<std::optional<cg::Color>>(*views->barButton, AppearanceView::kBarButtonItem,
                                                  "tintColor"),
                  tint);
    }
    // Standing alone or inside a plain container, a white container gives the same look.
    // AppearanceView was written last this time, so the order of writing does not decide either.
    for (const Views* views : {&white, &nested}) {
        EXPECT_EQ(views->field->textColor(), cg::Color::black());
        EXPECT_EQ(views->field->ownTintColor(), cg::Color::black());
        EXPECT_EQ(views->text->textColor(), cg::Color::black());
        EXPECT_EQ(named<std::optional<cg::Color>>(*views->picker, AppearanceView::kCustomDatePicker,
                                                  "textColor"),
                  cg::Color::black());
        EXPECT_EQ(named<std::optional<cg::Color>>(*views->barButton, AppearanceView::kBarButtonItem,
                                                  "tintColor"),
                  cg::Color::black());
        const auto navigation = named<NavigationBarAppearance>(
            *views->navigationBar, AppearanceView::kNavigationBar, "standardAppearance");
        ASSERT_TRUE(navigation);
        // The white look differs from the base look in kind as well as colour: a default
        // background with white as its colour, where the base look is transparent.
        EXPECT_EQ(navigation->background, NavigationBarAppearance::Background::Default);
        EXPECT_EQ(navigation->backgroundColor, cg::Color::white());
        EXPECT_EQ(navigation->titleTextAttributes.foregroundColor, fnd::Color::black());
        const auto tabBar =
            named<TabBarAppearance>(*views->tabBar, AppearanceView::kTabBar, "standardAppearance");
        ASSERT_TRUE(tabBar);
        // Shows that the tab-bar look was built with the receiver's tint: the code that builds it
        // is shared, and only the tint function differs.
        EXPECT_EQ(tabBar->stackedLayoutAppearance.selected.iconColor, cg::Color::black());
    }
    // What does not depend on the tint is the theme's everywhere.
    for (const Views* views : {&base, &white, &nested, &other}) {
        EXPECT_EQ(named<int64_t>(*views->field, AppearanceView::kTextField, "keyboardAppearance"),
                  1);
        EXPECT_EQ(named<cg::Color>(*views->toggle, AppearanceView::kSwitch, "onTintColor"),
                  theme->colorForKey("transactionStateRegisteredColor"));
        EXPECT_EQ(
            named<cg::Color>(*views->arc, AppearanceView::kBudgetArcView, "negativeFillColor"),
            theme->colorForKey("negativeValueColor").colorWithAlphaComponent(0.15));
        EXPECT_EQ(
            named<cg::Color>(*views->tabBar, AppearanceView::kTabBar, "unselectedItemTintColor"),
            theme->colorForKey("barShadowColor"));
    }
    // The selected tab titles of each container class have its own tint.
    EXPECT_EQ(
        named<fnd::TextAttributes>(*base.tabBarItem, AppearanceView::kTabBarItem, selectedTitle)
            ->foregroundColor,
        tint.rgba());
    // Together with the check before it, this shows that one property of one item class holds
    // different values for the two container classes.
    EXPECT_EQ(
        named<fnd::TextAttributes>(*white.tabBarItem, AppearanceView::kTabBarItem, selectedTitle)
            ->foregroundColor,
        fnd::Color::black());
}

TEST_F(AppearanceViewTest, TabletTitlesGrowByATenthOfAPointAndLaterSystemsGetMore) {
    useTheme("theme_1");
    ui::Environment pad = ui::Environment::pad();
    // The tablet makes the title font grow, and version 15 switches on the scroll-edge look and
    // the header padding, so one environment covers both branches.
    pad.systemVersion = 15;
    scope_.setEnvironment(pad);
    TabBarAppearance::ItemStateAppearance state;
    state.titleTextAttributes.font = fnd::Font::systemFontOfSize(12);
    AppearanceView::configureTabBarItemStateAppearance(state, cg::Color(1, 0, 0));
    // The font was set to 12 above, so the branch for a missing font, which starts from 10, is not
    // taken here.
    EXPECT_EQ(state.titleTextAttributes.font->pointSize(), 12.1);
    EXPECT_EQ(state.iconColor, cg::Color(1, 0, 0));
    // The second call works on the same state and must clear both colours. The font grows again,
    // from 12.1 to 12.2, so its size is not compared after this point.
    AppearanceView::configureTabBarItemStateAppearance(state, std::nullopt);
    EXPECT_FALSE(state.titleTextAttributes.foregroundColor);
    EXPECT_FALSE(state.iconColor);

    // The system version is read while the appearance is written, so this has to come after the
    // environment was changed.
    AppearanceView::applyApperance();
    Views views;
    views.addTo(*container<AppearanceView>());
    // Here the padding is a stored 0, which differs from the phone test, where no value is stored
    // at all.
    EXPECT_EQ(named<double>(*views.table, AppearanceView::kTableView, "sectionHeaderTopPadding"),
              0);
    EXPECT_TRUE(
        named<TabBarAppearance>(*views.tabBar, AppearanceView::kTabBar, "scrollEdgeAppearance"));
}

TEST_F(AppearanceViewTest, ASwitchEmptiesTheBarPicturesAndNewViewsTakeTheNewTheme) {
    auto theme = useTheme("theme_2");
    AppearanceView::applyApperance();
    Views before;
    before.addTo(*container<AppearanceView>());
    // Copied before the switch, so the old tint is still at hand once the manager answers for the
    // new theme.
    const cg::Color tint2 = before.field->textColor();

    theme->switchToTheme("theme_5");
    // Checked before the appearance is written again, because writing it asks for the bar pictures
    // anew.
    EXPECT_EQ(theme->themedImageForKey("barShadowImage"), nullptr);
    // The test writes the appearance itself after the switch; the values stored for the old theme
    // would otherwise still be the ones given out.
    AppearanceView::applyApperance();
    Views after;
    after.addTo(*container<AppearanceView>());
    EXPECT_EQ(after.field->textColor(), *theme->colorNamedForKey("tintColor"));
    // Makes sure that the two themes have different tints; with equal ones the last check could
    // not tell old values from new.
    EXPECT_NE(after.field->textColor(), tint2);
    // Views already shown keep what they took; screens re-theme themselves.
    EXPECT_EQ(before.field->textColor(), tint2);
}

// Mixes `over` onto an opaque `under` as drawing does.
cg::Pixel over(const cg::Color& top, const cg::Pixel& under) {
    // `a` runs from 0 to 1 and `b` from 0 to 255, so the top part is scaled by 255 first. With a =
    // 1, an alpha of 0.2 and b = 100 the result is 51 + 80 = 131.
    const auto mix = [&](double a, uint8_t b) {
        return static_cast<uint8_t>(std::lround(a * 255 * top.alpha() + b * (1 - top.alpha())));
    };
    return {mix(top.red(), under.red), mix(top.green(), under.green), mix(top.blue(), under.blue),
            255};
}

// Compares channel by channel and leaves alpha out. With the default tolerance 100 and 103 are
// near, 100 and 104 are not. The bytes widen to int before the subtraction, so a negative
// difference is handled by abs.
bool near(const cg::Pixel& a, const cg::Pixel& b, int tolerance = 3) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// Counts the pixels of `rect` close to `color`.
int pixelsNear(const cg::Image& image, const fnd::Rect& rect, const cg::Color& color) {
    const cg::Pixel target{static_cast<uint8_t>(std::lround(color.red() * 255)),
                           static_cast<uint8_t>(std::lround(color.green() * 255)),
                           static_cast<uint8_t>(std::lround(color.blue() * 255)), 255};
    int count = 0;
    // The right and bottom edges are not included. The text field's frame covers rows 120 to 163
    // and columns 20 to 354, which makes 14740 pixels.
    for (int y = int(rect.origin.y); y < int(rect.origin.y + rect.size.height); ++y) {
        for (int x = int(rect.origin.x); x < int(rect.origin.x + rect.size.width); ++x) {
            // The wider tolerance of 24 also counts pixels at the edges of letters that are
            // slightly mixed with the background.
            count += near(image.pixelAt(x, y), target, 24) ? 1 : 0;
        }
    }
    return count;
}

TEST_F(AppearanceViewTest, AScreenRenderedUnderTwoThemesShowsEachThemesColours) {
    // Keeps each theme's manager beside its picture, because the checks run after both renders,
    // when the shared source already holds the second theme.
    struct Rendered {
        std::shared_ptr<ThemeManager> theme;
        std::shared_ptr<cg::Image> image;
    };
    const fnd::Rect fieldFrame(20, 120, 335, 44);
    // Two points high, so the line fills rows 200 and 201, clear of the text field, which ends at
    // row 163.
    const fnd::Rect lineFrame(0, 200, 375, 2);
    auto render = [&](const std::string& identifier) {
        auto theme = useTheme(identifier);
        // Has to follow useTheme and come before the views are added, or the field would be drawn
        // in the tint of the theme rendered before.
        AppearanceView::applyApperance();
        auto screen = container<AppearanceView>();
        screen->setFrame(fnd::Rect(0, 0, 375, 260));
        auto background = ui::create<ui::ImageView>(screen->bounds());
        background->setImage(theme->imageForKey("backgroundPortrait~iPhone"));
        background->setContentMode(ui::ContentMode::ScaleAspectFill);
        background->setClipsToBounds(true);
        screen->addSubview(background);
        auto field = ui::create<ui::TextField>(fieldFrame);
        field->setFont(fnd::Font::boldSystemFontOfSize(30));
        field->setText("1 234,50 ■■■■");
        screen->addSubview(field);
        screen->addSubview(ui::create<WhiteView>(lineFrame));
        // The checks below use view coordinates as pixel coordinates, so the picture needs one
        // pixel per point.
        auto image = ui::Renderer::imageOfView(*screen, 1, true);
        // An ASSERT macro returns without a value, which does not compile in a lambda that returns
        // Rendered, so this has to be an EXPECT.
        EXPECT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) /
                         ("themed-screen-" + identifier + ".png");
        // The picture is also written to the test output folder so that it can be looked at. The
        // result of the write is dropped on purpose: a failed write does not fail the test.
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        // Takes the screen out of the window so the next render starts without it; the picture no
        // longer needs the views.
        screen->removeFromSuperview();
        return Rendered{theme, image};
    };
    // Both themes are rendered before anything is checked, since each picture is also tested for
    // the absence of the other theme's tint.
    const Rendered coral = render("theme_2");
    const Rendered forest = render("theme_5");

    for (const Rendered* r : {&coral, &forest}) {
        const Rendered* other = r == &coral ? &forest : &coral;
        // Adds the theme's name to failure messages, as the same checks run for both.
        SCOPED_TRACE(r->theme->currentTheme());
        const auto background = r->theme->imageForKey("backgroundPortrait~iPhone");
        // The background is the theme's picture, its middle filling the screen.
        const int cropped = (background->pixelHeight() - 260) / 2;
        // A picture 812 pixels high is cropped by (812 - 260) / 2 = 276 rows at the top, so screen
        // row 60 shows picture row 336. The column is used unshifted, which fits a picture exactly
        // as wide as the screen.
        EXPECT_TRUE(near(r->image->pixelAt(5, 60), background->pixelAt(5, 60 + cropped)));
        // The separator line is the theme's separator colour over it.
        const cg::Pixel under = r->image->pixelAt(5, 220);
        // The sample at row 220 lies below the line and serves as the colour beneath it, so the
        // background must change little between the two places. The separator colour is mixed over
        // it by its alpha before comparing.
        EXPECT_TRUE(near(r->image->pixelAt(100, 201),
                         over(r->theme->colorForKey("tableViewCellSeparatorColor"), under)));
        // The field's text is drawn in the theme's tint, not the other's.
        const cg::Color tint = *r->theme->colorNamedForKey("tintColor");
        const cg::Color otherTint = *other->theme->colorNamedForKey("tintColor");
        // The text covers a small part of the 14740 pixels in the frame, so more than 150 matches
        // is enough to show that it was drawn in this tint.
        EXPECT_GT(pixelsNear(*r->image, fieldFrame, tint), 150);
        // An exact zero works only while the other theme's tint is more than 24 away, in at least
        // one channel, from every colour in this frame, background included.
        EXPECT_EQ(pixelsNear(*r->image, fieldFrame, otherTint), 0);
    }
    // A light theme and a dark one.
    EXPECT_GT(coral.image->pixelAt(5, 60).red, 200);
    // Both samples are taken above the text field, where just the background shows; the red
    // channel alone is enough to tell light from dark.
    EXPECT_LT(forest.image->pixelAt(5, 60).red, 60);
}

}  // namespace
}  // namespace orv
