#pragma once

#include <memory>

namespace orv {

class OVAPIClientProtocol;
class OVCSyncLocalStore;

// What the device manager works with: the interface client that asks for the account's devices
// and the sync store that keeps them. Both set at creation.
class OVCDeviceManagerConfiguration {
public:
    OVCDeviceManagerConfiguration(std::shared_ptr<OVAPIClientProtocol> apiClient,
                                  std::shared_ptr<OVCSyncLocalStore> localStore)
        : apiClient_(std::move(apiClient)), localStore_(std::move(localStore)) {}

    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    const std::shared_ptr<OVCSyncLocalStore>& localStore() const { return localStore_; }

private:
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::shared_ptr<OVCSyncLocalStore> localStore_;
};

}  // namespace orv
