/*
 * Writes the current theme's colours, pictures and sizes into the platform's appearance registry,
 * stored per container class. Values go from applyApperance through setInside or setNamedInside
 * into a proxy for the receiving class, together with a setter that runs later, when a view takes
 * its values. That setter asks decidingClass whether the receiving class decides for the view,
 * which depends on the process-wide list filled by noteConfigured. A class therefore has to be
 * noted before its values can take effect. The list has no lock, and applyApperance asserts the
 * main thread.
 */
#include "app/kit/uikit/views/AppearanceView.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "app/kit/themes/ThemeSource.h"
#include "app/kit/uikit/views/NamedAppearance.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

namespace orv {
namespace {

// The height of a row of a form table.
constexpr double kDefaultRowHeight = 50;
// The size of tab-bar item titles when the appearance names no font.
constexpr double kTabBarItemTitleSize = 10;

// The container classes whose appearance was written, so that a container
// of a class that wrote none falls back to AppearanceView's values.
std::vector<std::type_index>& configuredClasses() {
    // One list for the whole process. Nothing here takes a class out again, so a class that wrote
    // values once goes on deciding for its own containers.
    static std::vector<std::type_index> classes;
    return classes;
}

void noteConfigured(const AppearanceView::Receiver& receiver) {
    auto& classes = configuredClasses();
    // Writing the appearance again, as after a theme switch, must not add the class twice.
    if (std::find(classes.begin(), classes.end(), receiver.type) == classes.end()) {
        classes.push_back(receiver.type);
    }
}

// The class whose values a view takes: that of its innermost container.
std::optional<std::type_index> decidingClass(const ui::View& view) {
    // The walk begins at the next responder, so a view that is itself a container is judged by the
    // container around it, not by its own class.
    for (auto responder = view.nextResponder(); responder; responder = responder->nextResponder()) {
        const auto* container = dynamic_cast<const AppearanceView*>(responder.get());
        if (container == nullptr) {
            continue;
        }
        // The typeid of the dereferenced pointer is the container's exact class. A subclass of
        // WhiteAppearanceView that wrote nothing is therefore not found in the list and gets
        // AppearanceView's values, not those of WhiteAppearanceView.
        const std::type_index type = typeid(*container);
        const auto& classes = configuredClasses();
        if (std::find(classes.begin(), classes.end(), type) != classes.end()) {
            return type;
        }
        // The search ends at the first container met, listed or not; containers further out are
        // not asked.
        return std::type_index(typeid(AppearanceView));
    }
    // With no container around the view the result is empty, which equals no class, so the setters
    // stored by setInside leave the view alone.
    return std::nullopt;
}

// Stores `value` for views of T inside containers of `receiver`; it reaches
// a view only when that container class decides for it.
template <typename T, typename V, typename Setter>
void setInside(const AppearanceView::Receiver& receiver, const std::string& key, V value,
               Setter setter) {
    // The proxy's matcher accepts subclasses, so a field in a white container matches the values
    // of both AppearanceView and WhiteAppearanceView. The comparison inside the setter lets just
    // one of them through. The type is copied into the lambda because the setter outlives this
    // call and its receiver.
    ui::Appearance::Proxy<T>(receiver.isInstance, receiver.type)
        .set(key, std::move(value), [type = receiver.type, setter](T& view, const V& v) {
            if (decidingClass(view) == type) {
                setter(view, v);
            }
        });
}

// The same for a class named `className`.
template <typename V>
void setNamedInside(const AppearanceView::Receiver& receiver, const std::string& className,
                    const std::string& property, V value) {
    // The proxy covers plain views because the class is known by name alone; assignIfKindOf then
    // picks out the views of that class. The key is built from class and property, so
    // backgroundColor can be kept for tables and for collections.
    setInside<ui::View>(receiver, NamedAppearance::key(className, property), std::move(value),
                        [className, property](ui::View& view, const V& v) {
                            NamedAppearance::assignIfKindOf(view, className, property, v);
                        });
}

// A value for every view of the class named `className`, in a container or not.
template <typename V>
void setNamedEverywhere(const std::string& className, const std::string& property, V value) {
    // Nothing asks decidingClass here, so the value does not depend on the containers around the
    // view.
    ui::Appearance::forClass<ui::View>().set(
        NamedAppearance::key(className, property), std::move(value),
        [className, property](ui::View& view, const V& v) {
            NamedAppearance::assignIfKindOf(view, className, property, v);
        });
}

// The test is on the optional, not on the number: state 0 gives "titleTextAttributes[0]", and no
// state gives the name without brackets. Code that reads a title back has to build the same name.
std::string titleAttributesProperty(std::optional<ui::ControlState> state) {
    return state ? "titleTextAttributes[" + std::to_string(*state) + "]" : "titleTextAttributes";
}

// Image views inside the themed search bar, whatever the container.
struct ThemedSearchBarContainer {};

}  // namespace

std::optional<cg::Color> AppearanceView::tintColor() {
    return UIColorOrvane::tintColor();
}

void AppearanceView::initialize() {
    static std::once_flag once;
    // Later calls do nothing, so a theme switch has to call applyApperance directly. It names
    // AppearanceView, so a subclass's own look is not written from here, even when a subclass
    // container is the first one made.
    std::call_once(once, [] { AppearanceView::applyApperance(); });
}

// The first container made writes the shared look while it is being initialised, before it can be
// put into a window and views inside it ask for values. That first one must be made on the main
// thread, which applyApperance asserts.
void AppearanceView::didInit() {
    ui::View::didInit();
    initialize();
}

void AppearanceView::applyApperance() {
    applyApperance(receiver<AppearanceView>());
}

void AppearanceView::applyApperance(const Receiver& receiver) {
    ui::assertMainThread();
    // Without this entry decidingClass would answer AppearanceView for containers of a subclass,
    // and the container values stored below for that subclass would be skipped.
    noteConfigured(receiver);
    auto& theme = ThemeSource::shared();
    // Taken through the receiver, so a subclass's own tintColor is used although these operations
    // are static. It can be empty, and the uses below have to cope with that.
    const auto tint = receiver.tintColor();
    const cg::Color barShadow = theme.colorForKey("barShadowColor");
    const bool atLeast15 = ui::Environment::current().isSystemVersionAtLeast(15);

    // Tab bars. The bar carries its shadow picture and the colour of its unselected items
    // itself: a bar inside a container shows them, titles included, unless its owner set them.
    setNamedInside(receiver, kTabBar, "shadowImage", UIImageOrvane::barShadowImage());
    setNamedInside(receiver, kTabBar, "unselectedItemTintColor", barShadow);
    // The same two values go in once more by type: the named entries are read back by name, while
    // these call the bar's own setters.
    setInside<ui::TabBar>(receiver, "shadowImage", UIImageOrvane::barShadowImage(),
                          [](ui::TabBar& bar, const cg::ImagePtr& image) {
                              bar.setShadowImage(image);
                          });
    setInside<ui::TabBar>(receiver, "unselectedItemTintColor", barShadow,
                          [](ui::TabBar& bar, const cg::Color& color) {
                              bar.setUnselectedItemTintColor(color);
                          });
    // Tables and collections.
    setNamedInside(receiver, kTableView, "backgroundColor", cg::Color::clear());
    setNamedInside(receiver, kTableView, "rowHeight", kDefaultRowHeight);
    setNamedInside(receiver, kCollectionView, "backgroundColor", cg::Color::clear());
    // Navigation bars, as the receiving class has them.
    receiver.applyNavigationBarAppearance(receiver);

    // The tab bar's own appearance.
    TabBarAppearance tabBar;
    tabBar.backgroundColor = cg::Color::clear();
    tabBar.configureWithTransparentBackground();
    // Assigned after configureWithTransparentBackground, so both shadow values stand whatever that
    // call sets.
    tabBar.shadowColor = cg::Color::clear();
    tabBar.shadowImage = UIImageOrvane::barShadowImage();
    // The three layouts get the same colours: the shadow colour for normal items and the
    // receiver's tint for selected ones. Other item states are left as they come.
    for (auto* layout : {&tabBar.stackedLayoutAppearance, &tabBar.inlineLayoutAppearance,
                         &tabBar.compactInlineLayoutAppearance}) {
        configureTabBarItemStateAppearance(layout->normal, barShadow);
        configureTabBarItemStateAppearance(layout->selected, tint);
    }
    setNamedInside(receiver, kTabBar, "standardAppearance", tabBar);
    if (atLeast15) {
        setNamedInside(receiver, kTabBar, "scrollEdgeAppearance", tabBar);
    }
    // Tab-bar item titles, for the receiving class's containers.
    configure(receiver, kTabBarItem, barShadow, ui::ControlStates::Normal);
    configure(receiver, kTabBarItem, tint, ui::ControlStates::Selected);

    // Text inputs.
    const auto textColor = [](const std::optional<cg::Color>& color) {
        // Without a tint in the theme, text views and fields get black text.
        return color.value_or(cg::Color::black());
    };
    setInside<ui::TextView>(receiver, "textColor", tint,
                            [textColor](ui::TextView& view, const std::optional<cg::Color>& c) {
                                view.setTextColor(textColor(c));
                            });
    setInside<ui::TextField>(receiver, "textColor", tint,
                             [textColor](ui::TextField& field, const std::optional<cg::Color>& c) {
                                 field.setTextColor(textColor(c));
                             });
    // The proxy already limits this to text fields, so the value is assigned by name without
    // another check of the class.
    setInside<ui::TextField>(receiver, "keyboardAppearance", theme.keyboardAppearance(),
                             [](ui::TextField& field, const int64_t& appearance) {
                                 NamedAppearance::assign(field, kTextField, "keyboardAppearance",
                                                         appearance);
                             });
    // Unlike the text colour, a missing tint is passed on as it is, with no black in its place.
    setInside<ui::TextField>(
        receiver, "tintColor", tint,
        [](ui::TextField& field, const std::optional<cg::Color>& c) { field.setTintColor(c); });

    // Budget arcs, switches and the custom date picker.
    setNamedInside(receiver, kBudgetArcView, "negativeFillColor",
                   theme.colorForKey("negativeValueColor").colorWithAlphaComponent(0.15));
    setNamedInside(receiver, kBudgetArcView, "positiveFillColor",
                   theme.colorForKey("positiveValueColor").colorWithAlphaComponent(0.15));
    setNamedInside(receiver, kSwitch, "onTintColor",
                   theme.colorForKey("transactionStateRegisteredColor"));
    setNamedInside(receiver, kCustomDatePicker, "textColor", tint);

    // The picture views of the themed search bar take the size of its icon.
    if (auto icon = cg::Image::imageNamed("search_tr")) {
        // This proxy uses neither the receiver nor decidingClass: it matches search bars by class
        // name, and the empty struct is just a type to store the value under. An icon of 14 by 14
        // gives the bounds (0, 0, 14, 14). If the picture cannot be found, no bounds are stored.
        ui::Appearance::Proxy<ui::ImageView>(
            [](const ui::Object& o) { return o.isKindOf(kSearchBar); },
            typeid(ThemedSearchBarContainer))
            .set("bounds", fnd::Rect(0, 0, icon->size().width, icon->size().height),
                 &ui::View::setBounds);
    }
    if (atLeast15) {
        // The literal has to stay a double, because the stored type is deduced from it and the
        // value is read back as a double. A plain 0 would be stored as an int.
        setNamedInside(receiver, kTableView, "sectionHeaderTopPadding", 0.0);
    }
    // Scroll indicators of every table and collection.
    setNamedEverywhere(kTableView, "indicatorStyle", theme.scrollViewIndicatorStyle());
    setNamedEverywhere(kCollectionView, "indicatorStyle", theme.scrollViewIndicatorStyle());
}

void AppearanceView::applyNavigationBarAppearance() {
    applyNavigationBarAppearanceFor(receiver<AppearanceView>());
}

// The look is AppearanceView's own, with the title in AppearanceView's tint, while bars and
// buttons take the receiver's tint. A subclass that wants another look has to give its own version
// of this operation, which receiver() then picks up.
void AppearanceView::applyNavigationBarAppearanceFor(const Receiver& receiver) {
    applyNavigationBarAppearance(receiver, AppearanceView::navigationBarAppearance(),
                                 receiver.tintColor());
}

void AppearanceView::applyNavigationBarAppearance(const Receiver& receiver,
                                                  const NavigationBarAppearance& appearance,
                                                  const std::optional<cg::Color>& tint) {
    // Noted here too, because this part can be written without applyApperance. From then on
    // containers of the class no longer fall back to AppearanceView, so the rest of the look has
    // to be written for the class as well.
    noteConfigured(receiver);
    setNamedInside(receiver, kNavigationBar, "standardAppearance", appearance);
    setNamedInside(receiver, kNavigationBar, "scrollEdgeAppearance", appearance);
    // Bars draw after their standard appearance; the bar's own setters carry
    // it, so a bar inside a container shows the container's look.
    setInside<ui::NavigationBar>(receiver, "standardAppearance", appearance,
                                 [](ui::NavigationBar& bar, const NavigationBarAppearance& look) {
                                     applyNavigationBarLook(bar, look, true);
                                 });
    // Stored as an optional colour, since that is the type of `tint`; navigationBarValues has to
    // ask for exactly this type.
    setNamedInside(receiver, kNavigationBar, "tintColor", tint);
    setNamedInside(receiver, kBarButtonItem, "tintColor", tint);
}

NavigationBarAppearance AppearanceView::navigationBarAppearance() {
    NavigationBarAppearance appearance;
    appearance.configureWithTransparentBackground();
    // The pictures are set after the transparent configuration, so that call cannot replace them.
    appearance.backgroundImage = UIImageOrvane::barHideImage();
    appearance.shadowImage = UIImageOrvane::barShadowImage();
    if (auto tint = tintColor()) {
        appearance.titleTextAttributes.foregroundColor = tint->rgba();
    }
    return appearance;
}

void AppearanceView::applyNavigationBarLook(ui::NavigationBar& bar,
                                            const NavigationBarAppearance& appearance,
                                            bool keepOwnValues) {
    // Decides property by property: a bar that set just its shadow picture keeps that and still
    // takes the background, the bar tint and the title from the look.
    const auto mayChange = [&](const char* key) {
        return !keepOwnValues || !ui::Appearance::isExplicitValue(bar, key);
    };
    if (mayChange("backgroundImage")) {
        bar.setBackgroundImage(appearance.backgroundImage, ui::BarMetrics::Default);
    }
    // There are three cases. A colour in the look is used as it is; no colour with a transparent
    // background becomes clear; no colour with another background leaves the bar tint untouched.
    std::optional<cg::Color> background = appearance.backgroundColor;
    if (!background && appearance.background == NavigationBarAppearance::Background::Transparent) {
        background = cg::Color::clear();
    }
    if (background && mayChange("barTintColor")) {
        bar.setBarTintColor(background);
    }
    if (mayChange("shadowImage")) {
        bar.setShadowImage(appearance.shadowImage);
    }
    if (mayChange("titleTextAttributes")) {
        bar.setTitleTextAttributes(appearance.titleTextAttributes);
    }
}

AppearanceView::NavigationBarValues AppearanceView::navigationBarValues(const Receiver& receiver) {
    // Follows the same fallback rule as decidingClass, so the answer agrees with what views inside
    // such a container take. Change the two together.
    const auto& classes = configuredClasses();
    const bool wrote = std::find(classes.begin(), classes.end(), receiver.type) != classes.end();
    const std::type_index type = wrote ? receiver.type : std::type_index(typeid(AppearanceView));
    // No matcher is given, since the proxy is used just to read what is stored under the type.
    const ui::Appearance::Proxy<ui::View> proxy(nullptr, type);
    NavigationBarValues values;
    values.appearance = proxy.get<NavigationBarAppearance>(
        NamedAppearance::key(kNavigationBar, "standardAppearance"));
    // The result is an optional inside an optional: the outer one is empty when nothing was
    // written, the inner one when a missing tint was written. Both leave values.tintColor empty.
    if (auto tint = proxy.get<std::optional<cg::Color>>(
            NamedAppearance::key(kNavigationBar, "tintColor"))) {
        values.tintColor = *tint;
    }
    return values;
}

void AppearanceView::configure(const std::string& itemClass, const std::optional<cg::Color>& color,
                               ui::ControlState state) {
    configure(receiver<AppearanceView>(), itemClass, color, state);
}

// Passing no state stores the attributes under the property name without brackets, apart from the
// entries of single states.
void AppearanceView::configure(const std::string& barClass, const std::optional<cg::Color>& color) {
    configure(receiver<AppearanceView>(), barClass, color, std::nullopt);
}

void AppearanceView::configure(const Receiver& receiver, const std::string& itemClass,
                               const std::optional<cg::Color>& color,
                               std::optional<ui::ControlState> state) {
    const std::string property = titleAttributesProperty(state);
    // Starts from the item class's global attributes, not from what an earlier call stored for the
    // receiver. Fonts and other global settings are kept, and repeated calls do not build on each
    // other.
    fnd::TextAttributes attributes =
        ui::Appearance::forClass<ui::View>()
            .get<fnd::TextAttributes>(NamedAppearance::key(itemClass, property))
            .value_or(fnd::TextAttributes());
    // A missing colour also removes a foreground colour that came with the global attributes.
    attributes.foregroundColor = color ? std::optional(color->rgba()) : std::nullopt;
    setNamedInside(receiver, itemClass, property, attributes);
}

void AppearanceView::configureTabBarItemStateAppearance(
    TabBarAppearance::ItemStateAppearance& state, const std::optional<cg::Color>& color) {
    state.titleTextAttributes.foregroundColor = color ? std::optional(color->rgba()) : std::nullopt;
    state.iconColor = color;
    if (ui::Environment::current().isPad()) {
        // A state without a font starts from the 10-point system font and ends at 10.1; a font of
        // 12 becomes 12.1. Each further call on the same state adds another 0.1, which is why
        // applyApperance starts from a new TabBarAppearance every time.
        const fnd::Font font = state.titleTextAttributes.font.value_or(
            fnd::Font::systemFontOfSize(kTabBarItemTitleSize));
        state.titleTextAttributes.font = font.fontWithSize(font.pointSize() + 0.1);
    }
}

}  // namespace orv
