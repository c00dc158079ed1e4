#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

// The Plaid values the provider, its load logic and the link-token requests share.
struct OBPlaidHelper {
    // The configuration key of the Link page's OAuth redirect address.
    static constexpr const char* kRedirectUriKey = "PLAID_REDIRECT_URI";

    // The languages the Link page is asked for, and the countries of link-token requests.
    std::vector<std::string> supportedLanguages{"en", "fr", "es", "nl", "de"};
    std::vector<std::string> supportedCountryCodes{"US", "CA"};

    // The main bundle's "CFBundleName" when it is a text, else "Orvane".
    std::string clientName() const;
    static std::string clientNameOf(const fnd::Value& bundleName);
    // The interface language key lower-cased when it is one of `supportedLanguages`, else "en".
    std::string language() const;
    std::string language(const std::string& languageKey) const;
    // "PLAID_REDIRECT_URI" of the app-wide settings, else of the information list ("" when
    // neither names one: the relay then refuses the link token).
    static std::string redirectUri();
};

}  // namespace orv
