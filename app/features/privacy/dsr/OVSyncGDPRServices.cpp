/*
 * Connects the screens' service set to the app's account session, sync switch and cloud client,
 * and keeps the one set and the one sign-in flow that the whole process shares. The standard
 * functions look up their singleton at each call and do not hold on to it. Both asynchronous ones
 * complete on the main queue, with or without a singleton, so callers may touch views in the
 * completion.
 */
#include "app/features/privacy/dsr/OVSyncGDPRServices.h"

#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace sync_gdpr_services_detail {

OVSyncGDPRServices& sharedServices() {
    // Built on first use, so the standard set is in place unless another has been put there.
    static OVSyncGDPRServices services = OVSyncGDPRServices::standard();
    return services;
}

std::shared_ptr<OVSyncGDPRSignIn>& sharedSignIn() {
    // Starts out null, so callers of `shared()` must expect no sign-in flow.
    static std::shared_ptr<OVSyncGDPRSignIn> signIn;
    return signIn;
}

}  // namespace sync_gdpr_services_detail

OVSyncGDPRServices OVSyncGDPRServices::standard() {
    OVSyncGDPRServices services;
    services.isLoggedIn = [] {
        const auto auth = OVCAuth::sharedInstance();
        return auth && auth->isLoggedIn();
    };
    services.localSignOut = [](ErrorCompletion completion) {
        const auto auth = OVCAuth::sharedInstance();
        if (!auth) {
            // With no session there is nothing to sign out of, which counts as success. The
            // completion is still queued and not called at once, so it never runs before
            // `localSignOut` returns.
            fnd::DispatchQueue::main().async([completion] { completion(std::nullopt); });
            return;
        }
        auth->localSignOut(OVCAuth::Completion(
            [completion](bool, const std::optional<fnd::Error>& error) {
                // The flag is dropped: callers learn of a failure from the error alone.
                fnd::DispatchQueue::main().async([completion, error] { completion(error); });
            }));
    };
    services.serviceType = [] {
        const auto manager = OVCloudSyncManager::sharedInstance();
        // Without a manager the answer is 0, the value for no sync.
        return manager ? manager->serviceType() : int64_t{0};
    };
    services.setServiceType = [](int64_t type, ErrorCompletion completion) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        if (!manager) {
            fnd::DispatchQueue::main().async([completion] { completion(std::nullopt); });
            return;
        }
        manager->setServiceType(type, OVCloudSyncManager::CompletionBlock(
                                          [completion](bool, const std::optional<fnd::Error>& error) {
                                              fnd::DispatchQueue::main().async(
                                                  [completion, error] { completion(error); });
                                          }));
    };
    services.apiClient = [] { return OVOrvaneCloudService::sharedInstance().apiClient(); };
    // Unlike the functions above, this lookup is fetched once, when the set is built.
    services.localProfiles = OVSDataSubjectRightsData::deviceProfiles();
    return services;
}

OVSyncGDPRServices& OVSyncGDPRServices::shared() {
    return sync_gdpr_services_detail::sharedServices();
}

void OVSyncGDPRServices::setShared(OVSyncGDPRServices services) {
    // Assigns into the existing object, so references obtained earlier from `shared()` stay valid
    // and see the new functions.
    sync_gdpr_services_detail::sharedServices() = std::move(services);
}

void OVSyncGDPRSignIn::setShared(std::shared_ptr<OVSyncGDPRSignIn> signIn) {
    sync_gdpr_services_detail::sharedSignIn() = std::move(signIn);
}

std::shared_ptr<OVSyncGDPRSignIn> OVSyncGDPRSignIn::shared() {
    return sync_gdpr_services_detail::sharedSignIn();
}

}  // namespace orv
