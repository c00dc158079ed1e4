/*
 * Answers whether a user is signed in and with which logins, asking the process-wide login source
 * first and the user pool only when none is registered. logins() is the blocking form of
 * loginsTask(). The source is shared by all managers and is read and replaced under one mutex.
 */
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

// Returns an owning copy, so the source stays alive for a caller while another thread replaces it,
// and its methods run outside the lock.
std::shared_ptr<OVIdentityLoginSource> OVIdentityProviderManager::loginSource() {
    std::lock_guard lock(identity_provider_detail::sourceMutex());
    return identity_provider_detail::source();
}

bool OVIdentityProviderManager::isSignedIn() {
    if (auto source = loginSource()) {
        return source->isSignedIn();
    }
    // A null pool counts as signed out.
    return userPool_ && userPool_->isSignedIn();
}

aws::Task<std::optional<OVIdentityProviderManager::Logins>> OVIdentityProviderManager::loginsTask() {
    using Result = std::optional<Logins>;
    if (auto source = loginSource()) {
        return aws::Task<Result>::completed(source->isSignedIn() ? Result(source->logins()) : std::nullopt);
    }
    if (!isSignedIn()) return aws::Task<Result>::completed(std::nullopt);
    aws::TaskCompletionSource<Result> out;
    // Carries the pool's outcome over to the optional result type: cancellation and failure pass
    // through unchanged, and success wraps the logins.
    userPool_->logins().continueWith([out](const aws::Task<Logins>& task) mutable {
        if (task.isCancelled()) out.setCancelled();
        else if (task.isFaulted()) out.setError(*task.error());
        else out.setResult(task.result());
    });
    return out.task();
}

OVIdentityProviderManager::Logins OVIdentityProviderManager::logins() {
    const auto task = loginsTask();
    if (!task.waitUntilFinished(kLoginsWaitSeconds)) return {};
    const auto result = task.result();
    // Two layers are checked: whether the task has a result, and whether that result holds logins.
    // Signed out and timed out both give an empty map, so callers cannot tell them apart.
    return result && *result ? **result : Logins{};
}

}  // namespace orv
