#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"

#include <mutex>

#include "platform/aws/CognitoIdentityUserPool.h"

namespace orv {

namespace identity_provider_detail {

std::mutex& sourceMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<OVIdentityLoginSource>& source() {
    static std::shared_ptr<OVIdentityLoginSource> installed;
    return installed;
}

}  // namespace identity_provider_detail

OVIdentityProviderManager::OVIdentityProviderManager(
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool)
    : userPool_(std::move(userPool)) {}

void OVIdentityProviderManager::setLoginSource(std::shared_ptr<OVIdentityLoginSource> source) {
    std::lock_guard lock(identity_provider_detail::sourceMutex());
    identity_provider_detail::source() = std::move(source);
}

std::shared_ptr<OVIdentityLoginSource> OVIdentityProviderManager::loginSource() {
    std::lock_guard lock(identity_provider_detail::sourceMutex());
    return identity_provider_detail::source();
}

bool OVIdentityProviderManager::isSignedIn() {
    if (auto source = loginSource()) {
        return source->isSignedIn();
    }
    return userPool_ && userPool_->isSignedIn();
}

std::map<std::string, std::string> OVIdentityProviderManager::logins() {
    auto source = loginSource();
    if (source) {
        return source->isSignedIn() ? source->logins() : std::map<std::string, std::string>{};
    }
    return {};
}

}  // namespace orv
