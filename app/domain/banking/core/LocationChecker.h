#pragma once

#include <functional>
#include <string>

namespace orv {

// The user's country as a two-letter region code, for choosing the default bank-data provider.
class LocationChecker {
public:
    // Calls `completion` once, before returning, with the current locale's region upper-cased,
    // or "US" when the locale names no region.
    static void getLocation(const std::function<void(const std::string&)>& completion);
};

}  // namespace orv
