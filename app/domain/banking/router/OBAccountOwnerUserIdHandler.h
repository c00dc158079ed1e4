#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

class AccountDataProvider;
class CloudAccountSession;

// Keeps the owner mark of the open profile's online accounts (the cloud user who connected
// them) in step with the signed-in user: when none of them belongs to that user, every mark is
// cleared on this device only, so that the next load gives the accounts to whoever loads them.
// Runs on every sign-in change and every restored backup, on the posting thread.
class OBAccountOwnerUserIdHandler : public fnd::Object {
public:
    // Whether the profile of that key was shared to this user by another owner (the sharing
    // question of the sync-service facade).
    using InvitedProfileCheck = std::function<bool(const std::string& profilePrimaryKey)>;

    // Keeps the three and observes "OVCAuthChangedNotification" and "RestoreBackupNotification"
    // for its life.
    static std::shared_ptr<OBAccountOwnerUserIdHandler> initWithOvcAuth(
        std::shared_ptr<CloudAccountSession> ovcAuth, InvitedProfileCheck isInvitedProfile,
        std::shared_ptr<AccountDataProvider> accountDataProvider);
    ~OBAccountOwnerUserIdHandler() override;

    // The owner check.
    void notify();

    std::string className() const override { return "OBAccountOwnerUserIdHandler"; }

    OBAccountOwnerUserIdHandler(std::shared_ptr<CloudAccountSession> ovcAuth,
                                InvitedProfileCheck isInvitedProfile,
                                std::shared_ptr<AccountDataProvider> accountDataProvider);

private:
    std::shared_ptr<CloudAccountSession> ovcAuth_;
    InvitedProfileCheck isInvitedProfile_;
    std::shared_ptr<AccountDataProvider> accountDataProvider_;
};

}  // namespace orv
