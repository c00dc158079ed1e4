/*
 * Takes the region from the current locale, fills in a default and passes the result on
 * synchronously.
 */
#include "app/domain/banking/core/LocationChecker.h"

#include <cctype>

#include "platform/foundation/Locale.h"

namespace orv {

void LocationChecker::getLocation(const std::function<void(const std::string&)>& completion) {
    std::string region = fnd::Locale::currentLocale().countryCode();
    if (region.empty()) {
        region = "US";
    }
    for (char& c : region) {
        // The cast keeps negative char values out of toupper, where they are undefined.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (completion) {
        completion(region);
    }
}

}  // namespace orv
