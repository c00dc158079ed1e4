/*
 * Fills SyncSettingsServices with closures that look up the shared managers at the moment of the
 * call, so the set keeps no manager of its own and a manager that is absent turns into a plain
 * default. Requests of the sync settings go to the service switch, the account session or one of
 * the two engines. The sign-in, verification and invitation flows build a coordinator, tie it to a
 * SyncSettingsFlow that hears its success, store the flow in a static slot and then start the
 * coordinator. One static set is handed out by shared() and overwritten in place by setShared().
 */
#include "app/features/account/syncsettings/SyncSettingsServices.h"

#include "app/core/foundation/objects/KeyValueObserver.h"
#include "app/core/model/UserAccount.h"
#include "app/core/services/AppSessionSettingsSource.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/features/account/older/AWSAuthCoordinator.h"
#include "app/features/account/sharing/AcceptInvitationCoordinator.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyPages.h"
#include "app/features/account/verification/OVCVerifyCodeCoordinator.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"

namespace orv {

namespace sync_settings_services_detail {

// One running flow of the screen: it keeps its coordinator and hears its end. A new flow of
// the same kind replaces the one before.
class SyncSettingsFlow : public AWSAuthCoordinatorDelegate,
                         public OVCVerifyCodeCoordinatorDelegate,
                         public AcceptInvitationCoordinatorDelegate {
public:
    // An empty function is accepted here; finish() checks it before the call.
    explicit SyncSettingsFlow(std::function<void()> done) : done_(std::move(done)) {}

    // Three unrelated success events end in the same finish(), which lets one class serve the
    // sign-in, verification and invitation coordinators.
    void awsAuthCoordinatorAuthorizationSuccess() override { finish(); }
    bool verifyCodeCoordinatorVerificationEmailSuccess(OVCVerifyCodeBaseCoordinator&) override {
        finish();
        return true;
    }
    void acceptInvitationCoordinatorInvitationWasHandledSuccess() override { finish(); }

    // Held as void because the three flows keep coordinators of different types; shared_ptr
    // remembers how to destroy the real one.
    std::shared_ptr<void> coordinator;

private:
    void finish() {
        // The copy keeps the callback alive through its own call: it may start another flow of the
        // same kind, which replaces this one in its slot and can destroy it together with done_.
        auto done = done_;
        if (done) done();
    }
    std::function<void()> done_;
};

// Slot 0 is shared by sign-in and repeated log-in, 1 belongs to the e-mail verification and 2 to
// the invitation. The index is not checked, so a new kind of flow needs a larger array. A finished
// flow stays in its slot until the next of its kind takes the place.
std::shared_ptr<SyncSettingsFlow>& flowSlot(int kind) {
    static std::shared_ptr<SyncSettingsFlow> slots[3];
    return slots[kind];
}

// The set is built by standard() on first use and then lives as long as the program. Both shared()
// and setShared() go through here, so they work on the same object.
SyncSettingsServices& sharedServices() {
    static SyncSettingsServices services = SyncSettingsServices::standard();
    return services;
}

// Null both without an auth object and when that object has no user; the callers below test the
// result once for the two cases.
std::shared_ptr<OVCUser> signedInUser() {
    const auto auth = OVCAuth::sharedInstance();
    return auth ? auth->user() : nullptr;
}

}  // namespace sync_settings_services_detail

namespace sssvd = sync_settings_services_detail;

// Leaves startCloudData, askProfilePassword, startPeerSync and stopPeerSync empty, so code that
// calls these has to test them first. The other members are set.
SyncSettingsServices SyncSettingsServices::standard() {
    SyncSettingsServices services;
    // With no manager the type is 0, which the screen reads as no sync.
    services.serviceType = [] {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return manager ? manager->serviceType() : int64_t{0};
    };
    services.setServiceType = [](int64_t type, Done done) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        if (!manager) {
            // Even with nothing to switch, the completion is queued instead of called here, so the
            // caller gets it after setServiceType has returned, as it would after a real switch.
            fnd::DispatchQueue::main().async([done] { if (done) done(); });
            return;
        }
        manager->setServiceType(type, OVCloudSyncManager::CompletionBlock(
                                          [done](bool, const std::optional<fnd::Error>&) {
                                              // The outcome and the error are dropped: done runs
                                              // after a failed switch too, and a caller who needs
                                              // the result has to read serviceType again. The hop
                                              // to the main queue lets done touch the interface
                                              // whatever thread the manager answers on.
                                              fnd::DispatchQueue::main().async([done] { if (done) done(); });
                                          }));
    };
    services.isLoggedIn = [] {
        const auto auth = OVCAuth::sharedInstance();
        return auth && auth->isLoggedIn();
    };
    services.needsReLogIn = [] {
        const auto auth = OVCAuth::sharedInstance();
        return auth && auth->needsReLogIn();
    };
    services.isEmailVerified = [] {
        const auto user = sssvd::signedInUser();
        return user && user->isEmailVerified();
    };
    services.setEmailVerified = [] {
        if (const auto user = sssvd::signedInUser()) user->setEmailVerified(true);
    };
    // An absent user and a user without an address both give an empty string.
    services.userEmail = [] {
        const auto user = sssvd::signedInUser();
        return user && user->email() ? *user->email() : std::string();
    };
    services.isAPIDeprecated = [] {
        const auto settings = AppSessionSettingsSource::sharedSessionSettings();
        return settings && settings->isAPIDeprecated();
    };
    services.isICloudAvailable = [] {
        const auto engine = CloudKitSyncManager::sharedInstance();
        return engine && engine->isAvailable();
    };
    // No status comes back both when the engine is absent and when it has none to report, while
    // the iCloud variant below says the same with an empty string.
    services.cloudSyncStatus = []() -> std::optional<std::string> {
        const auto engine = OVCSyncManager::sharedInstance();
        return engine ? engine->syncStatus() : std::nullopt;
    };
    services.iCloudSyncStatus = [] {
        const auto engine = CloudKitSyncManager::sharedInstance();
        return engine ? engine->cloudKitSyncStatus() : std::string();
    };
    // The return type is spelled out because the branches yield an observer token or nullptr.
    // Dropping the token is how the caller stops observing, so it has to be stored.
    services.observeStatus = [](int64_t type, std::function<void()> changed) -> std::shared_ptr<void> {
        // Called without a check, so the function passed in must not be empty.
        auto block = [changed](const KeyValueObserver::Change&) { changed(); };
        if (type == 2) {
            const auto engine = OVCSyncManager::sharedInstance();
            return engine ? KeyValueObserver::observeObject(engine, OVCSyncManager::kSyncStatusKey, block) : nullptr;
        }
        // Any type other than 2 lands on the iCloud engine, 0 included; the caller picks the type
        // before asking.
        const auto engine = CloudKitSyncManager::sharedInstance();
        return engine ? KeyValueObserver::observeObject(engine, CloudKitSyncManager::kCloudKitSyncStatusKey, block)
                      : nullptr;
    };
    services.allProfiles = [] {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return manager ? manager->getAllProfiles() : std::vector<std::shared_ptr<UserAccount>>{};
    };
    services.sharingInfo = [](const std::shared_ptr<UserAccount>& profile) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return manager ? manager->sharingInfoStringForProfile(profile, true) : std::string();
    };
    // Without a manager a profile counts as the user's own and, below, as available for sync, so
    // its row shows no restriction. The questions about sharing users, upload and invitations
    // answer false in that case.
    services.isProfileOwn = [](const std::shared_ptr<UserAccount>& profile) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return !manager || manager->isProfileOwner(profile);
    };
    services.hasSharingUsers = [](const std::shared_ptr<UserAccount>& profile) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return manager && manager->hasSharingUsersForProfile(profile);
    };
    services.isSyncAvailable = [](const std::shared_ptr<UserAccount>& profile) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return !manager || manager->isSyncAvailableForProfile(profile);
    };
    services.isProfileSentToServer = [](const std::string& profileID) {
        const auto engine = OVCSyncManager::sharedInstance();
        return engine && engine->isProfileSendedToServer(profileID);
    };
    services.isNewInvitationProfile = [](const std::string& profileID) {
        const auto engine = OVCSyncManager::sharedInstance();
        return engine && engine->containsAcceptedInvitationProfileID(profileID);
    };
    services.removeNewInvitationMark = [](const std::string& profileID) {
        if (const auto engine = OVCSyncManager::sharedInstance()) engine->removeAcceptedInvitationProfileID(profileID);
    };
    // Engine, tracker and progress may each be missing; all three cases give null, which a profile
    // row takes as no sync running.
    services.syncProgress = [](const std::string& profileID) -> std::shared_ptr<OVProfileSyncProgress> {
        const auto engine = OVCSyncManager::sharedInstance();
        const auto tracker = engine ? engine->progressTracker() : nullptr;
        return tracker ? tracker->fetchProfileSyncProgressForProfileId(profileID) : nullptr;
    };
    services.showPrivacy = [] {
        if (auto application = ui::Application::sharedApplication()) {
            application->openURL(OVATermsAndPrivacyPages::privacyPageURL(), fnd::Value(), nullptr);
        }
    };
    services.lastOpenedProfileKey = [] { return AccountDataProvider::lastOpenedProfileKey(); };
    services.startSignIn = [](const Navigation& navigation, Done authorized) {
        // The order matters: the delegate and the slot are set before start(), so an end reported
        // during start() is already heard and the flow outlives this closure. Filling the slot
        // lets go of the previous flow and of the hold it had on its coordinator.
        auto flow = std::make_shared<sssvd::SyncSettingsFlow>(authorized);
        auto coordinator = std::make_shared<AWSAuthCoordinator>(navigation);
        coordinator->setDelegate(flow);
        flow->coordinator = coordinator;
        sssvd::flowSlot(0) = flow;
        coordinator->start();
    };
    services.startReLogIn = [](const Navigation& navigation, const std::string& email, Done authorized) {
        auto flow = std::make_shared<sssvd::SyncSettingsFlow>(authorized);
        auto coordinator = std::make_shared<AWSAuthCoordinator>(navigation);
        coordinator->setDelegate(flow);
        flow->coordinator = coordinator;
        // Shares slot 0 with startSignIn, so a repeated log-in takes the place of a sign-in still
        // kept there, and the other way round.
        sssvd::flowSlot(0) = flow;
        coordinator->startForReLogInWithUserEmail(email);
    };
    services.verifyEmail = [](const Navigation& navigation, Done verified) {
        auto flow = std::make_shared<sssvd::SyncSettingsFlow>(verified);
        auto coordinator = std::make_shared<OVCVerifyCodeModalCoordinator>(navigation);
        // The flow has three delegate bases; the cast names the one this coordinator reports to.
        coordinator->setDelegate(std::static_pointer_cast<OVCVerifyCodeCoordinatorDelegate>(flow));
        // Both switches are set before start(), which limits this run to the e-mail address and
        // leaves the phone out.
        coordinator->setNeedsVerifyEmail(true);
        coordinator->setNeedsVerifyPhone(false);
        flow->coordinator = coordinator;
        sssvd::flowSlot(1) = flow;
        coordinator->start();
    };
    services.startAcceptInvitation = [](const Navigation& navigation, Done accepted) {
        auto flow = std::make_shared<sssvd::SyncSettingsFlow>(accepted);
        auto coordinator = std::make_shared<AcceptInvitationCoordinator>(navigation);
        coordinator->setDelegate(std::static_pointer_cast<AcceptInvitationCoordinatorDelegate>(flow));
        flow->coordinator = coordinator;
        sssvd::flowSlot(2) = flow;
        coordinator->start();
    };
    return services;
}

SyncSettingsServices& SyncSettingsServices::shared() { return sssvd::sharedServices(); }

// Assigns into the existing object, so references got from shared() earlier stay valid and see the
// new set. Closures copied out before the call remain the old ones.
void SyncSettingsServices::setShared(SyncSettingsServices services) { sssvd::sharedServices() = std::move(services); }

}  // namespace orv
