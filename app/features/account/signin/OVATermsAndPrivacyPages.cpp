/*
 * Keeps two process-wide functions that supply the page addresses, guarded by one mutex, and asks
 * them anew on each read.
 */
#include "app/features/account/signin/OVATermsAndPrivacyPages.h"

#include <mutex>

namespace orv {

namespace terms_pages_detail {

std::mutex& mutex() {
    // Created on first use, so the order in which static objects are initialised does not matter.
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
    // An empty function would throw when called, hence the test. The provider runs under the lock,
    // so it must not call back into this class.
    return terms_pages_detail::terms() ? terms_pages_detail::terms()() : std::string();
}

std::string OVATermsAndPrivacyPages::privacyPageURL() {
    std::lock_guard lock(terms_pages_detail::mutex());
    return terms_pages_detail::privacy() ? terms_pages_detail::privacy()() : std::string();
}

}  // namespace orv
