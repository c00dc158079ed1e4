/*
 * Keeps one table slot per alternative of the Route variant and builds, fills or pushes screens
 * through it. A route's variant index selects its slot, so ProfileList uses slot 0 and
 * CurrencyList slot 1.
 */
#include "app/kit/navigation/Navigator.h"

#include <array>

#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace orv {
namespace {

// What each route's feature registered.
struct NavigatorEntry {
    std::function<std::shared_ptr<ui::ViewController>(const Route&)> build;
    std::function<bool(const Route&, ui::ViewController&)> apply;
};

// A function-local static is built on first use, so registration works even from another file's
// static initialiser.
std::array<NavigatorEntry, std::variant_size_v<Route>>& navigatorEntries() {
    static std::array<NavigatorEntry, std::variant_size_v<Route>> entries;
    return entries;
}

}  // namespace

// Replaces both functions at once: registering only an applier drops the builder set earlier.
void Navigator::setEntry(size_t index, AnyBuilder build, AnyApplier apply) {
    navigatorEntries().at(index) = NavigatorEntry{std::move(build), std::move(apply)};
}

bool Navigator::hasBuilder(size_t index) {
    return static_cast<bool>(navigatorEntries().at(index).build);
}

std::shared_ptr<ui::ViewController> Navigator::make(const Route& route) {
    const auto& build = navigatorEntries().at(route.index()).build;
    return build ? build(route) : nullptr;
}

bool Navigator::apply(const Route& route, ui::ViewController& screen) {
    const auto& apply = navigatorEntries().at(route.index()).apply;
    // The empty check comes first because calling an empty std::function throws.
    return apply && apply(route, screen);
}

std::shared_ptr<ui::ViewController> Navigator::open(const Route& route, ui::ViewController& from,
                                                    bool animated) {
    // Looked up before building, so a builder and its side effects never run for a screen that
    // could not be pushed.
    auto navigation = from.navigationController();
    if (!navigation) {
        return nullptr;
    }
    auto screen = make(route);
    if (!screen) {
        return nullptr;
    }
    navigation->pushViewController(screen, animated);
    return screen;
}

void Navigator::reset() {
    for (auto& entry : navigatorEntries()) {
        entry = NavigatorEntry{};
    }
}

}  // namespace orv
