#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/kit/navigation/Route.h"

namespace ui {
class ViewController;
}

namespace orv {

// Builds the screen a route names, with the builder its feature registered at start-up, or hands
// a route's arguments to a screen made otherwise (a segue's destination). A route nobody
// registered builds nothing (null), so a screen whose feature the program leaves out is simply
// not offered. Main thread only.
class Navigator {
public:
    template <class R>
    using Builder = std::function<std::shared_ptr<ui::ViewController>(const R&)>;
    // Gives the route's arguments to `screen`; false when it is not the route's screen.
    template <class R>
    using Applier = std::function<bool(const R&, ui::ViewController& screen)>;

    Navigator() = delete;

    // Registers (or, with null functions, removes) how the screen of route type R is built and
    // how a screen of it made elsewhere takes the route's arguments.
    template <class R>
    static void add(Builder<R> build, Applier<R> apply = nullptr) {
        AnyBuilder anyBuild;
        if (build) {
            anyBuild = [build = std::move(build)](const Route& route) {
                return build(std::get<R>(route));
            };
        }
        AnyApplier anyApply;
        if (apply) {
            anyApply = [apply = std::move(apply)](const Route& route, ui::ViewController& screen) {
                return apply(std::get<R>(route), screen);
            };
        }
        setEntry(indexOf<R>(), std::move(anyBuild), std::move(anyApply));
    }

    template <class R>
    static bool contains() {
        return hasBuilder(indexOf<R>());
    }

    // The screen the route names, or null when no builder is registered for it or the builder
    // made none.
    static std::shared_ptr<ui::ViewController> make(const Route& route);

    // Gives the route's arguments to a screen already made (a segue's destination): false when
    // nothing is registered for the route or the screen is not its screen.
    static bool apply(const Route& route, ui::ViewController& screen);

    // Builds the route's screen and pushes it on the navigation controller holding `from`.
    // The screen pushed, or null (nothing built, or `from` lies in no navigation controller).
    static std::shared_ptr<ui::ViewController> open(const Route& route, ui::ViewController& from,
                                                    bool animated = true);

    // Forgets every builder (between tests).
    static void reset();

private:
    using AnyBuilder = std::function<std::shared_ptr<ui::ViewController>(const Route&)>;
    using AnyApplier = std::function<bool(const Route&, ui::ViewController&)>;

    template <class R, class... Ts>
    static constexpr size_t indexIn(std::variant<Ts...>*) {
        static_assert((std::is_same_v<R, Ts> || ...), "not a route: add it to Route");
        size_t index = 0;
        ((std::is_same_v<R, Ts> ? false : (++index, true)) && ...);
        return index;
    }

    template <class R>
    static constexpr size_t indexOf() {
        return indexIn<R>(static_cast<Route*>(nullptr));
    }

    static void setEntry(size_t index, AnyBuilder build, AnyApplier apply);
    static bool hasBuilder(size_t index);
};

}  // namespace orv
