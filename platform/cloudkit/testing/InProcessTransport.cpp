#include "platform/cloudkit/testing/InProcessTransport.h"

#include "server/clouddb/ClouddbService.h"

namespace ck::testing {

InProcessTransport::InProcessTransport(orvc::ClouddbService& service, std::string authority)
    : service_(service), authority_(std::move(authority)) {}

void InProcessTransport::send(TransportRequest request, Completion completion) {
    // "https://authority/path?query" → "/path?query".
    std::string target = request.url;
    if (const auto scheme = target.find("://"); scheme != std::string::npos) {
        const auto path = target.find('/', scheme + 3);
        target = path == std::string::npos ? "/" : target.substr(path);
    }
    orvc::HeaderMap headers;
    headers.emplace("Host", authority_);
    if (!request.contentType.empty()) {
        headers.emplace("Content-Type", request.contentType);
    }
    const auto reply = service_.handle(request.method, target, headers, request.body.toString());
    completion(TransportResponse{reply.status, fnd::Data::fromString(reply.body)});
}

}  // namespace ck::testing
