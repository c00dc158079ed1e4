/*
 * Keeps a single shared calendar and brings its locale up to date whenever it is fetched, under a
 * replaceable lock. Holders of the same pointer see the new locale too.
 */
#include "app/core/foundation/dates/OVCalendar.h"

#include "app/core/foundation/dates/OVLocale.h"

namespace orv {
namespace {

struct Cached {
    std::shared_ptr<fnd::Calendar> calendar = fnd::Calendar::autoupdatingCurrentCalendar();
    std::mutex lockMutex;  // guards the `lock` pointer itself
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
};

Cached& cached() {
    static Cached state;  // made once, safe against concurrent first calls
    return state;
}

}  // namespace

std::shared_ptr<fnd::Calendar> OVCalendar::cachedCurrentCalendar() {
    auto& state = cached();
    const fnd::Locale locale = OVLocale::localeForFormatter();
    if (!(state.calendar->locale() == locale)) {
        // The local shared_ptr keeps this mutex alive until it is unlocked, even if setLock swaps
        // in another meanwhile.
        auto guard = lock();
        std::lock_guard hold(*guard);
        state.calendar->setLocale(locale);
    }
    return state.calendar;
}

std::shared_ptr<std::mutex> OVCalendar::lock() {
    auto& state = cached();
    std::lock_guard hold(state.lockMutex);
    return state.lock;
}

void OVCalendar::setLock(std::shared_ptr<std::mutex> lock) {
    // A null lock would make the next locale change dereference nothing.
    if (!lock)
        return;
    auto& state = cached();
    std::lock_guard hold(state.lockMutex);
    state.lock = std::move(lock);
}

}  // namespace orv
