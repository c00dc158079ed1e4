/*
 * Feeds the account table with rows and carries its taps to the session, the device manager and
 * the connection list. Loading reads the local devices at once and then asks the server, while the
 * connection list reports through its delegate call; both paths refill an array and end in the
 * same screen refresh. Server answers and store notifications reach the model through one helper
 * that holds it weakly and runs on the main queue. Sign-out, device removal and bank disconnect
 * start only from a confirmation. A shared pointer must own the model, and the connection list
 * belongs in place before loading starts.
 */
#include "app/features/account/profile/OVCProfileViewModel.h"

#include <algorithm>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/prefs/OVConfiguredValue.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/domain/banking/core/OBConnection.h"
#include "app/domain/account/federated/FederatedSignIn.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/OVCDeviceManager.h"
#include "app/domain/sync/cloud/store/OVCDevice.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/profile/AWSProfileTableViewCell.h"
#include "app/features/account/profile/OVDeviceTableViewCell.h"
#include "app/features/account/signin/kit/UserImageTableViewCellViewModel.h"
#include "app/kit/uikit/cells/OVSectionHeaderCellViewModel.h"
#include "app/kit/uikit/tablekit/ErrorRecoveryOptionProtocol.h"
#include "app/kit/uikit/tablekit/ErrorViewModel.h"
#include "app/kit/uikit/tablekit/GeneralTableViewModels.h"
#include "app/kit/uikit/tablekit/LoadingIndicatorViewModel.h"
#include "app/kit/uikit/tablekit/OBConnectionProtocol.h"
#include "platform/ui/Application.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace {

// Queues the work even when called on the main thread, so it runs after the current call returns.
// The lock is taken inside the queued block: it keeps the model alive while the work runs, and
// skips the work if the model went away while it waited.
template <typename Work>
void onMain(const std::weak_ptr<OVCProfileViewModel>& weak, Work work) {
    fnd::DispatchQueue::main().async([weak, work = std::move(work)]() mutable {
        if (auto model = weak.lock()) work(*model);
    });
}

std::string upper(const std::string& text) { return fnd::UnicodeString::uppercase(text); }

// Provider ids are matched by exact equality. A connection with another id, or none, gets no
// dashboard address in the warning and no dashboard action.
constexpr const char* kSaltedgePartnersId = "SaltedgePartners";
constexpr const char* kPlaidId = "Plaid";

// What a connection row shows of a relay connection.
class ConnectionRowSource : public OBConnectionProtocol {
public:
    explicit ConnectionRowSource(const OBConnection& connection) : connection_(connection) {}
    std::string bankName() const override { return connection_.bankName.value_or(""); }
    std::string serviceProviderId() const override { return connection_.serviceProviderId.value_or(""); }
    std::string status() const override { return connection_.status.value_or(""); }

private:
    // A reference, not a copy, so the source must not outlive its connection. It is built as a
    // temporary for the one call that creates a row.
    const OBConnection& connection_;
};

// The error row's one way on: loading the list again.
class ReloadConnectionsOption : public ErrorRecoveryOptionProtocol {
public:
    explicit ReloadConnectionsOption(std::weak_ptr<OBConnectionListController> controller)
        : controller_(std::move(controller)) {}
    uint64_t type() const override { return kOrdinaryType; }
    std::string title() const override { return localizedText("TryAgainButtonTitle"); }
    void recovery() override {
        if (auto controller = controller_.lock()) controller->reloadData();
    }

private:
    // Weak, so an error row still on screen does not keep a dropped controller alive; a tap then
    // does nothing.
    std::weak_ptr<OBConnectionListController> controller_;
};

}  // namespace

OVCProfileViewModel::OVCProfileViewModel() = default;

// The observer blocks hold the model weakly and so don't keep it alive, but the notification
// center would go on holding them unless their tokens are handed back.
OVCProfileViewModel::~OVCProfileViewModel() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (userObserver_) center.removeObserver(*userObserver_);
    if (deviceObserver_) center.removeObserver(*deviceObserver_);
}

// Resolved on each call rather than stored, so a session set later takes effect at once, also for
// answers still under way.
std::shared_ptr<OVCAuth> OVCProfileViewModel::ovcAuth() const { return ovcAuth_ ? ovcAuth_ : OVCAuth::sharedInstance(); }

std::shared_ptr<CloudSyncServiceSwitching> OVCProfileViewModel::cloudSyncManager() const {
    if (cloudSyncManager_) return cloudSyncManager_;
    return OVCloudSyncManager::sharedInstance();
}

// The blocks capture a weak pointer, so observing does not extend the model's life. A user change
// only redraws, since the user is read from the session when rows are built; a device change must
// first read the device list again.
void OVCProfileViewModel::observeChanges() {
    if (userObserver_) return;
    auto& center = fnd::NotificationCenter::defaultCenter();
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    userObserver_ = center.addObserver(OVCSyncLocalStore::kUserChangedNotification, [weak](const fnd::Notification&) {
        onMain(weak, [](OVCProfileViewModel& model) { model.updateUIAfterLoadDevices(); });
    });
    deviceObserver_ = center.addObserver(OVCSyncLocalStore::kDeviceChangedNotification, [weak](const fnd::Notification&) {
        onMain(weak, [](OVCProfileViewModel& model) { model.loadDevicesLocal(); });
    });
}

// Only connects the two; the first load comes from didLoad. A replaced controller is not told to
// forget this model, which is why the state callback compares the sender with the current
// controller.
void OVCProfileViewModel::setConnectionListController(std::shared_ptr<OBConnectionListController> controller) {
    connectionListController_ = std::move(controller);
    if (connectionListController_) connectionListController_->setDelegate(shared_from_this());
}

// The reference points either into this model or at the shared set, and setting new hooks changes
// what it shows. Work that runs later takes a copy instead.
const OVCProfileOnlineBanking& OVCProfileViewModel::onlineBanking() const {
    return onlineBanking_ ? *onlineBanking_ : OVCProfileOnlineBanking::shared();
}

// The stored devices are shown before the server is asked, so the table has rows while the request
// runs and keeps them if it fails.
void OVCProfileViewModel::didLoad() {
    observeChanges();
    if (connectionListController_) connectionListController_->reloadData();
    loadDevicesLocal();
    loadDevicesFromServer();
}

// These counts must agree with the rows built below. The user section has its two rows even when
// nobody is signed in, and an unknown section counts as empty.
int64_t OVCProfileViewModel::numberOfRowsInSection(int64_t section) const {
    switch (section) {
        case User: return 2;
        case Devices: return static_cast<int64_t>(deviceArray_.size());
        case OnlineBanking: return static_cast<int64_t>(connectionArray_.size());
        case SignOut: return 1;
        default: return 0;
    }
}

// A stale index, such as row 3 after the list shrank to three devices, yields a plain cell instead
// of reading past the end.
std::shared_ptr<OVViewModel> OVCProfileViewModel::deviceRow(size_t index) const {
    if (index >= deviceArray_.size()) return std::make_shared<OVCellViewModel>();
    const auto& device = deviceArray_[index];
    auto row = std::make_shared<OVDeviceCellViewModel>();
    row->setName(device->name().value_or(""));
    // The device in use is marked by its detail text and cannot be removed from here; every other
    // device can.
    if (device->isCurrent()) {
        row->setDetailString(formatLocalized(localizedText("OVCDevicesCurrentTitle"), {device->type().value_or("")}));
        row->setCanDelete(false);
    } else {
        row->setCanDelete(true);
    }
    return row;
}

// Builds a new row on each call from the session's present user, so a redraw is enough to show
// changed data. Without a user the two user rows are still returned, with nothing filled in.
std::shared_ptr<OVViewModel> OVCProfileViewModel::viewModelForRowAtIndexPath(const ui::IndexPath& indexPath) const {
    auto session = ovcAuth();
    auto user = session ? session->user() : nullptr;
    switch (indexPath.section) {
        case User: {
            if (indexPath.row == 0) {
                auto row = std::make_shared<UserImageTableViewCellViewModel>();
                if (user) row->setAvatarImage(user->avatar());
                return row;
            }
            auto row = std::make_shared<AWSProfileTableViewCellViewModel>();
            if (user) {
                row->setUsername(user->name().value_or(""));
                row->setEmail(user->email().value_or(""));
                // The warning mark is hidden when the e-mail is verified and the phone number is
                // either missing or verified. A verified e-mail with an unverified number still
                // shows the mark; the same account without a number does not.
                row->setHideEmailNotConfirmedImage(user->isEmailVerified() &&
                                                   (user->isEmptyPhoneNumber() || user->isPhoneNumberVerified()));
            }
            return row;
        }
        case Devices: return deviceRow(static_cast<size_t>(indexPath.row));
        case SignOut: {
            auto row = std::make_shared<OVButtonCellViewModel>();
            row->setButtonTitle(localizedText("SignOutButtonTitle"));
            return row;
        }
        // The online-banking section also ends here: its rows are of another type and are read
        // through connectionArray().
        default: return std::make_shared<OVCellViewModel>();
    }
}

// Null means no header, as for the user and sign-out sections. The online-banking header is
// returned whether or not there are connection rows, so an empty section is for the caller to
// check.
std::shared_ptr<OVSectionHeaderCellViewModel> OVCProfileViewModel::viewModelForHeaderInSection(int64_t section) const {
    const char* key = section == Devices ? "OVCDevicesSectionTitle" : section == OnlineBanking ? "OnlineBankingTitle" : nullptr;
    if (!key) return nullptr;
    auto header = std::make_shared<OVSectionHeaderCellViewModel>();
    header->setTitle(upper(localizedText(key)));
    return header;
}

// Both user rows, avatar and account, lead to editing; taps in the other sections are ignored
// here.
void OVCProfileViewModel::didSelectRowAtIndexPath(const ui::IndexPath& indexPath) {
    if (indexPath.section != User) return;
    if (auto coordinator = delegate()) coordinator->ovcProfileViewModelPresentEditProfile();
}

void OVCProfileViewModel::backButtonClick() {
    if (auto coordinator = delegate()) coordinator->ovcProfileViewModelClose();
}

// Nothing is signed out yet: only the confirm action goes on to signOutConfirmed(). Without a
// screen to ask on, the tap is dropped.
void OVCProfileViewModel::signOutButtonClick() {
    auto screen = uiDelegate();
    if (!screen) return;
    auto alert = OVAlertModel::alertWithTitle(std::string(), localizedText("SignOutMessage"), OVAlertModel::Alert);
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    auto confirm = OVAlertAction::actionWithTitle(localizedText("SignOutButtonTitle"), OVAlertAction::Default,
                                                  [weak](const OVAlertAction&) {
                                                      if (auto model = weak.lock()) model->signOutConfirmed();
                                                  });
    confirm->setAccessibilityIdentifier("account.signOut.confirm");
    alert->addAction(confirm);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    screen->baseViewModelUIDelegateShowAlert(alert);
}

// A server sign-out that fails leaves the session signed in: the screen, the sync service and
// the federated session then stay as they are and the error shows.
void OVCProfileViewModel::signOutConfirmed() {
    // Checked before anything changes, so without a session the observer stays and no activity
    // indicator starts.
    auto session = ovcAuth();
    if (!session) return;
    // With this observer gone, user changes posted while the sign-out runs no longer redraw the
    // table.
    if (userObserver_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(*userObserver_);
        userObserver_.reset();
    }
    // The indicator runs across both the server and the federated sign-out, so each way out of the
    // callbacks below has to stop it.
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    session->signOut(OVCAuth::Completion([weak](bool, const std::optional<fnd::Error>& error) {
        onMain(weak, [error](OVCProfileViewModel& model) {
            auto session = model.ovcAuth();
            // The outcome is judged by the session's own state, not by the callback's flag. An
            // error that arrives with the session already signed out therefore does not stop the
            // steps below.
            if (session && session->isLoggedIn()) {
                if (auto screen = model.uiDelegate()) {
                    screen->baseViewModelUIDelegateStopActivity();
                    screen->baseViewModelUIDelegateShowAlertWithMessage(
                        error ? error->localizedDescription() : localizedText("ErrorDialogTitle"));
                }
                model.observeChanges();
                return;
            }
            auto sync = model.cloudSyncManager();
            // Only the cloud service is switched away from; a sync service of another type is left
            // running.
            if (sync && sync->serviceType() == CloudSyncServiceSwitching::kServiceCloud) sync->setServiceType(0, [] {});
            std::weak_ptr<OVCProfileViewModel> again = model.weak_from_this();
            // The federated sign-out starts only after the server one has taken effect. Its result
            // is ignored: the screen closes even if it reports an error.
            FederatedSignIn::signOutWithCompletionHandler([again](const std::shared_ptr<OVCUser>&, const std::optional<fnd::Error>&) {
                onMain(again, [](OVCProfileViewModel& model) {
                    if (auto screen = model.uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
                    if (auto coordinator = model.delegate()) coordinator->ovcProfileViewModelClose();
                });
            });
        });
    }));
}

void OVCProfileViewModel::deleteProfileClickForIndexPath(const ui::IndexPath& indexPath) {
    // A negative row turns into a huge unsigned value, so the one upper-bound check below rejects
    // it too.
    const auto index = static_cast<size_t>(indexPath.row);
    auto screen = uiDelegate();
    if (index >= deviceArray_.size() || !screen) return;
    // The device itself is kept, not its row: a device change may refill the list while the alert
    // is open, and the same row could then mean another device.
    auto device = deviceArray_[index];
    auto alert = OVAlertModel::alertWithTitle(formatLocalized(localizedText("OVCDeleteDevicesAlertTitle"), {device->name().value_or("")}),
                                              localizedText("OVCDeleteDevicesAlertText"), OVAlertModel::Alert);
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    auto remove = OVAlertAction::actionWithTitle(localizedText("RemoveButtonTitle"), OVAlertAction::Default,
                                                 [weak, device](const OVAlertAction&) {
                                                     if (auto model = weak.lock()) model->removeDevice(device);
                                                 });
    remove->setAccessibilityIdentifier("account.device.remove.confirm");
    alert->addAction(remove);
    alert->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    screen->baseViewModelUIDelegateShowAlert(alert);
}

void OVCProfileViewModel::removeDevice(const std::shared_ptr<OVCDevice>& device) {
    auto manager = deviceManager_;
    if (!manager || !device) return;
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    // The manager is captured strongly, so the deletion still runs if the screen and the model
    // close meanwhile; only the answer is then dropped.
    fnd::DispatchQueue::global().async([weak, manager, device] {
        manager->deleteDevice(device, [weak](bool, const std::optional<fnd::Error>& error) {
            onMain(weak, [error](OVCProfileViewModel& model) {
                // The indicator stops on both outcomes and before an error alert. On success the
                // rows come from the store again rather than from editing the array by hand.
                if (auto screen = model.uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
                if (error) return model.showAlertForError(error);
                model.loadDevicesLocal();
            });
        });
    });
}

// Takes the manager's list in the order given, or an empty one without a manager. The array is
// replaced on the calling thread and only the redraw moves to the main one, so callers on other
// threads go through onMain first.
void OVCProfileViewModel::loadDevicesLocal() {
    deviceArray_ = deviceManager_ ? deviceManager_->devices() : std::vector<std::shared_ptr<OVCDevice>>{};
    updateUIAfterLoadDevices();
}

// The answer carries no devices: success means the manager's own list is up to date and can be
// read again. A failure is only logged, and the rows already shown stay.
void OVCProfileViewModel::loadDevicesFromServer() {
    auto manager = deviceManager_;
    if (!manager) return;
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    fnd::DispatchQueue::global().async([weak, manager] {
        manager->updateDevicesFromServer([weak](bool, const std::optional<fnd::Error>& error) {
            if (error) {
                OV_LOG_ERROR(formatLocalized(kLoadErrorLogFormat, {fnd::Value(error->userInfo).description()}));
                return;
            }
            onMain(weak, [](OVCProfileViewModel& model) { model.loadDevicesLocal(); });
        });
    });
}

// The common end of device, user and connection updates. Off the main thread it queues itself
// again, as the screen must be touched only there.
void OVCProfileViewModel::updateUIAfterLoadDevices() {
    if (!fnd::isMainThread()) {
        std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
        return onMain(weak, [](OVCProfileViewModel& model) { model.updateUIAfterLoadDevices(); });
    }
    if (auto screen = uiDelegate()) screen->ovcProfileViewModelUIDelegateUpdateData();
}

void OVCProfileViewModel::obConnectionListControllerDidChangeState(const std::shared_ptr<OBConnectionListController>& controller) {
    // A late report from a replaced controller is ignored, so it cannot rebuild the rows.
    if (controller && controller == connectionListController_) updateConnectionArray();
}

void OVCProfileViewModel::updateConnectionArray() {
    std::vector<std::shared_ptr<TableCellViewModelProtocol>> rows;
    const auto controller = connectionListController_;
    // Without a controller the state counts as idle, which gives no rows and keeps the branches
    // below from using a null controller.
    const auto state = controller ? controller->state() : OBConnectionListStateIdle;
    if (state == OBConnectionListStateLoading) {
        rows.push_back(LoadingIndicatorViewModel::initWithIndicatorText(std::nullopt));
    }
    // A partial load passes both this branch and the next: with two connections loaded the section
    // has three rows, the error first and then the two banks.
    if (state == OBConnectionListStateFailed || state == OBConnectionListStatePartiallyLoaded) {
        auto error = ErrorViewModel::errorViewModelWithTitle(std::nullopt, localizedText("ErrorLoadingOBConnectionsListMessage"));
        error->addRecoveryOption(std::make_shared<ReloadConnectionsOption>(controller));
        rows.push_back(error);
    }
    if (state == OBConnectionListStateLoaded || state == OBConnectionListStatePartiallyLoaded) {
        std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
        for (const auto& connection : controller->connections().value_or(std::vector<ConnectionPtr>{})) {
            if (!connection) continue;
            auto row = GeneralTableCellViewModel::generalTableCellViewModelWithConnection(ConnectionRowSource(*connection));
            row->setAccessoryViewType(GeneralTableCellViewModel::AccessoryViewType::close);
            // The model owns its rows, so a strong capture of the model here would form a cycle
            // and keep both alive. The connection is held strongly, so the sheet gets the right
            // one even after the rows are rebuilt.
            row->setAccessoryViewActionHandler([weak, connection] {
                if (auto model = weak.lock()) model->confirmDeleteOBConnection(connection);
            });
            rows.push_back(row);
        }
    }
    // The finished list replaces the old one in a single step, also when it is empty, so rows of
    // an earlier state never mix with the new ones.
    connectionArray_ = std::move(rows);
    updateUIAfterLoadDevices();
}

std::string OVCProfileViewModel::dashboardAddress(const OBConnection& connection) {
    const std::string provider = connection.serviceProviderId.value_or("");
    if (provider == kSaltedgePartnersId) return configuredValue(kSaltedgeDashboardURLKey);
    if (provider == kPlaidId) return configuredValue(kPlaidPortalURLKey);
    return std::string();
}

// Only the disconnect action changes anything, in two stages: the provider deletes the connection
// first, and the ledger accounts are unlinked after that succeeds. A refusal by the provider thus
// leaves the accounts linked.
void OVCProfileViewModel::confirmDeleteOBConnection(const ConnectionPtr& connection) {
    auto screen = uiDelegate();
    if (!connection || !screen) return;
    const std::string provider = connection->serviceProviderId.value_or("");
    std::string message = localizedText("OBBankDisconnectWarning");
    if (provider == kSaltedgePartnersId || provider == kPlaidId) {
        // For the two known providers the text becomes the warning, a blank line, the dashboard
        // note and then the address on its own line. Other providers show the warning alone.
        message = formatLocalized("%@\n\n%@\n%@", {message, localizedText("PartnersDashboardInfo"), dashboardAddress(*connection)});
    }
    auto sheet = OVAlertModel::alertWithTitle(connection->bankName.value_or(""), message, OVAlertModel::ActionSheet);
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    // Narrower than the text above: a Plaid connection has its address in the message but gets no
    // action to open it.
    if (provider == kSaltedgePartnersId) {
        auto dashboard = OVAlertAction::actionWithTitle(localizedText("DashboardPageTitle"), OVAlertAction::Default,
                                                        [weak, connection](const OVAlertAction&) {
                                                            if (auto model = weak.lock()) model->openDashboardPage(connection);
                                                        });
        dashboard->setAccessibilityIdentifier("account.connection.dashboard");
        sheet->addAction(dashboard);
    }
    auto disconnect = OVAlertAction::actionWithTitle(
        localizedText("OBDisconnectButtonTitle"), OVAlertAction::Destructive, [weak, connection](const OVAlertAction&) {
            auto model = weak.lock();
            if (!model) return;
            // The completion may run long after the tap, so it holds the model weakly again
            // instead of keeping it alive until the provider answers.
            std::weak_ptr<OVCProfileViewModel> again = model;
            model->deleteOBConnection(connection, [again, connection] {
                if (auto model = again.lock()) model->disconnectAccountFromOBConnection(connection);
            });
        });
    disconnect->setAccessibilityIdentifier("account.connection.disconnect");
    sheet->addAction(disconnect);
    sheet->addAction(OVAlertAction::actionWithTitle(localizedText("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    screen->baseViewModelUIDelegateShowAlert(sheet);
}

void OVCProfileViewModel::deleteOBConnection(const ConnectionPtr& connection, std::function<void()> completion) {
    auto controller = connectionListController_;
    if (!controller || !connection) return;
    // Started only after the checks above, since an early return would leave no callback to stop
    // it.
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
    std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
    controller->deleteConnection(connection, [weak, completion = std::move(completion)](bool success, const std::optional<fnd::Error>& error) {
        onMain(weak, [success, error, completion](OVCProfileViewModel& model) {
            if (auto screen = model.uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
            // The flag decides, not the error: an error that comes along with success is ignored.
            if (!success) {
                if (error) return model.showAlertForError(error);
                // A failure without an error still says so.
                if (auto screen = model.uiDelegate()) screen->baseViewModelUIDelegateShowAlertWithMessage(localizedText("ErrorDialogTitle"));
                return;
            }
            // A successful deletion leaves the controller's state as it was: the rows are
            // rebuilt from its list, which no longer holds the connection.
            model.updateConnectionArray();
            // Runs after the rows are rebuilt, so the bank is already off the list when the
            // unlinking begins.
            if (completion) completion();
        });
    });
}

void OVCProfileViewModel::disconnectAccountFromOBConnection(const ConnectionPtr& connection) {
    // Copied so that the background block uses its own hooks and neither needs the model nor sees
    // a later change to it. Both hooks must be set, otherwise nothing is unlinked.
    const auto banking = onlineBanking();
    if (!connection || !banking.accountsWithOnlineAccount || !banking.disconnectAccount) return;
    const std::string bankCode = connection->bankCode.value_or("");
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async([banking, bankCode] {
        for (const auto& account : banking.accountsWithOnlineAccount()) {
            // Each link may be absent: an empty entry, an account without a bank account, or a
            // bank account without a bank is passed over.
            const OBAccount* bound = account ? account->onlineBankAccount() : nullptr;
            const auto bank = bound ? bound->bank() : nullptr;
            if (bank && bank->bankCode() == bankCode) banking.disconnectAccount(account);
        }
    });
}

void OVCProfileViewModel::openDashboardPage(const ConnectionPtr& connection) {
    if (!connection) return;
    const std::string address = dashboardAddress(*connection);
    // Providers without a page give an empty address, and then nothing is opened.
    if (address.empty()) return;
    if (auto application = ui::Application::sharedApplication()) application->openURL(address, fnd::Value(), nullptr);
}

// Accepts a missing error and shows nothing for it, so callers may pass on whatever they got. It
// may be called from any thread, as it moves itself to the main one.
void OVCProfileViewModel::showAlertForError(const std::optional<fnd::Error>& error) {
    if (!error) return;
    if (!fnd::isMainThread()) {
        std::weak_ptr<OVCProfileViewModel> weak = weak_from_this();
        return onMain(weak, [error](OVCProfileViewModel& model) { model.showAlertForError(error); });
    }
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateShowAlertWithMessage(error->localizedDescription());
}

}  // namespace orv
