/*
 * Gives the server's time as the system clock plus an offset kept in seconds; whole seconds are
 * milliseconds divided by 1000.
 */
#include "server/common/ServerClock.h"

#include <chrono>

namespace orvc {

std::int64_t ServerClock::nowMillis() const {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count() +
           offset_.load() * 1000;
}

std::int64_t ServerClock::nowSeconds() const {
    return nowMillis() / 1000;
}

}  // namespace orvc
