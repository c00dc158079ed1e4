#include "platform/aws/SignedRequest.h"

#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/SigV4Signer.h"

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
            if (!credentials) {
                completion(std::nullopt, std::nullopt, error);
                return;
            }
            SigV4Signer(*credentials, region, service).signRequest(request, fnd::Date::now());
            auto task = session->dataTaskWithRequest(std::move(request), std::move(completion));
            if (onTask) {
                onTask(task);
            }
            task->resume();
        });
}

}  // namespace aws
