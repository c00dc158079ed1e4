#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace fnd {
class URLSession;
}

namespace ck {

struct TransportRequest {
    // "GET" or "POST".
    std::string method = "GET";
    // The whole URL, query included.
    std::string url;
    std::string contentType;
    fnd::Data body;
};

struct TransportResponse {
    int64_t statusCode = 0;
    fnd::Data body;
};

// Carries the container's requests to the service. The completion runs exactly once, on any
// thread: with the reply (whatever its status) or with the error of a transfer that failed.
class Transport {
public:
    using Completion = std::function<void(fnd::Result<TransportResponse>)>;
    virtual ~Transport() = default;
    virtual void send(TransportRequest request, Completion completion) = 0;
};

// HTTPS through the platform's URL session, verifying the server against the authority file
// given ("" for the system's authorities).
class URLSessionTransport : public Transport {
public:
    explicit URLSessionTransport(const std::string& trustedCertificatesFile);
    ~URLSessionTransport() override;
    void send(TransportRequest request, Completion completion) override;

private:
    std::shared_ptr<fnd::URLSession> session_;
};

}  // namespace ck
