#pragma once

// The addresses that identify the terms and privacy links of the newer screens. The program
// hands over the More menu's configuration ("TermsPageURL", "PrivacyPageURL") at start-up;
// until then both are empty. Opening them is the flow coordinator's (the open-URL handler).

#include <functional>
#include <string>

namespace orv {

class OVATermsAndPrivacyPages {
public:
    using Provider = std::function<std::string()>;
    static void setProviders(Provider terms, Provider privacy);
    static std::string termsPageURL();
    static std::string privacyPageURL();
};

}  // namespace orv
