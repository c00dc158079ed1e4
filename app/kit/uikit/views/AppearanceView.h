#pragma once

#include <functional>
#include <optional>
#include <string>
#include <typeindex>

#include "app/kit/uikit/views/NavigationBarAppearance.h"
#include "app/kit/uikit/views/TabBarAppearance.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace ui {
class NavigationBar;
}

namespace orv {

// The container into which screens wrap their own views. Its class
// operations write the current theme into the platform's appearance registry
// for views inside containers of the receiving class: tab bars and their
// items, navigation bars and bar buttons, tables, collections, text views
// and fields, switches, the budget arc view and the custom date picker (see
// NamedAppearance for the classes named rather than typed), and the picture
// views of the themed search bar.
//
// A view inside several containers takes the values of the innermost one;
// a container takes the values written for its own class when its class
// wrote any, else those of AppearanceView. Values reach views as they join
// a window, so screens already shown re-theme themselves.
//
// Subclasses that change the look (WhiteAppearanceView) give their own
// `tintColor`, `navigationBarAppearance` and `applyNavigationBarAppearance`,
// and an `applyApperance` that names them as the receiving class.
class AppearanceView : public ui::View {
public:
    // The names under which the values of named classes are kept.
    static constexpr const char* kTabBar = "TabBar";
    static constexpr const char* kTabBarItem = "TabBarItem";
    static constexpr const char* kNavigationBar = "NavigationBar";
    static constexpr const char* kBarButtonItem = "BarButtonItem";
    static constexpr const char* kTableView = "TableView";
    static constexpr const char* kCollectionView = "CollectionView";
    static constexpr const char* kTextField = "TextField";
    static constexpr const char* kSwitch = "Switch";
    static constexpr const char* kBudgetArcView = "BudgetArcView";
    static constexpr const char* kCustomDatePicker = "CustomDatePicker";
    static constexpr const char* kSearchBar = "SearchBar";

    // The receiving class of the class operations: the container class and
    // the operations it gives.
    struct Receiver {
        std::type_index type;
        ui::Appearance::Matcher isInstance;
        std::function<std::optional<cg::Color>()> tintColor;
        std::function<void(const Receiver&)> applyNavigationBarAppearance;
        // Makes a container of the class with plain initialisation; none
        // when the class is only known by its type.
        std::function<std::shared_ptr<AppearanceView>()> make;
    };
    template <typename C>
    static Receiver receiver() {
        return {typeid(C),
                [](const ui::Object& o) { return dynamic_cast<const C*>(&o) != nullptr; },
                &C::tintColor, &C::applyNavigationBarAppearanceFor,
                [] { return std::static_pointer_cast<AppearanceView>(ui::create<C>()); }};
    }

    using ui::View::View;

    // The theme's tint (the named colour "tintColor" of the current theme);
    // none when the theme has none.
    static std::optional<cg::Color> tintColor();
    // Writes the whole appearance for containers of this class.
    static void applyApperance();
    // Writes the navigation-bar and bar-button appearance for containers of
    // this class.
    static void applyNavigationBarAppearance();
    // The same for containers of `receiver`, which inherits it.
    static void applyNavigationBarAppearanceFor(const Receiver& receiver);
    // A new navigation-bar appearance: transparent, the bar pictures, the
    // title in the tint.
    static NavigationBarAppearance navigationBarAppearance();
    // Gives `bar` the look `appearance` describes, through the bar's own
    // setters: the background picture (default metrics), the background
    // colour as the bar tint (clear for a transparent background without
    // one), the shadow picture and the title attributes. With
    // `keepOwnValues`, what the bar set itself stays, as appearance values
    // never override a view's own.
    static void applyNavigationBarLook(ui::NavigationBar& bar,
                                       const NavigationBarAppearance& appearance,
                                       bool keepOwnValues);

    // What the registry holds for navigation bars inside containers of a
    // class: their look (background and shadow pictures, title attributes)
    // and tint.
    struct NavigationBarValues {
        std::optional<NavigationBarAppearance> appearance;
        std::optional<cg::Color> tintColor;
    };
    // The values written for containers of `receiver`, or for AppearanceView
    // when that class wrote none (as views inside such containers take them).
    static NavigationBarValues navigationBarValues(const Receiver& receiver);

    // The title text attributes of the item class's global appearance (or
    // none) with `color` as the foreground, stored for the item class inside
    // containers of this class, for `state`, and for all states.
    // No colour removes the foreground colour.
    static void configure(const std::string& itemClass, const std::optional<cg::Color>& color,
                          ui::ControlState state);
    static void configure(const std::string& barClass, const std::optional<cg::Color>& color);
    // Puts `color` into the state's title attributes and makes it the icon
    // colour; on a tablet the title font also grows by 0.1 point.
    static void configureTabBarItemStateAppearance(TabBarAppearance::ItemStateAppearance& state,
                                                   const std::optional<cg::Color>& color);

    // Runs `applyApperance` for this class once per process, as the class is
    // first used (the first container made runs it).
    static void initialize();

protected:
    void didInit() override;

    // The whole appearance for containers of `receiver`.
    static void applyApperance(const Receiver& receiver);
    // The navigation-bar part for containers of `receiver`, with
    // `appearance` for the standard and scroll-edge states and `tint` for
    // bars and bar buttons.
    static void applyNavigationBarAppearance(const Receiver& receiver,
                                             const NavigationBarAppearance& appearance,
                                             const std::optional<cg::Color>& tint);
    static void configure(const Receiver& receiver, const std::string& itemClass,
                          const std::optional<cg::Color>& color,
                          std::optional<ui::ControlState> state);
};

}  // namespace orv
