#include "app/features/more/support/MoreSupportConfiguration.h"

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "platform/foundation/Bundle.h"

namespace orv {
namespace {

std::string configured(const char* key) {
    if (auto value = OVUserDefaults::standardUserDefaults().stringForKey(key);
        value && !value->empty()) {
        return *value;
    }
    return fnd::Bundle::mainBundle().objectForInfoDictionaryKey(key).stringOr({});
}

}  // namespace

std::string MoreSupportConfiguration::supportEmailAddress() {
    return configured(kSupportEmailAddressKey);
}

std::string MoreSupportConfiguration::linksServiceBaseURL() {
    return configured(kLinksServiceBaseURLKey);
}

std::string MoreSupportConfiguration::privacyPageURL() {
    return configured(kPrivacyPageURLKey);
}

std::string MoreSupportConfiguration::homePageURL() {
    return configured(kHomePageURLKey);
}

std::string MoreSupportConfiguration::termsPageURL() {
    return configured(kTermsPageURLKey);
}

std::string MoreSupportConfiguration::value(const char* key) {
    return configured(key);
}

std::string MoreSupportConfiguration::linksServiceURL() {
    std::string base = linksServiceBaseURL();
    if (base.empty()) {
        return {};
    }
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base + kLinksPath;
}

}  // namespace orv
