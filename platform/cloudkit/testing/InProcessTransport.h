#pragma once

#include <string>

#include "platform/cloudkit/Transport.h"

namespace orvc {
class ClouddbService;
}

namespace ck::testing {

// Hands each request to the server's private-database handler in this process, without a
// listener: the URL's path and query go to ClouddbService::handle, and the reply comes back at
// once, on the calling thread. The service's signed URLs name `authority`, which is what the
// requests are stripped of. For tests and benchmarks: the program never links the server.
class InProcessTransport : public Transport {
public:
    explicit InProcessTransport(orvc::ClouddbService& service,
                                std::string authority = "127.0.0.1:1");
    void send(TransportRequest request, Completion completion) override;
    // The base URL a container over this transport is configured with.
    std::string baseURL() const { return "https://" + authority_; }

private:
    orvc::ClouddbService& service_;
    std::string authority_;
};

}  // namespace ck::testing
