/*
 * Supplies the members screen with the people who share a profile and with the actions it can take
 * on them. The standard services wrap the sync switch, the cloud engine and the account list in
 * replaceable functions, and answer with a neutral value when a manager is absent. The data model
 * calls them through one shared set, keeps the last fetched list, and tells its handler after each
 * reload. Setting a profile starts the observation of change notifications and loads the list, so
 * it has to come before the rows are read.
 */
#include "app/features/account/sharing/OVCSharedProfileDataModel.h"

#include <algorithm>

#include "app/core/foundation/images/UIImageExtensions.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/kit/uikit/cells/ImageTitleDetailCell.h"
#include "platform/graphics/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace orv {

namespace shared_profile_detail {

// The set is built on first use and lives until the process ends. Everyone gets a reference to the
// same object, so a later setShared is seen through references already held.
SharedProfileServices& sharedServices() {
    static SharedProfileServices services = SharedProfileServices::standard();
    return services;
}

}  // namespace shared_profile_detail

SharedProfileServices SharedProfileServices::standard() {
    SharedProfileServices services;
    services.serviceType = [] {
        const auto manager = OVCloudSyncManager::sharedInstance();
        // With no manager the answer is 0, which fails the screen's test for 2, so neither
        // inviting nor revoking starts.
        return manager ? manager->serviceType() : int64_t{0};
    };
    services.isProfileOwner = [](const std::shared_ptr<UserAccount>& profile) {
        const auto manager = OVCloudSyncManager::sharedInstance();
        return manager && manager->isProfileOwner(profile);
    };
    services.sharedUsers = [](const std::string& profileID) {
        const auto engine = OVCSyncManager::sharedInstance();
        return engine && engine->store() ? engine->store()->fetchSharedUsersForProfileID(profileID)
                                         : std::vector<std::shared_ptr<OVCUser>>{};
    };
    services.ownerOf = [](const std::string& profileID) -> std::shared_ptr<OVCUser> {
        const auto engine = OVCSyncManager::sharedInstance();
        return engine && engine->store() ? engine->store()->fetchOwnerForProfileID(profileID) : nullptr;
    };
    services.excludeSharedUser = [](const std::shared_ptr<OVCUser>& user, const std::shared_ptr<UserAccount>& profile,
                                    ExcludeCompletion completion) {
        const auto engine = OVCSyncManager::sharedInstance();
        if (!engine) {
            // Without an engine the completion runs at once, before this call returns, so the
            // caller still gets its one answer and can take down its wait view. The completion
            // must not be empty.
            completion(false, fnd::Error("OrvaneErrorDomain", -1));
            return;
        }
        engine->excludeSharedUser(user, profile, std::move(completion));
    };
    services.leaveProfile = [](const std::shared_ptr<UserAccount>& profile) {
        const auto accounts = AccountDataProvider::sharedProvider();
        const auto logic = accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic()) : nullptr;
        // The record is looked up again by primary key, and the deletion works on that one instead
        // of the object passed in. A null profile, or account logic of another type, ends here
        // with nothing deleted.
        const auto record = logic && profile ? logic->getAccount(profile->primaryKey()) : nullptr;
        if (!record) return;
        // Read before the deletion, because the answer is needed again after the record has been
        // deleted.
        const bool wasOpen = record->isLast();
        // The open profile's database goes first: its folder is removed with the deletion.
        if (wasOpen) {
            if (auto provider = accounts->dataProvider()) provider->closeDatabase();
        }
        logic->deleteAccount(record, true, true);
        // The hook is fetched from the shared set when the user leaves, not captured here, since
        // standard() leaves it unset and it is filled in later.
        if (wasOpen && SharedProfileServices::shared().reopenProfile) SharedProfileServices::shared().reopenProfile();
    };
    return services;
}

SharedProfileServices& SharedProfileServices::shared() {
    return shared_profile_detail::sharedServices();
}

void SharedProfileServices::setShared(SharedProfileServices services) {
    shared_profile_detail::sharedServices() = std::move(services);
}

bool OVCSharedProfileOVCloudDataModel::isProfileOwner() const {
    const auto& services = SharedProfileServices::shared();
    return services.isProfileOwner && services.isProfileOwner(profile_);
}

void OVCSharedProfileOVCloudDataModel::setProfile(std::shared_ptr<UserAccount> profile) {
    profile_ = std::move(profile);
    // Observers are added only once for the life of the model. A second setProfile would otherwise
    // register them again, and each notification would reload the list twice.
    if (!observing_) {
        observing_ = true;
        for (const char* name : {notifications::kOVCUserChangedNotification.c_str(),
                                 notifications::kOVCProfileSharedInfoChangedNotification.c_str()}) {
            connections_.observe(name, [this](const fnd::Notification&) { reloadData(); });
        }
    }
    reloadData();
}

// Replaces the whole list, then calls the handler, so the handler already sees the new members. A
// null profile gives an empty list, and the handler runs even if nothing changed.
void OVCSharedProfileOVCloudDataModel::reloadData() {
    const auto& services = SharedProfileServices::shared();
    sharingUsers_ = profile_ && services.sharedUsers ? services.sharedUsers(profile_->primaryKey())
                                                     : std::vector<std::shared_ptr<OVCUser>>{};
    if (didChangedHandler_) didChangedHandler_();
}

bool OVCSharedProfileOVCloudDataModel::isSharedUserAtIndex(size_t index) const {
    const auto user = userAtIndex(index);
    const auto& services = SharedProfileServices::shared();
    const auto owner = profile_ && services.ownerOf ? services.ownerOf(profile_->primaryKey()) : nullptr;
    // Compares user ids, not pointers, because the owner comes from a separate fetch. If no owner
    // is known, every existing row counts as a shared user; an index past the end gives false.
    return user && (!owner || user->userId() != owner->userId());
}

std::shared_ptr<OVCUser> OVCSharedProfileOVCloudDataModel::userAtIndex(size_t index) const {
    return index < sharingUsers_.size() ? sharingUsers_[index] : nullptr;
}

void OVCSharedProfileOVCloudDataModel::removeUser(const std::shared_ptr<OVCUser>& user) {
    std::vector<std::shared_ptr<OVCUser>> kept;
    for (const auto& each : sharingUsers_) {
        // Matches by pointer, so pass the object obtained from userAtIndex. The handler is not
        // called, which leaves the redraw to the caller, and the next reloadData takes the list
        // from the store again.
        if (each != user) kept.push_back(each);
    }
    sharingUsers_ = std::move(kept);
}

void OVCSharedProfileOVCloudDataModel::configureMemberAccountCell(ImageTitleDetailCell& cell, size_t index) const {
    const auto user = userAtIndex(index);
    if (!user) return;
    const std::string name = user->name().value_or("");
    std::string title = name;
    // The user exists at this point, so a false answer means this row is the owner. With the name
    // "Ann" and the caption "Owner" the title becomes "Ann (owner)", or "(owner) Ann" in a
    // right-to-left layout.
    if (!isSharedUserAtIndex(index)) {
        std::string owner = localizedText("FSOwnerTitle");
        std::transform(owner.begin(), owner.end(), owner.begin(), [](unsigned char c) { return std::tolower(c); });
        const bool rightToLeft =
            cell.effectiveUserInterfaceLayoutDirection() == ui::UserInterfaceLayoutDirection::RightToLeft;
        title = rightToLeft ? "(" + owner + ") " + name : name + " (" + owner + ")";
    }
    if (auto label = cell.titleLabel()) label->setText(title);
    if (auto label = cell.detailLabel.lock()) label->setText(user->email().value_or(""));
    if (auto image = cell.leftImageView.lock()) {
        if (user->hasAvatar()) {
            image->setImage(UIImageExtensions::circularImageWithRect(user->avatar(), image->bounds(), false));
        } else {
            // The placeholder must be set explicitly, because a reused cell could still show the
            // avatar of another member.
            image->setImage(cg::Image::imageNamed("image-avatar"));
        }
    }
    if (auto label = cell.warningLabel.lock()) label->setText("");
}

}  // namespace orv
