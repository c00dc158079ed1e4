/*
 * Keeps one process-wide set of service hooks, built on first use and emptied in place.
 */
#include "app/kit/services/NavigationScreens.h"

namespace orv {

NavigationServices& NavigationServices::shared() {
    static NavigationServices services;
    return services;
}

void NavigationServices::reset() {
    shared() = NavigationServices{};
}

}  // namespace orv
