/*
 * Lets the identity provider manager ask for the federated session's logins as a plain blocking
 * call, although the client answers through a callback. Having no client, no session, an error or
 * no answer in time all end in an empty map.
 */
#include "app/domain/account/federated/FederatedLoginSource.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/account/federated/FederatedSignIn.h"
#include "platform/aws/FederatedAuth.h"

namespace orv {

FederatedLoginSource::FederatedLoginSource(std::shared_ptr<aws::FederatedAuth> client)
    : client_(std::move(client)) {}

bool FederatedLoginSource::isSignedIn() { return client_ && client_->isSignedIn(); }

std::map<std::string, std::string> FederatedLoginSource::logins() {
    if (!isSignedIn()) return {};
    // The client answers on a queue of its own: the wait never holds it.
    struct Wait {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<std::map<std::string, std::string>> logins;
        bool answered = false;
    };
    // Shared with the callback, so an answer that comes after the timeout still writes to live
    // memory.
    auto wait = std::make_shared<Wait>();
    client_->fetchLogins([wait](const fnd::Result<std::map<std::string, std::string>>& logins) {
        std::lock_guard lock(wait->mutex);
        if (logins.ok()) {
            wait->logins = logins.value();
        } else {
            OV_LOG_WARN("FederatedLoginSource: The session's logins could not be had: " +
                        logins.error().localizedDescription());
        }
        // Set after a failure too, so the waiting thread wakes at once instead of running into the
        // timeout.
        wait->answered = true;
        wait->done.notify_all();
    });
    // Taken only after the request is made, so a callback run directly on this thread could still
    // lock the mutex.
    std::unique_lock lock(wait->mutex);
    const auto seconds = std::chrono::duration<double>(OVIdentityProviderManager::kLoginsWaitSeconds);
    // The predicate covers an answer that came before the wait began, and spurious wakeups.
    if (!wait->done.wait_for(lock, seconds, [&] { return wait->answered; })) {
        OV_LOG_WARN("FederatedLoginSource: The session's logins did not come in time");
        return {};
    }
    return wait->logins.value_or(std::map<std::string, std::string>{});
}

void FederatedLoginSource::registerForFederatedSession(bool on) {
    // Switching off and having no client both clear the manager's source.
    const auto client = on ? FederatedSignIn::client() : nullptr;
    OVIdentityProviderManager::setLoginSource(client ? std::make_shared<FederatedLoginSource>(client)
                                                     : nullptr);
}

}  // namespace orv
