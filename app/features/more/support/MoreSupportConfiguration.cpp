/*
 * Looks up each value by its key on every call, keeping no copy here, and joins the links
 * service's base address with its fixed path.
 */
#include "app/features/more/support/MoreSupportConfiguration.h"

#include "app/core/foundation/prefs/OVConfiguredValue.h"

namespace orv {

std::string MoreSupportConfiguration::supportEmailAddress() {
    return configuredValue(kSupportEmailAddressKey);
}

std::string MoreSupportConfiguration::linksServiceBaseURL() {
    return configuredValue(kLinksServiceBaseURLKey);
}

std::string MoreSupportConfiguration::privacyPageURL() {
    return configuredValue(kPrivacyPageURLKey);
}

std::string MoreSupportConfiguration::homePageURL() {
    return configuredValue(kHomePageURLKey);
}

std::string MoreSupportConfiguration::termsPageURL() {
    return configuredValue(kTermsPageURLKey);
}

std::string MoreSupportConfiguration::value(const char* key) {
    return configuredValue(key);
}

std::string MoreSupportConfiguration::linksServiceURL() {
    std::string base = linksServiceBaseURL();
    // VersionChecker::fetch takes an empty address as not configured; a bare path would get past
    // that test.
    if (base.empty()) {
        return {};
    }
    // The path brings its own leading slash, so a base ending in two slashes loses both.
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + kLinksPath;
}

}  // namespace orv
