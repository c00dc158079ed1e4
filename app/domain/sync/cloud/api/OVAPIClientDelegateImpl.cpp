/*
 * Decides, for an API client, whether a request may go out and what follows when a call fails.
 * Before a send, the deprecated flag in the session settings can refuse the request. After a
 * transport failure, either the Cognito credentials are cleared and renewed or the error goes to
 * the account session. An API error that declares the version out of date sets that same flag, so
 * later requests are refused up front. The collaborators can be swapped while calls run, so each
 * callback takes its own shared_ptr copy through a locked getter.
 */
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"

#include <chrono>
#include <future>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

OVAPIClientDelegateImpl::OVAPIClientDelegateImpl(
    std::shared_ptr<OVAppSessionSettings> settings, std::shared_ptr<CloudAccountSession> auth,
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider)
    : settings_(std::move(settings)),
      auth_(std::move(auth)),
      credentialsProvider_(std::move(credentialsProvider)) {}

// The copy is taken under the lock, so the object stays alive for the caller even if the setter
// replaces it a moment later. fieldsMutex_ is not recursive: no getter or setter may be called
// while it is held.
std::shared_ptr<OVAppSessionSettings> OVAPIClientDelegateImpl::settings() const {
    std::lock_guard lock(fieldsMutex_);
    return settings_;
}
void OVAPIClientDelegateImpl::setSettings(std::shared_ptr<OVAppSessionSettings> settings) {
    std::lock_guard lock(fieldsMutex_);
    settings_ = std::move(settings);
}
std::shared_ptr<CloudAccountSession> OVAPIClientDelegateImpl::auth() const {
    std::lock_guard lock(fieldsMutex_);
    return auth_;
}
void OVAPIClientDelegateImpl::setAuth(std::shared_ptr<CloudAccountSession> auth) {
    std::lock_guard lock(fieldsMutex_);
    auth_ = std::move(auth);
}
std::shared_ptr<aws::CognitoCredentialsProvider>
OVAPIClientDelegateImpl::cognitoCredentialsProvider() const {
    std::lock_guard lock(fieldsMutex_);
    return credentialsProvider_;
}
void OVAPIClientDelegateImpl::setCognitoCredentialsProvider(
    std::shared_ptr<aws::CognitoCredentialsProvider> provider) {
    std::lock_guard lock(fieldsMutex_);
    credentialsProvider_ = std::move(provider);
}

bool OVAPIClientDelegateImpl::apiClientShouldSendRequest(OVAPIClientProtocol&,
                                                         const OVAPIRequestProtocol&,
                                                         std::optional<fnd::Error>& error) {
    auto current = settings();
    // Null settings count as not deprecated, so the request goes out.
    if (current && current->isAPIDeprecated()) {
        error = GeneralErrors::ov_deprecatedAPIError();
        return false;
    }
    return true;
}

void OVAPIClientDelegateImpl::apiClientDidFailSendRequestWithError(OVAPIClientProtocol&,
                                                                   const fnd::Error& error) {
    if (error.domain == aws::CognitoCredentialsProvider::kErrorDomain &&
        error.code == aws::CognitoCredentialsProvider::kErrorNotAuthorized) {
        OV_LOG_INFO("APIClientDelegate: Get new credentials");
        auto provider = cognitoCredentialsProvider();
        if (!provider) {
            return;
        }
        // The refused credentials are dropped before new ones are asked for; in the other order
        // the fresh ones would be cleared.
        provider->clearCredentials();
        // The gateway thread waits for the renewal, as long as a transport would.
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        // The callback shares ownership of the promise, so a completion that comes after the wait
        // has timed out still finds it alive. Both arguments are ignored: a failed renewal ends
        // the wait just as a successful one does.
        provider->credentials([done](const auto&, const auto&) { done->set_value(); });
        finished.wait_for(std::chrono::duration<double>(kCredentialsRenewalSeconds));
        return;
    }
    OV_LOG_INFO("APIClientDelegate: Try handle deleted user");
    auto completion = [](bool handled, const std::optional<fnd::Error>& failure) {
        if (handled) {
            OV_LOG_INFO("APIClientDelegate: Deleted user handled");
        } else {
            OV_LOG_INFO("APIClientDelegate: Failed to handle deleted user: " +
                        (failure ? GeneralErrors::descriptionOfError(*failure)
                                 : std::string("(null)")));
        }
    };
    auto session = auth();
    if (!session) {
        session = CloudAccountSession::shared();
    }
    if (!session) {
        // No account session: nobody is signed in to sign out.
        completion(false, GeneralErrors::ovErrorWithAWSError(error));
        return;
    }
    session->handleUserDeletedError(error, completion);
}

void OVAPIClientDelegateImpl::apiClientDidReceiveAPIError(OVAPIClientProtocol&,
                                                          const std::shared_ptr<OVAPIError>& error) {
    if (!error) {
        return;
    }
    const std::string type = error->type();
    // The types are compared whole, so a longer name that merely starts with one of them is passed
    // over.
    if (type != OVAPIError::kTypeDeprecatedApi && type != OVAPIError::kTypeNeedUpdateApp &&
        type != OVAPIError::kTypePlatformNotSupported) {
        return;
    }
    auto current = settings();
    if (!current) {
        return;
    }
    std::lock_guard lock(deprecationMutex_);
    if (current->isAPIDeprecated()) {
        return;
    }
    current->setApiDeprecated(true);
    // Queued on the main queue, so observers run there and not on the thread that delivered the
    // reply.
    fnd::DispatchQueue::main().async([] {
        fnd::NotificationCenter::defaultCenter().post(
            std::string(OVAPIClient::kDeprecatedApiNotification));
    });
}

}  // namespace orv
