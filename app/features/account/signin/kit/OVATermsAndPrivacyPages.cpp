/*
 * Keeps two process-wide callbacks that supply the terms and privacy addresses, and uses those
 * addresses to tell a label's links apart. configureLinkLabel attaches the addresses current at
 * that moment, and linkKind asks the callbacks again when it compares, so a link is recognised
 * only while they still return the same string.
 */
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"

#include <mutex>

#include "app/kit/uikit/pickers/OVLinkLabel.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace terms_pages_detail {

// Function-local statics are built on first use, so the lock and both callbacks exist whenever the
// first caller arrives.
std::mutex& mutex() {
    static std::mutex shared;
    return shared;
}
OVATermsAndPrivacyPages::Provider& terms() {
    static OVATermsAndPrivacyPages::Provider provider;
    return provider;
}
OVATermsAndPrivacyPages::Provider& privacy() {
    static OVATermsAndPrivacyPages::Provider provider;
    return provider;
}

}  // namespace terms_pages_detail

void OVATermsAndPrivacyPages::setProviders(Provider terms, Provider privacy) {
    std::lock_guard lock(terms_pages_detail::mutex());
    terms_pages_detail::terms() = std::move(terms);
    terms_pages_detail::privacy() = std::move(privacy);
}

std::string OVATermsAndPrivacyPages::termsPageURL() {
    std::lock_guard lock(terms_pages_detail::mutex());
    // The callback runs while the lock is held, and std::mutex is not recursive, so a provider
    // must not call back into this class.
    return terms_pages_detail::terms() ? terms_pages_detail::terms()() : std::string();
}

std::string OVATermsAndPrivacyPages::privacyPageURL() {
    std::lock_guard lock(terms_pages_detail::mutex());
    return terms_pages_detail::privacy() ? terms_pages_detail::privacy()() : std::string();
}

void OVATermsAndPrivacyPages::configureLinkLabel(OVLinkLabel& label, const fnd::AttributedString& text,
                                                 const std::string& termsText, const std::string& privacyText,
                                                 const std::weak_ptr<OVLinkLabelDelegate>& delegate) {
    label.setAttributedText(text);
    const std::string plain = text.string();
    // Earlier links go first, since their ranges belong to the text that was just replaced.
    label.removeAllLinks();
    if (const fnd::Range terms = fnd::UnicodeString::find(plain, termsText); terms.found()) {
        label.addLink(termsPageURL(), terms);
    }
    if (const fnd::Range privacy = fnd::UnicodeString::find(plain, privacyText); privacy.found()) {
        label.addLink(privacyPageURL(), privacy);
    }
    label.setOvDelegate(delegate);
}

int OVATermsAndPrivacyPages::linkKind(const std::string& linkString) {
    // Terms is compared first, so if both pages share one address the answer is 1.
    if (linkString == termsPageURL()) return 1;
    if (linkString == privacyPageURL()) return 2;
    return 0;
}

}  // namespace orv
