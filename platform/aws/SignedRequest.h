#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/URLSession.h"

namespace aws {

// Sends `request` signed for `service` with the configuration's credentials (its interceptors
// run first): the credentials are asked for, the request signed for the current time, and a
// data task of `session` started; `onTask` hears that task before it runs. A credentials
// failure reaches `completion` as that error.
void sendSignedRequest(const std::shared_ptr<ServiceConfiguration>& configuration,
                       const std::shared_ptr<fnd::URLSession>& session, const std::string& service,
                       fnd::URLRequest request,
                       std::function<void(const std::shared_ptr<fnd::URLSessionTask>&)> onTask,
                       fnd::URLSession::DataCompletion completion);

// The same on the calling thread, answering once the reply is in (for a caller on a
// background thread that would only wait): credentials the provider holds sign at once,
// others are asked for and waited for, up to `credentialsSeconds`.
fnd::URLSession::SynchronousReply sendSignedRequestSynchronously(
    const std::shared_ptr<ServiceConfiguration>& configuration,
    const std::shared_ptr<fnd::URLSession>& session, const std::string& service,
    fnd::URLRequest request, double credentialsSeconds);

}  // namespace aws
