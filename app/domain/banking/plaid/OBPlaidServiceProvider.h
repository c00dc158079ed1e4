#pragma once

// The Plaid service of the connection lists: the user's Plaid items at the relay as connections
// ("Plaid"), each named after its institution from the Plaid bank list (loaded once more when
// one is missing from the cache), and the deletion of an item. Keeps no mutable state; each
// completion runs once, on the relay reply's thread or on the thread that reloaded the list.

#include <memory>
#include <string>

#include "app/domain/banking/providers/OBConnectionListService.h"

namespace orv {

class OBBankProviderProtocol;
class OVAPIClientProtocol;

class OBPlaidServiceProvider : public OBConnectionListService {
public:
    static constexpr const char* kServiceProviderId = "Plaid";

    // `bankProvider`: the router's provider of source 3. `apiClient` null takes the shared cloud
    // service's client at each call.
    explicit OBPlaidServiceProvider(std::shared_ptr<OBBankProviderProtocol> bankProvider,
                                    std::shared_ptr<OVAPIClientProtocol> apiClient = nullptr);

    std::string serviceProviderId() const override { return serviceProviderId_; }
    void setServiceProviderId(std::string identifier) { serviceProviderId_ = std::move(identifier); }
    const std::shared_ptr<OBBankProviderProtocol>& bankProvider() const { return bankProvider_; }

    void connectionListWithCompletionHandler(ListCompletion completion) override;
    void deleteConnectionWithId(const std::string& connectionId, DeleteCompletion completion) override;

private:
    std::shared_ptr<OVAPIClientProtocol> client() const;

    std::string serviceProviderId_ = kServiceProviderId;
    std::shared_ptr<OBBankProviderProtocol> bankProvider_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
};

}  // namespace orv
