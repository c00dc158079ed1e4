/*
 * Holds the one process-wide set of registered transition functions behind a mutex.
 */
#include "app/kit/navigation/NavigationTransitionScreens.h"

#include <mutex>

namespace orv {

namespace {

std::mutex& screensMutex() {
    static std::mutex mutex;
    return mutex;
}

NavigationTransitionScreens& registered() {
    static NavigationTransitionScreens screens;
    return screens;
}

}  // namespace

// Returns a copy made under the lock, so callers can run the functions after it is released, even
// while setCurrent replaces the whole set.
NavigationTransitionScreens NavigationTransitionScreens::current() {
    std::lock_guard<std::mutex> guard(screensMutex());
    return registered();
}

void NavigationTransitionScreens::setCurrent(NavigationTransitionScreens screens) {
    std::lock_guard<std::mutex> guard(screensMutex());
    registered() = std::move(screens);
}

}  // namespace orv
