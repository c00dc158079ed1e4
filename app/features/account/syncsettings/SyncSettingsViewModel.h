#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/features/account/syncsettings/SyncSettingsServices.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

namespace ui {
class NavigationController;
}

namespace orv {

class OVProfileSyncProgress;
class UserAccount;

// The row of one sync service. The status text and the badge change while the screen shows
// the row (an engine's status); `changed` is then called, on any thread.
class OVServiceTypeCellViewModel : public OVViewModel {
public:
    explicit OVServiceTypeCellViewModel(int64_t serviceType);

    int64_t serviceType() const { return serviceType_; }
    // "Orvane", "iCloud" or the localised "DisabledTitle".
    std::string title() const;
    bool isCurrent() const { return isCurrent_; }
    void setIsCurrent(bool current) { isCurrent_ = current; }
    bool isWarningMode() const { return isWarningMode_; }
    void setIsWarningMode(bool warning) { isWarningMode_ = warning; }
    std::string statusString() const;
    bool needShowWarningBadge() const;
    void setStatusString(std::string status);
    void setNeedShowWarningBadge(bool show);
    // Called after each change of the status or the badge (on the changing thread).
    void setChangedHandler(std::function<void()> handler);

private:
    void notifyChanged();

    int64_t serviceType_;
    bool isCurrent_ = false;
    bool isWarningMode_ = false;
    mutable std::mutex mutex_;
    std::string statusString_;
    bool needShowWarningBadge_ = false;
    std::function<void()> changed_;
};

// The row of one profile the cloud engine synchronises.
struct OVSyncSettingsProfileCellViewModel {
    std::shared_ptr<UserAccount> profile;
    std::string title;
    std::string sharingInfo;
    std::shared_ptr<OVProfileSyncProgress> syncProgress;
    bool isSyncAvailable = true;
    bool isShareable = false;
    bool isReadyForShare = false;
    bool isNewBadgeVisible = false;
    bool isStopedSyncIndicatorVisible = false;
};

// An action row (accept an invitation, the cloud data).
struct OVCellViewModel {
    std::string title;
    bool needShowTopSeparator = false;
};

// A hint under the rows; `linkText` is the part drawn as a link, if any.
struct OVHintLinkCellViewModel {
    std::string text;
    std::string linkText;
};

using SyncSettingsRow = std::variant<std::shared_ptr<OVServiceTypeCellViewModel>, OVSyncSettingsProfileCellViewModel,
                                     OVCellViewModel, OVHintLinkCellViewModel>;

class SyncSettingsViewModelUIDelegate {
public:
    virtual ~SyncSettingsViewModelUIDelegate() = default;
    // Whether device-to-device sync is offered (no cloud service active).
    virtual void syncSettingsViewModelBluetoothSyncEnable(bool enable) = 0;
};

// The sync settings: sections 0 the services (no sync, iCloud, the cloud service, then a
// hint), 1 the profiles the cloud service synchronises (only under it; then the invitation row
// and a hint), 2 the cloud data (its rights screens and the privacy page). A tap changes the
// service, with the sign-in, re-login and address verification it needs first, opens a
// profile's sharing, accepts an invitation or opens the cloud-data rights screens. Main thread
// only; the profiles are read on a serial queue of the model's own and applied on the main one.
class SyncSettingsViewModel : public OVViewModel, public std::enable_shared_from_this<SyncSettingsViewModel> {
public:
    enum Section : int64_t { Services = 0, Profiles = 1, CloudData = 2 };
    enum AfterVerifyEmail : int64_t { EnableCloudService = 0, AcceptInvitation = 1, OpenProfile = 2 };

    // Made with the navigation controller every flow is started on; loads at once.
    static std::shared_ptr<SyncSettingsViewModel> make(std::shared_ptr<ui::NavigationController> navigationController,
                                                       SyncSettingsServices services = SyncSettingsServices::shared());
    ~SyncSettingsViewModel() override;

    const std::vector<int64_t>& sections() const { return sections_; }
    const std::vector<std::shared_ptr<UserAccount>>& allProfiles() const { return allProfiles_; }
    int64_t numberOfSections() const { return static_cast<int64_t>(sections_.size()); }
    int64_t numberOfRowsInSection(int64_t section) const;
    SyncSettingsRow viewModelAtIndexPath(int64_t section, int64_t row);
    bool hasHeaderInSection(int64_t section) const;
    std::string headerViewModelInSection(int64_t section) const;
    void didSelectRowAtIndexPath(int64_t section, int64_t row);

    void setViewModelUIDelegate(std::weak_ptr<SyncSettingsViewModelUIDelegate> delegate) {
        viewModelUIDelegate_ = std::move(delegate);
    }
    void setDidSelectProfile(std::function<void(const std::shared_ptr<UserAccount>&)> handler) {
        didSelectProfile_ = std::move(handler);
    }
    const SyncSettingsServices& services() const { return services_; }
    int64_t afterVerifyEmailAction() const { return afterVerifyEmailAction_; }
    // Whether device-to-device sync can be started here at all.
    bool offersPeerSync() const { return static_cast<bool>(services_.startPeerSync); }

    void viewWillAppear() { updateBluetoothState(); }
    void updateBluetoothState();
    void bluetoothButtonClick();
    void didSelectBack();
    void reloadData();

    std::shared_ptr<OVServiceTypeCellViewModel> serviceTypeViewModel(int64_t type);
    OVSyncSettingsProfileCellViewModel viewModelForProfile(const std::shared_ptr<UserAccount>& profile) const;

    void changeServiceType(int64_t type);
    void enableOVCSyncType();
    void showAwsAuthControllerAndChangeServiceType();
    void showVerifyEmailAlert();
    void verifyEmail();
    void verifyCodeCoordinatorVerificationEmailSuccess();
    void awsAuthCoordinatorAuthorizationSuccess();
    void acceptInvitationCoordinatorInvitationWasHandledSuccess();

private:
    SyncSettingsViewModel(std::shared_ptr<ui::NavigationController> navigationController, SyncSettingsServices services);
    void start();
    void apply(std::vector<std::shared_ptr<UserAccount>> profiles, std::vector<int64_t> sections);
    void startReLogIn();
    void showAlert(const std::shared_ptr<OVAlertModel>& alert);
    void watchStatus(int64_t type, const std::shared_ptr<OVServiceTypeCellViewModel>& row);

    std::weak_ptr<ui::NavigationController> navigationController_;
    // The device-to-device session this model started, ended with it.
    bool peerSyncStarted_ = false;
    SyncSettingsServices services_;
    std::vector<int64_t> sections_;
    const std::vector<int64_t> serviceTypes_{0, 1, 2};
    std::map<int64_t, std::shared_ptr<OVServiceTypeCellViewModel>> viewModelsByServiceType_;
    std::vector<std::shared_ptr<UserAccount>> allProfiles_;
    std::shared_ptr<void> statusObserver_;
    int64_t statusObserverType_ = 0;
    int64_t afterVerifyEmailAction_ = EnableCloudService;
    std::shared_ptr<UserAccount> profile_;
    std::weak_ptr<SyncSettingsViewModelUIDelegate> viewModelUIDelegate_;
    std::function<void(const std::shared_ptr<UserAccount>&)> didSelectProfile_;
    std::shared_ptr<fnd::DispatchQueue> loadDataQueue_;
    // Each load takes the next generation; a load that is not the latest is dropped.
    std::shared_ptr<std::atomic<uint64_t>> loadGeneration_;
    std::vector<fnd::NotificationObserverToken> observers_;
};

}  // namespace orv
