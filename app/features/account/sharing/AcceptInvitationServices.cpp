/*
 * Binds the invitation flow to the app's singletons through a set of replaceable functions. The
 * standard lambdas look their singleton up on each call instead of holding it, and answer false, 0
 * or nothing when it is absent. One set is kept for the whole process, built on first use, and
 * shared() and setShared() both work on that object.
 */
#include "app/features/account/sharing/AcceptInvitationServices.h"

#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace accept_invitation_detail {

AcceptInvitationServices& sharedServices() {
    // Built once, on the first call, so nothing is set up for a process that never asks for it.
    static AcceptInvitationServices services = AcceptInvitationServices::standard();
    return services;
}

}  // namespace accept_invitation_detail

AcceptInvitationServices AcceptInvitationServices::standard() {
    AcceptInvitationServices services;
    services.isLoggedIn = [] {
        const auto auth = OVCAuth::sharedInstance();
        return auth && auth->isLoggedIn();
    };
    services.isEmailVerified = [] {
        const auto auth = OVCAuth::sharedInstance();
        const auto user = auth ? auth->user() : nullptr;
        return user && user->isEmailVerified();
    };
    services.serviceType = [] {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return manager ? manager->serviceType() : int64_t{0};
    };
    services.setServiceType = [](int64_t type, std::function<void(bool)> completion) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        if (!manager) {
            // Queued and not called directly, so the completion runs after this function has
            // returned, as it does on the path below.
            fnd::DispatchQueue::main().async([completion] { completion(false); });
            return;
        }
        // Only the success flag travels on; the switch's error is dropped here.
        manager->setServiceType(type, OVCloudSyncManager::CompletionBlock(
                                          [completion](bool success, const std::optional<fnd::Error>&) {
                                              fnd::DispatchQueue::main().async(
                                                  [completion, success] { completion(success); });
                                          }));
    };
    services.apiClient = [] { return OVOrvaneCloudService::sharedInstance().apiClient(); };
    services.addAcceptedInvitationProfileID = [](const std::string& profileID) {
        // Without an engine the id is not recorded, and the caller is not told.
        if (auto engine = OVCSyncManager::sharedInstance()) engine->addAcceptedInvitationProfileID(profileID);
    };
    services.setNeedsSynchronize = [] {
        if (auto engine = OVCSyncManager::sharedInstance()) engine->setNeedsSynchronize();
    };
    return services;
}

AcceptInvitationServices& AcceptInvitationServices::shared() {
    return accept_invitation_detail::sharedServices();
}

void AcceptInvitationServices::setShared(AcceptInvitationServices services) {
    // Assigns into the existing object, so a reference taken earlier from shared() sees the new
    // functions too.
    accept_invitation_detail::sharedServices() = std::move(services);
}

}  // namespace orv
