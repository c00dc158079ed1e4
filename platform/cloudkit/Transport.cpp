/*
 * Sends container requests through one URL session made in the constructor and shared by every
 * send(). The session's three optional results are folded into one: either an error or a status
 * with a body.
 */
#include "platform/cloudkit/Transport.h"

#include "platform/foundation/URLSession.h"

namespace ck {

URLSessionTransport::URLSessionTransport(const std::string& trustedCertificatesFile) {
    auto configuration = fnd::URLSessionConfiguration::defaultSessionConfiguration();
    configuration.trustedCertificatesFile = trustedCertificatesFile;
    // Assets are files of a profile: as large as the biggest attachment a user keeps.
    configuration.maximumBodySize = 256 * 1024 * 1024;
    session_ = fnd::URLSession::sessionWithConfiguration(configuration);
}

URLSessionTransport::~URLSessionTransport() = default;

void URLSessionTransport::send(TransportRequest request, Completion completion) {
    auto urlRequest = fnd::URLRequest::requestWithURL(request.url, request.method);
    // An empty content type means the header is not set at all.
    if (!request.contentType.empty()) {
        urlRequest.setValue(request.contentType, "Content-Type");
    }
    urlRequest.httpBody = std::move(request.body);
    auto task = session_->dataTaskWithRequest(
        std::move(urlRequest),
        [completion = std::move(completion)](const std::optional<fnd::Data>& body,
                                             const std::optional<fnd::HTTPURLResponse>& response,
                                             const std::optional<fnd::Error>& error) {
            // No response and no error still has to finish the request, so it is reported as
            // kErrorUnknown. A reply such as status 500 is not a failure here; its status and body
            // go to the caller to judge.
            if (error || !response) {
                completion(error.value_or(fnd::Error(fnd::URLSession::kErrorDomain,
                                                     fnd::URLSession::kErrorUnknown)));
                return;
            }
            completion(TransportResponse{response->statusCode, body.value_or(fnd::Data())});
        });
    task->resume();
}

}  // namespace ck
