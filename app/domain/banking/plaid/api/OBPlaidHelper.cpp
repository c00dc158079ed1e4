/*
 * Supplies the name, language and redirect address for Plaid, looked up again on each call. The
 * name and the language are each split into a lookup and a step that works on a passed value, so
 * the fallbacks can be run without a bundle or text services.
 */
#include "app/domain/banking/plaid/api/OBPlaidHelper.h"

#include <algorithm>

#include "app/core/foundation/text/OVTextServices.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Bundle.h"

namespace orv {

std::string OBPlaidHelper::clientName() const {
    return clientNameOf(fnd::Bundle::mainBundle().objectForInfoDictionaryKey("CFBundleName"));
}

std::string OBPlaidHelper::clientNameOf(const fnd::Value& bundleName) {
    // An empty text is still a text and is returned as it is.
    return bundleName.isString() ? *bundleName.string() : std::string("Orvane");
}

std::string OBPlaidHelper::language(const std::string& languageKey) const {
    std::string lowered = languageKey;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    // The whole key must match: "FR" gives "fr", but "fr-CA" gives "en".
    const bool supported =
        std::find(supportedLanguages.begin(), supportedLanguages.end(), lowered) != supportedLanguages.end();
    return supported ? lowered : std::string("en");
}

std::string OBPlaidHelper::language() const {
    const auto services = OVTextServices::shared();
    return language(services ? services->currentLanguageKey() : std::string("en"));
}

std::string OBPlaidHelper::redirectUri() {
    return aws::CloudServices::value(kRedirectUriKey);
}

}  // namespace orv
