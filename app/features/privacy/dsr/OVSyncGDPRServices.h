#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"
#include "platform/foundation/Error.h"

namespace ui {
class NavigationController;
}

namespace orv {

class OVAPIClientProtocol;

// What the cloud-data rights screens ask of the account session, the sync switch and the cloud
// service. The standard set reaches OVCAuth, OVCloudSyncManager and the cloud service's client;
// tests put their own in place.
struct OVSyncGDPRServices {
    using ErrorCompletion = std::function<void(const std::optional<fnd::Error>& error)>;

    std::function<bool()> isLoggedIn;
    // Signs out on this device; the completion runs on the main queue.
    std::function<void(ErrorCompletion)> localSignOut;
    // 0 no sync, 1 iCloud, 2 the cloud service.
    std::function<int64_t()> serviceType;
    // The completion runs on the main queue.
    std::function<void(int64_t type, ErrorCompletion)> setServiceType;
    std::function<std::shared_ptr<OVAPIClientProtocol>()> apiClient;
    OVSLocalProfileLookup localProfiles;

    static OVSyncGDPRServices standard();
    // The set the screens use (the standard one until replaced).
    static OVSyncGDPRServices& shared();
    static void setShared(OVSyncGDPRServices services);
};

// The older sign-in flow, which registers itself here when it is built; until then the flow's
// sign-in button opens nothing.
class OVSyncGDPRSignIn {
public:
    virtual ~OVSyncGDPRSignIn() = default;
    // Shows the sign-in over `navigationController`; `onSuccess` runs once the user signed in.
    virtual void presentAWSAuthorization(const std::shared_ptr<ui::NavigationController>& navigationController,
                                         std::function<void()> onSuccess) = 0;

    static void setShared(std::shared_ptr<OVSyncGDPRSignIn> signIn);
    static std::shared_ptr<OVSyncGDPRSignIn> shared();
};

}  // namespace orv
