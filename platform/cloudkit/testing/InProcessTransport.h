#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/cloudkit/Transport.h"

namespace orvc {
class ClouddbService;
}

namespace ck {
class Container;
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

// The container of a device signed in to `account` (made when new) at `serverURL` through
// `transport`, which reaches `service`: the device's data folder `folder` gets the account file
// with a new device token of the service, and fetched assets go to its cache as the program's
// do. No account-file watch runs.
std::shared_ptr<Container> makeInProcessContainer(
    orvc::ClouddbService& service, std::shared_ptr<Transport> transport,
    const std::string& serverURL, const std::filesystem::path& folder, const std::string& account,
    const std::string& containerIdentifier, const std::string& apiToken);
// The same over an in-process transport at its own base URL.
inline std::shared_ptr<Container> makeInProcessContainer(
    orvc::ClouddbService& service, const std::shared_ptr<InProcessTransport>& transport,
    const std::filesystem::path& folder, const std::string& account,
    const std::string& containerIdentifier, const std::string& apiToken) {
    return makeInProcessContainer(service, transport, transport->baseURL(), folder, account,
                                  containerIdentifier, apiToken);
}

}  // namespace ck::testing
