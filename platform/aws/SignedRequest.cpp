/*
 * Takes an unsigned request through a fixed order: interceptors edit it, credentials are obtained,
 * SigV4Signer signs it and the session sends it. The asynchronous form carries the request and
 * both callbacks inside the credentials callback, so nothing is sent until the provider answers.
 * The blocking form uses credentials the provider already holds, and otherwise turns its callback
 * into a return value with a condition variable. Interceptors run before signing because a later
 * edit to a signed part would break the signature.
 */
#include "platform/aws/SignedRequest.h"

#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/SigV4Signer.h"

#include <condition_variable>
#include <mutex>

namespace aws {

void sendSignedRequest(const std::shared_ptr<ServiceConfiguration>& configuration,
                       const std::shared_ptr<fnd::URLSession>& session, const std::string& service,
                       fnd::URLRequest request,
                       std::function<void(const std::shared_ptr<fnd::URLSessionTask>&)> onTask,
                       fnd::URLSession::DataCompletion completion) {
    for (const auto& interceptor : configuration->requestInterceptors()) {
        interceptor(request);
    }
    const std::string region = regionName(configuration->regionType());
    configuration->credentialsProvider()->credentials(
        [session, service, region, request = std::move(request), onTask = std::move(onTask),
         completion = std::move(completion)](const std::optional<Credentials>& credentials,
                                             const std::optional<fnd::Error>& error) mutable {
            // Without credentials no task is made, so onTask is not called and only completion
            // hears of the failure.
            if (!credentials) {
                completion(std::nullopt, std::nullopt, error);
                return;
            }
            // The time is read here, not when the caller asked, so a slow credentials fetch does
            // not leave the signature with an old date.
            SigV4Signer(*credentials, region, service).signRequest(request, fnd::Date::now());
            auto task = session->dataTaskWithRequest(std::move(request), std::move(completion));
            // An empty onTask is allowed. It runs before resume() so the caller can keep the task
            // before any reply comes.
            if (onTask) {
                onTask(task);
            }
            task->resume();
        });
}

fnd::URLSession::SynchronousReply sendSignedRequestSynchronously(
    const std::shared_ptr<ServiceConfiguration>& configuration,
    const std::shared_ptr<fnd::URLSession>& session, const std::string& service,
    fnd::URLRequest request, double credentialsSeconds) {
    for (const auto& interceptor : configuration->requestInterceptors()) {
        interceptor(request);
    }
    const auto& provider = configuration->credentialsProvider();
    std::optional<Credentials> credentials = provider->currentCredentials();
    if (!credentials) {
        // Shared with the completion, which may still come after the wait gave up.
        struct Asked {
            std::mutex mutex;
            std::condition_variable came;
            bool done = false;
            std::optional<Credentials> credentials;
            std::optional<fnd::Error> error;
        };
        auto asked = std::make_shared<Asked>();
        provider->credentials([asked](const std::optional<Credentials>& got,
                                      const std::optional<fnd::Error>& error) {
            {
                std::lock_guard lock(asked->mutex);
                asked->credentials = got;
                asked->error = error;
                asked->done = true;
            }
            asked->came.notify_all();
        });
        // Locked only after credentials() has returned: a provider that answers on this very
        // thread needs the mutex in its callback. In that case done is already true and the wait
        // ends at once.
        std::unique_lock lock(asked->mutex);
        if (!asked->came.wait_for(lock, std::chrono::duration<double>(credentialsSeconds),
                                  [&] { return asked->done; })) {
            return {std::nullopt, std::nullopt,
                    fnd::Error(fnd::URLSession::kErrorDomain, fnd::URLSession::kErrorTimedOut,
                               {{fnd::kLocalizedDescriptionKey,
                                 fnd::Value("no credentials came in time")}})};
        }
        // The provider answered in time but without credentials; its own error is passed on, or an
        // unknown error when it gave none.
        if (!asked->credentials) {
            return {std::nullopt, std::nullopt,
                    asked->error.value_or(fnd::Error(fnd::URLSession::kErrorDomain,
                                                     fnd::URLSession::kErrorUnknown))};
        }
        credentials = asked->credentials;
    }
    SigV4Signer(*credentials, regionName(configuration->regionType()), service)
        .signRequest(request, fnd::Date::now());
    return session->sendSynchronousRequest(std::move(request));
}

}  // namespace aws
