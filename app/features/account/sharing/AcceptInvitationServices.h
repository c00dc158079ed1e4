#pragma once

// What accepting an invitation asks of the account session, the sync-service switch, the
// cloud engine and the cloud service. The standard set reaches OVCAuth, OVCloudSyncManager,
// OVCSyncManager and the shared cloud service's client; tests put their own in place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orv {

class OVAPIClientProtocol;

struct AcceptInvitationServices {
    std::function<bool()> isLoggedIn;
    // Whether the signed-in user's address is verified.
    std::function<bool()> isEmailVerified;
    // 0 no sync, 1 iCloud, 2 the cloud service.
    std::function<int64_t()> serviceType;
    // The completion runs on the main queue with the switch's success.
    std::function<void(int64_t type, std::function<void(bool success)>)> setServiceType;
    std::function<std::shared_ptr<OVAPIClientProtocol>()> apiClient;
    // Remembers a profile id accepted here, which the sync settings mark as new.
    std::function<void(const std::string& profileID)> addAcceptedInvitationProfileID;
    // Asks the cloud engine for a synchronisation (called off the main queue).
    std::function<void()> setNeedsSynchronize;

    static AcceptInvitationServices standard();
    // The set the flow uses (the standard one until replaced).
    static AcceptInvitationServices& shared();
    static void setShared(AcceptInvitationServices services);
};

}  // namespace orv
