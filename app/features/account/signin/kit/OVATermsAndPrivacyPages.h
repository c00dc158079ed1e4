#pragma once

// The addresses that identify the terms and privacy links of the newer screens. The program
// hands over the More menu's configuration ("TermsPageURL", "PrivacyPageURL") at start-up;
// until then both are empty. Opening them is the flow coordinator's (the open-URL handler).

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/AttributedString.h"

namespace orv {

class OVLinkLabel;
class OVLinkLabelDelegate;

class OVATermsAndPrivacyPages {
public:
    using Provider = std::function<std::string()>;
    static void setProviders(Provider terms, Provider privacy);
    static std::string termsPageURL();
    static std::string privacyPageURL();

    // The label's text, its links looked up by those texts (a text that does not occur leaves
    // its link without a tappable range) and identified by the pages' addresses.
    static void configureLinkLabel(OVLinkLabel& label, const fnd::AttributedString& text,
                                   const std::string& termsText, const std::string& privacyText,
                                   const std::weak_ptr<OVLinkLabelDelegate>& delegate);
    // Which page a tapped link string is: 1 terms, 2 privacy, 0 neither.
    static int linkKind(const std::string& linkString);
};

}  // namespace orv
