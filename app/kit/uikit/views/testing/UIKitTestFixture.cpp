/*
 * Answers the kit's theme reads from themes held in memory, builds the light and dark looks in
 * code, and dresses windows and checks drawn views for tests. The fixture's constructor shares its
 * fake shell and test theme before it registers the kit's pictures and placeholder colour, and its
 * destructor takes them away again. In between, theme reads go to the entry of themes_ that
 * current_ names, while pictures stored through setThemedImage live beside the themes until the
 * next switch.
 */
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"

#include "app/kit/uikit/views/TabBarAppearance.h"
#include "platform/ui/TabBarController.h"

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitViews.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Path.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"

namespace orv::testing {

// Files an empty theme under the starting name, so that active() finds an entry from the first
// read on.
TestThemeSource::TestThemeSource() {
    themes_[current_] = Theme();
}

// Posts nothing and leaves the stored themed pictures alone, even when `name` is the current
// theme. A test that needs those dropped follows it with switchToTheme, which also works with the
// name already current.
void TestThemeSource::setTheme(const std::string& name, Theme theme) {
    themes_[name] = std::move(theme);
}

// The post comes last: an observer that reads the theme in answer to it gets the new name and
// finds no picture made for the old one.
void TestThemeSource::switchToTheme(const std::string& name) {
    current_ = name;
    // The subscript makes an empty theme for a name not set before; without it active() would
    // throw at the next read.
    themes_[name];
    themedImages_.clear();
    UIImageOrvane::clearCache();
    fnd::NotificationCenter::defaultCenter().post("ThemeManagerThemeChanged");
}

// Uses at(), which throws for a missing name. The constructor and switchToTheme keep an entry for
// current_, and no method here removes one.
const TestThemeSource::Theme& TestThemeSource::active() const {
    return themes_.at(current_);
}

// Looks with find, so that asking for a count adds no entry; a key never looked up counts 0.
int TestThemeSource::colorLookups(const std::string& key) const {
    auto found = colorLookups_.find(key);
    return found != colorLookups_.end() ? found->second : 0;
}

int TestThemeSource::imageLookups(const std::string& key) const {
    auto found = imageLookups_.find(key);
    return found != imageLookups_.end() ? found->second : 0;
}

int TestThemeSource::themedImageStores(const std::string& key) const {
    auto found = themedImageStores_.find(key);
    return found != themedImageStores_.end() ? found->second : 0;
}

// Counts misses as well as hits: two calls for a key the theme lacks answer clear twice and leave
// colorLookups at 2 for it.
cg::Color TestThemeSource::colorForKey(const std::string& key) {
    ++colorLookups_[key];
    const auto& colors = active().colors;
    auto found = colors.find(key);
    return found != colors.end() ? found->second : cg::Color::clear();
}

// Not counted, unlike colorForKey, and a missing name gives no value, so callers can tell it from
// a colour that is clear.
std::optional<cg::Color> TestThemeSource::colorNamedForKey(const std::string& key) {
    const auto& named = active().namedColors;
    auto found = named.find(key);
    if (found == named.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Reads the theme's own pictures and counts each call, found or not; a missing key gives null.
cg::ImagePtr TestThemeSource::imageForKey(const std::string& key) {
    ++imageLookups_[key];
    const auto& images = active().images;
    auto found = images.find(key);
    return found != images.end() ? found->second : nullptr;
}

// Reads only what setThemedImage stored since the last switch, never the theme's own pictures, and
// is not counted.
cg::ImagePtr TestThemeSource::themedImageForKey(const std::string& key) {
    auto found = themedImages_.find(key);
    return found != themedImages_.end() ? found->second : nullptr;
}

// A null image removes the entry but still counts as a store: a picture followed by null leaves a
// count of 2 and nothing to find.
void TestThemeSource::setThemedImage(cg::ImagePtr image, const std::string& key) {
    ++themedImageStores_[key];
    if (!image) {
        themedImages_.erase(key);
        return;
    }
    themedImages_[key] = std::move(image);
}

int64_t TestThemeSource::statusBarStyle() const {
    return active().statusBarStyle;
}

int64_t TestThemeSource::scrollViewIndicatorStyle() const {
    return active().scrollViewIndicatorStyle;
}

int64_t TestThemeSource::blurEffectStyle() const {
    return active().blurEffectStyle;
}

double TestThemeSource::placeholderAlpha() const {
    return active().placeholderAlpha;
}

bool TestThemeSource::needDrawStatusBarBackground() const {
    return active().needDrawStatusBarBackground;
}

int64_t TestThemeSource::keyboardAppearance() const {
    return active().keyboardAppearance;
}

namespace {

// A plain picture of `size` points in one colour.
cg::ImagePtr lookBackground(fnd::Size size, const cg::Color& color) {
    auto context = cg::Context::createBitmap(size, 1, true);
    context->setFillColor(color);
    context->fillRect(fnd::Rect(0, 0, size.width, size.height));
    return context->makeImage();
}

// A 30-point tab picture drawn at 3 pixels a point: a rounded square, filled
// (with the dot cut out) or outlined (with the dot drawn), the dot's place
// telling the tabs apart.
cg::ImagePtr lookTabPicture(int tab, bool filled, const cg::Color& color) {
    auto context = cg::Context::createBitmap({30, 30}, 3);
    cg::Path square = cg::Path::roundedRect(fnd::Rect(5, 5, 20, 20), 5);
    // Each tab moves the dot 3 points right: tab 0 has it from 7 to 11 and tab 4 from 19 to 23,
    // both within the square's 5 to 25.
    const cg::Path dot = cg::Path::oval(fnd::Rect(7 + 3 * tab, 13, 4, 4));
    context->setFillColor(color);
    if (filled) {
        context->fill(square);
        // Clear takes away the colour already there, so the square has to be filled first for the
        // dot to show as a hole.
        context->fill(dot, cg::BlendMode::Clear, 1);
    } else {
        // The line is centred on the path, so it reaches from 4 to 26 outside, still within the 30
        // points, and leaves 6 to 24 free inside for the dot.
        square.setLineWidth(2);
        context->setStrokeColor(color);
        context->stroke(square);
        context->fill(dot);
    }
    return context->makeImage();
}

}  // namespace

// Writes only the keys below and leaves the rest of `look` as it was, so it can follow lookTheme
// on the same theme.
void addLedgerRowColours(TestThemeSource::Theme& look, LookTheme which) {
    const bool dark = which == LookTheme::Dark;
    // Divides by 255.0 rather than 255, as whole-number division would turn every part below 255
    // into 0.
    auto rgb = [](int r, int g, int b) { return cg::Color(r / 255.0, g / 255.0, b / 255.0); };
    auto& colors = look.colors;
    colors["positiveValueColor"] = dark ? rgb(104, 214, 140) : rgb(14, 102, 50);
    colors["negativeValueColor"] = dark ? rgb(255, 140, 130) : rgb(176, 34, 30);
    colors["neutralValueColor"] = dark ? rgb(150, 158, 172) : rgb(106, 113, 126);
    colors["positiveSumTextColor"] = dark ? rgb(20, 24, 30) : rgb(255, 255, 255);
    colors["negativeSumTextColor"] = dark ? rgb(20, 24, 30) : rgb(255, 255, 255);
    colors["neutralSumTextColor"] = dark ? rgb(20, 24, 30) : rgb(255, 255, 255);
    colors["budgetLightTextColor"] = dark ? rgb(150, 158, 172) : rgb(102, 108, 121);
    colors["transactionStateRegisteredColor"] = dark ? rgb(96, 204, 128) : rgb(31, 123, 65);
    colors["dateRangeFocusedTextColor"] = dark ? rgb(20, 24, 30) : rgb(255, 255, 255);
}

void expectDrawnInColour(ui::View& view, const cg::Color& colour, int atLeast) {
    auto picture = ui::Renderer::imageOfView(view, 3);
    // A failed assertion leaves only this function; the calling test runs on.
    ASSERT_TRUE(picture);
    int inked = 0;
    for (int y = 0; y < picture->pixelHeight(); ++y) {
        for (int x = 0; x < picture->pixelWidth(); ++x) {
            const cg::Pixel pixel = picture->pixelAt(x, y);
            // Softened edges are partly see-through and do not carry the full colour, so they are
            // neither compared nor counted.
            if (pixel.alpha < 250) {
                continue;
            }
            ++inked;
            // The margin of 3 takes up rounding: a part of 0.38 is expected at 96.9, so 94 to 99
            // pass.
            EXPECT_NEAR(pixel.red, colour.red() * 255, 3) << x << "," << y;
            EXPECT_NEAR(pixel.green, colour.green() * 255, 3) << x << "," << y;
            EXPECT_NEAR(pixel.blue, colour.blue() * 255, 3) << x << "," << y;
        }
    }
    // Without this a view that draws nothing would pass, since no pixel would have been compared.
    EXPECT_GE(inked, atLeast) << "the view draws";
}

// Draws its pictures anew at each call and hands the theme back by value; it takes effect only
// once given to a TestThemeSource.
TestThemeSource::Theme lookTheme(LookTheme which) {
    const bool dark = which == LookTheme::Dark;
    TestThemeSource::Theme theme;
    const cg::Color background = dark ? cg::Color(0.08, 0.16, 0.13) : cg::Color(0.97, 0.976, 0.984);
    const cg::Color tint = dark ? cg::Color(0.38, 0.8, 0.54) : cg::Color(0.12, 0.44, 0.84);
    const cg::Color secondary = dark ? cg::Color(0.62, 0.66, 0.72) : cg::Color(0.39, 0.42, 0.47);
    theme.namedColors["tintColor"] = tint;
    theme.colors["barShadowColor"] = secondary;
    theme.colors["tableViewCellSeparatorColor"] =
        dark ? cg::Color(0.25, 0.32, 0.29) : cg::Color(0.85, 0.85, 0.87);
    theme.colors["popoverColor"] = dark ? cg::Color(0.12, 0.22, 0.18) : cg::Color::white();
    // Rows that open a screen tint their arrow with this; a theme without it would leave the
    // arrow there but clear. The shipped light and dark themes' greys.
    theme.colors["tableViewCellDisclosureIndicatorColor"] =
        dark ? cg::Color(118 / 255.0, 126 / 255.0, 140 / 255.0)
             : cg::Color(160 / 255.0, 166 / 255.0, 176 / 255.0);
    theme.colors["calculatorBackgroundColor"] =
        dark ? cg::Color(0.1, 0.18, 0.15) : cg::Color(0.82, 0.84, 0.87);
    theme.colors["calculatorDigitColor"] =
        dark ? cg::Color(0.2, 0.3, 0.26) : cg::Color(0.98, 0.98, 0.99);
    theme.colors["calculatorOtherColor"] =
        dark ? cg::Color(0.15, 0.24, 0.2) : cg::Color(0.74, 0.77, 0.81);
    const cg::Color keypadText = dark ? cg::Color(0.92, 0.95, 0.93) : cg::Color(0.1, 0.1, 0.12);
    theme.colors["calculatorDigitTextColor"] = keypadText;
    theme.colors["calculatorOtherTextColor"] = keypadText;
    theme.placeholderAlpha = 0.4;
    theme.statusBarStyle = dark ? 1 : 3;
    const std::pair<const char*, fnd::Size> backgrounds[] = {
        {"backgroundPortrait~iPhone", {375, 812}},
        {"backgroundLandscape~iPhone", {812, 375}},
        {"backgroundPortrait~iPad", {768, 1024}},
        {"backgroundLandscape~iPad", {1024, 768}},
    };
    for (const auto& [key, size] : backgrounds) {
        theme.images[key] = lookBackground(size, background);
    }
    const char* tabs[] = {"Today", "Balance", "Budget", "Reports", "Tools"};
    // The index sets both the key and the dot's place: tab 2 makes "tabBarBudget_inactive" and
    // "tabBarBudget_active" with the dot starting at 13. The bound has to match the number of
    // names above.
    for (int tab = 0; tab < 5; ++tab) {
        const std::string key = std::string("tabBar") + tabs[tab];
        theme.images[key + "_inactive"] = lookTabPicture(tab, false, secondary);
        theme.images[key + "_active"] = lookTabPicture(tab, true, tint);
    }
    return theme;
}

// `root` must not be null. Its own view becomes a child of the new container, which takes its
// place as the controller's view.
void setShellRoot(ui::Window& window, const std::shared_ptr<ui::ViewController>& root) {
    AppearanceView::applyApperance();
    // Keeps hold of the controller's view, which setView below replaces and which is then put
    // inside the container.
    auto stack = root->view();
    auto container = ui::create<AppearanceView>(window.bounds());
    container->setAutoresizingMask(ui::Autoresizing::FlexibleWidth |
                                   ui::Autoresizing::FlexibleHeight);
    root->setView(container);
    stack->setFrame(container->bounds());
    stack->setAutoresizingMask(ui::Autoresizing::FlexibleWidth | ui::Autoresizing::FlexibleHeight);
    container->addSubview(stack);
    window.setRootViewController(root);
    // A tab bar takes the shell's look: see-through over the screen's ground.
    if (const auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(root)) {
        applyThemedTabBarLook(*tabs->tabBar());
    }
    window.setTintColor(UIColorOrvane::tintColor());
    // What lies under the see-through bars: the shell's screen background.
    window.setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor());
}

// Members are made in the order they are declared, so the environment is in force before the shell
// and theme exist. The picture folders are noted before registerAssetPictures runs, so the
// destructor can put back the list as it was.
UIKitTest::UIKitTest(Measurer measurer, const ui::Environment& environment)
    : scope_(environment, measurer),
      shell_(std::make_shared<FakeShell>()),
      theme_(std::make_shared<TestThemeSource>()),
      previousImageFolders_(cg::Image::namedImageFolders()) {
    UIKitEnvironment::setShared(shell_);
    ThemeSource::setShared(theme_);
    UIKitViews::registerAssetPictures();
    UIKitViews::registerPlaceholderColor();
    UIImageOrvane::clearCache();
}

// Runs before the members go, so shell and theme are still alive while they are withdrawn; scope_,
// declared first, is destroyed last.
UIKitTest::~UIKitTest() {
    UIImageOrvane::clearCache();
    UIImageExtensions::setPlaceholderColorProvider(nullptr);
    cg::Image::setNamedImageFolders(previousImageFolders_);
    ThemeSource::setShared(nullptr);
    UIKitEnvironment::setShared(nullptr);
}

}  // namespace orv::testing
