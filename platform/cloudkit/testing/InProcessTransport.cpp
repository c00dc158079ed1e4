/*
 * Connects the client to a service handler in the same process, without a network. A request is
 * reduced to method, target, headers and body, handled by a direct call, and the reply is passed
 * to the completion. The container helper has the service issue a device token and stores it where
 * the new container will look for it.
 */
#include "platform/cloudkit/testing/InProcessTransport.h"

#include <chrono>

#include "platform/cloudkit/Container.h"
#include "platform/foundation/PropertyList.h"
#include "server/clouddb/ClouddbService.h"

namespace ck::testing {

InProcessTransport::InProcessTransport(orvc::ClouddbService& service, std::string authority)
    : service_(service), authority_(std::move(authority)) {}

// The completion runs on the caller's thread before send returns, so a caller must not hold a lock
// that its completion needs.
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
    // The bodies are copied as blocks of bytes (Data::toString copies byte by byte).
    auto reply = service_.handle(
        request.method, target, headers,
        std::string(reinterpret_cast<const char*>(request.body.bytes()), request.body.length()));
    completion(TransportResponse{reply.status, fnd::Data(reply.body.data(), reply.body.size())});
}

// The transport must lead to this same service, since the token in the account file was issued by
// it.
std::shared_ptr<Container> makeInProcessContainer(
    orvc::ClouddbService& service, std::shared_ptr<Transport> transport,
    const std::string& serverURL, const std::filesystem::path& folder, const std::string& account,
    const std::string& containerIdentifier, const std::string& apiToken) {
    const auto device = service.createDeviceToken(account);
    const auto accountFile = folder / "Library/Preferences/iCloudAccount.plist";
    std::filesystem::create_directories(accountFile.parent_path());
    (void)fnd::PropertyList::writeFile(
        fnd::Value::dictionary(
            {{Container::kAccountIdentifierKey, fnd::Value(device.accountIdentifier)},
             {Container::kWebAuthTokenKey, fnd::Value(device.webAuthToken)}}),
        accountFile);
    ContainerConfiguration configuration;
    configuration.containerIdentifier = containerIdentifier;
    configuration.serverURL = serverURL;
    configuration.apiToken = apiToken;
    configuration.accountFile = accountFile;
    configuration.assetCacheFolder =
        folder / "Library/Caches/CloudKit" / containerIdentifier / "Assets";
    configuration.accountCheckInterval = std::chrono::milliseconds(0);
    return Container::make(configuration, std::move(transport));
}

}  // namespace ck::testing
