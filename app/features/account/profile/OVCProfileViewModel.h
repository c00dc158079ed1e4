#pragma once

// The cloud account screen's model: four sections always in this order — the user (avatar and
// account row), the account's devices (this device first, without a remove button), the
// online-banking connections, and sign-out. The device manager answers on its own thread; every
// answer is carried to the main queue and dropped once the model is gone. The connection rows
// follow the connection list's state: none before a load, a loading row, the connections, or the
// error row (above the connections that did load) whose "TryAgainButtonTitle" loads again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBConnectionListController.h"
#include "app/features/account/profile/OVCProfileOnlineBanking.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/tablekit/TableKitProtocols.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/IndexPath.h"

namespace orv {

class CloudSyncServiceSwitching;
class OVCAuth;
class OVCDevice;
class OVCDeviceManager;
class OVCellViewModel;
class OVSectionHeaderCellViewModel;

class OVCProfileViewModelDelegate {
public:
    virtual ~OVCProfileViewModelDelegate() = default;
    virtual void ovcProfileViewModelClose() = 0;
    virtual void ovcProfileViewModelPresentEditProfile() = 0;
};

class OVCProfileViewModelUIDelegate : public virtual BaseViewModelUIDelegate {
public:
    virtual void ovcProfileViewModelUIDelegateUpdateData() = 0;
};

class OVCProfileViewModel : public OBConnectionListControllerDelegate,
                            public std::enable_shared_from_this<OVCProfileViewModel> {
public:
    using ConnectionPtr = std::shared_ptr<OBConnection>;
    // The configured addresses of the providers' own pages where a person manages connections.
    static constexpr const char* kSaltedgeDashboardURLKey = "SaltedgeDashboardURL";
    static constexpr const char* kPlaidPortalURLKey = "PlaidPortalURL";

    enum Section : int64_t { User = 0, Devices = 1, OnlineBanking = 2, SignOut = 3 };
    static constexpr int64_t kSectionCount = 4;
    static constexpr const char* kLoadErrorLogFormat = "OVCProfile: Error load devices from server: %@";

    OVCProfileViewModel();
    ~OVCProfileViewModel();

    std::shared_ptr<OVCProfileViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OVCProfileViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<OVCProfileViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUiDelegate(std::weak_ptr<OVCProfileViewModelUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    const std::shared_ptr<OVCDeviceManager>& deviceManager() const { return deviceManager_; }
    void setDeviceManager(std::shared_ptr<OVCDeviceManager> manager) { deviceManager_ = std::move(manager); }
    std::shared_ptr<OVCAuth> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<OVCAuth> auth) { ovcAuth_ = std::move(auth); }
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager() const;
    void setCloudSyncManager(std::shared_ptr<CloudSyncServiceSwitching> manager) { cloudSyncManager_ = std::move(manager); }
    const std::vector<std::shared_ptr<OVCDevice>>& deviceArray() const { return deviceArray_; }
    const std::shared_ptr<OBConnectionListController>& connectionListController() const { return connectionListController_; }
    // Makes this model the controller's delegate (so not from the constructor).
    void setConnectionListController(std::shared_ptr<OBConnectionListController> controller);
    // The ledger side of a disconnect: the program's unless set.
    const OVCProfileOnlineBanking& onlineBanking() const;
    void setOnlineBanking(OVCProfileOnlineBanking banking) { onlineBanking_ = std::move(banking); }
    // The online-banking rows: `LoadingIndicatorViewModel`, `ErrorViewModel` and
    // `GeneralTableCellViewModel` of the table kit.
    const std::vector<std::shared_ptr<TableCellViewModelProtocol>>& connectionArray() const { return connectionArray_; }

    // Starts observing the user and device records (once).
    void observeChanges();
    void didLoad();
    int64_t numberOfSections() const { return kSectionCount; }
    int64_t numberOfRowsInSection(int64_t section) const;
    std::shared_ptr<OVViewModel> viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) const;
    std::shared_ptr<OVSectionHeaderCellViewModel> viewModelForHeaderInSection(int64_t section) const;
    bool hasFooterInSection(int64_t section) const { return section == User; }
    void didSelectRowAtIndexPath(const ui::IndexPath& indexPath);
    void backButtonClick();
    void signOutButtonClick();
    void deleteProfileClickForIndexPath(const ui::IndexPath& indexPath);
    void removeDevice(const std::shared_ptr<OVCDevice>& device);
    void loadDevicesLocal();
    void loadDevicesFromServer();
    void updateUIAfterLoadDevices();
    void showAlertForError(const std::optional<fnd::Error>& error);

    void updateConnectionArray();
    void obConnectionListControllerDidChangeState(const std::shared_ptr<OBConnectionListController>& controller) override;
    // The disconnect sheet, titled with the bank's name.
    void confirmDeleteOBConnection(const ConnectionPtr& connection);
    // Deletes at the provider; the completion runs on the main queue only on success.
    void deleteOBConnection(const ConnectionPtr& connection, std::function<void()> completion);
    // Unlinks, in the background, every ledger account bound to a bank account of the
    // connection's bank (also those of other connections to that bank).
    void disconnectAccountFromOBConnection(const ConnectionPtr& connection);
    void openDashboardPage(const ConnectionPtr& connection);
    // The provider's page where a person manages the connection; "" for a provider without one.
    static std::string dashboardAddress(const OBConnection& connection);

private:
    void signOutConfirmed();
    std::shared_ptr<OVViewModel> deviceRow(size_t index) const;

    std::weak_ptr<OVCProfileViewModelDelegate> delegate_;
    std::weak_ptr<OVCProfileViewModelUIDelegate> uiDelegate_;
    std::shared_ptr<OVCDeviceManager> deviceManager_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager_;
    std::vector<std::shared_ptr<OVCDevice>> deviceArray_;
    std::shared_ptr<OBConnectionListController> connectionListController_;
    std::vector<std::shared_ptr<TableCellViewModelProtocol>> connectionArray_;
    std::optional<OVCProfileOnlineBanking> onlineBanking_;
    std::optional<fnd::NotificationObserverToken> userObserver_;
    std::optional<fnd::NotificationObserverToken> deviceObserver_;
};

}  // namespace orv
