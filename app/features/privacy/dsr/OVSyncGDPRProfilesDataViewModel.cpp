/*
 * Runs the copy and deletion requests of the profiles screen as a small state machine. A request
 * sets state 1 and shows the activity; its answer hides the activity and sets state 2 for a copy
 * with profiles, or 0 for an empty copy, a failure or a finished deletion. Deletion is a chain:
 * switch the service off first if its type is 2, delete on the server, sign out locally, then tell
 * the delegate that the flow is over. Callbacks hold the model weakly, so an answer that comes
 * after the screen's model is gone changes nothing.
 */
#include "app/features/privacy/dsr/OVSyncGDPRProfilesDataViewModel.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsData.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsItemGroup.h"
#include "app/domain/privacy/dsr/OVSDataSubjectRightsRequestManager.h"
#include "app/features/privacy/dsr/OVSyncGDPRServices.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace sync_gdpr_profiles_detail {

std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

// Runs `task` now on the main thread, else on the main queue's next turn.
void onMain(std::function<void()> task) {
    // On the main thread the task has finished by the time onMain returns, so a caller there can
    // rely on its effects; from another thread it cannot.
    if (fnd::isMainThread()) {
        task();
    } else {
        fnd::DispatchQueue::main().async(std::move(task));
    }
}

}  // namespace sync_gdpr_profiles_detail

namespace sgpd = sync_gdpr_profiles_detail;

std::string OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource::controllerTitle() const {
    return sgpd::text("GDPROVSData");
}
std::string OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource::requestButtonTitle() const {
    return sgpd::text("RequestButtonTitle");
}
std::string OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource::dataActivityTitle() const {
    return sgpd::text("GDPRRequest");
}
std::string OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource::copyLinkString() const {
    return sgpd::text("GDPRNoDataText2");
}
// Ends with the very text copyLinkString returns, as both read the same key, so the link's range
// can be found inside the hint.
std::string OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource::copyText() const {
    return sgpd::text("GDPRNoDataText1") + " " + sgpd::text("GDPRNoDataText2");
}
std::string OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource::dataDeletedText() const {
    return sgpd::text("GDPRSyncDataDeleted");
}

OVSyncGDPRProfilesDataViewModel::OVSyncGDPRProfilesDataViewModel(
    std::shared_ptr<OVSyncGDPRProfilesDataViewModelStringsDataSourceProtocol> strings)
    : strings_(std::move(strings)) {}

void OVSyncGDPRProfilesDataViewModel::setState(int64_t state) {
    // Setting the same state again doesn't refresh the table, so new data under an unchanged state
    // needs its own update.
    if (state == state_) {
        return;
    }
    state_ = state;
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    // The task reads state_ when it runs, not when it was queued. If the state goes 0 to 1 to 2
    // before the main queue gets to it, both tasks show state 2.
    sgpd::onMain([weak] {
        const auto self = weak.lock();
        const auto ui = self ? self->viewModelUIDelegate() : nullptr;
        if (!ui) return;
        if (self->state_ == kStateRequesting) {
            ui->syncGDPRProfilesDataViewModelHideRequestButton();
        } else {
            ui->syncGDPRProfilesDataViewModelShowRequestButtonWithTitle(self->strings_->requestButtonTitle());
        }
        ui->syncGDPRProfilesDataViewModelUpdateTable();
    });
}

std::vector<OVSyncGDPRProfileCellViewModel> OVSyncGDPRProfilesDataViewModel::profileRows() const {
    std::vector<OVSyncGDPRProfileCellViewModel> rows;
    // Data can outlive state 2, for example while a new request runs, so the state is checked as
    // well as the pointer.
    if (state_ != kStateShowingCopy || !data_) {
        return rows;
    }
    // Rows keep the order of the groups; didSelectProfileAtIndex relies on this to use the row as
    // an index.
    for (const auto& group : data_->groups()) {
        rows.push_back({group->name(), group->isPasswordProtected()});
    }
    return rows;
}

void OVSyncGDPRProfilesDataViewModel::didSelectProfileAtIndex(int64_t row) {
    // Drops a tap that no longer fits the copy: with 3 groups only rows 0 to 2 pass. The check for
    // negative rows must come before the cast to size_t below.
    if (state_ != kStateShowingCopy || !data_ || row < 0 ||
        row >= static_cast<int64_t>(data_->groups().size())) {
        return;
    }
    const auto& group = data_->groups()[static_cast<size_t>(row)];
    const auto owner = delegate();
    if (!owner) return;
    // A protected group goes to the password screen instead of straight to its details, so this
    // model never opens its contents itself.
    if (group->isPasswordProtected()) {
        owner->syncGDPRProfilesDataViewModelOpenAuthControllerForGroup(group);
    } else {
        owner->syncGDPRProfilesDataViewModelOpenDelailForGroup(group, nullptr);
    }
}

// The result is false for every address, which keeps the link from opening; only the marker also
// starts a copy.
bool OVSyncGDPRProfilesDataViewModel::shouldInteractWithURL(const std::string& url) {
    if (url == kCopyLinkMarker) {
        getDataCopy();
    }
    return false;
}

void OVSyncGDPRProfilesDataViewModel::showAlert(const std::shared_ptr<OVAlertModel>& alert) {
    if (auto ui = uiDelegate()) ui->baseViewModelUIDelegateShowAlert(alert);
}

void OVSyncGDPRProfilesDataViewModel::showError(const fnd::Error& error) {
    auto alert = OVAlertModel::alertWithTitle(std::nullopt, error.localizedDescription(), OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(sgpd::text("OkButtonTitle"), OVAlertAction::Cancel, nullptr));
    showAlert(alert);
}

void OVSyncGDPRProfilesDataViewModel::showProgress() {
    if (auto ui = viewModelUIDelegate()) {
        ui->syncGDPRProfilesDataViewModelShowTableActivityWithText(strings_->dataActivityTitle());
    }
}

void OVSyncGDPRProfilesDataViewModel::hideProgress() {
    if (auto ui = viewModelUIDelegate()) ui->syncGDPRProfilesDataViewModelHideTableActivity();
}

void OVSyncGDPRProfilesDataViewModel::requestClick() {
    auto sheet = OVAlertModel::alertWithTitle(std::nullopt, sgpd::text("GDPRDataRequestDialogTitle"),
                                              OVAlertModel::ActionSheet);
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    sheet->addAction(OVAlertAction::actionWithTitle(
        sgpd::text("GDPRNoDataText2"), OVAlertAction::Default, [weak](const OVAlertAction&) {
            if (auto self = weak.lock()) self->getDataCopy();
        }));
    sheet->addAction(OVAlertAction::actionWithTitle(
        sgpd::text("RemoveButtonTitle"), OVAlertAction::Destructive, [weak](const OVAlertAction&) {
            const auto self = weak.lock();
            if (!self) return;
            const auto& services = OVSyncGDPRServices::shared();
            // With service type 2 the user must first agree to switch it off; with type 0, or with
            // no serviceType callback, the deletion starts at once.
            if (services.serviceType && services.serviceType() == 2) {
                self->showDisableSyncAlertBeforeDelete();
            } else {
                self->deleteData();
            }
        }));
    sheet->addAction(OVAlertAction::actionWithTitle(sgpd::text("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    showAlert(sheet);
}

// Cancelling here leaves both the service and the data as they are, because nothing has been
// requested yet.
void OVSyncGDPRProfilesDataViewModel::showDisableSyncAlertBeforeDelete() {
    auto alert = OVAlertModel::alertWithTitle(sgpd::text("GDPRDisableSyncTitle"),
                                              sgpd::text("GDPRDisableSyncMessage"), OVAlertModel::Alert);
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    alert->addAction(OVAlertAction::actionWithTitle(
        sgpd::text("GDPRDisableSyncButton"), OVAlertAction::Default, [weak](const OVAlertAction&) {
            if (auto self = weak.lock()) self->disableSyncBeforeDelete();
        }));
    alert->addAction(OVAlertAction::actionWithTitle(sgpd::text("CancelButtonTitle"), OVAlertAction::Cancel, nullptr));
    showAlert(alert);
}

void OVSyncGDPROrvaneSyncProfilesDataViewModel::getDataCopy() {
    // The state goes first: on the main thread it updates the button and table at once, and the
    // activity is then shown over the updated table.
    setState(kStateRequesting);
    showProgress();
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    // The request starts on a later turn of the main queue, after this call has returned to the
    // tap that caused it.
    fnd::DispatchQueue::main().async([weak] {
        // weak_from_this comes from the base class, hence the cast. It is valid because the
        // pointer was taken from an object of this class.
        if (auto self = std::static_pointer_cast<OVSyncGDPROrvaneSyncProfilesDataViewModel>(weak.lock())) {
            self->getDataCopyResult();
        }
    });
}

void OVSyncGDPROrvaneSyncProfilesDataViewModel::getDataCopyResult() {
    const auto& services = OVSyncGDPRServices::shared();
    auto manager = std::make_shared<OVSDataSubjectRightsRequestManager>(services.apiClient());
    if (services.localProfiles) manager->setLocalProfiles(services.localProfiles);
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    // The callback's copy of `manager` keeps the request manager alive until the answer arrives,
    // since the model doesn't store it.
    manager->requestCopyGetWithRequestId(requestId(), [weak, manager](const auto& data, const auto& error) {
        const auto self = std::static_pointer_cast<OVSyncGDPROrvaneSyncProfilesDataViewModel>(weak.lock());
        if (!self) return;
        self->hideProgress();
        if (!data) {
            // Forgets the request id after a failure, so the next copy is asked for without one.
            self->setRequestId(std::nullopt);
            self->setState(kStateNothing);
            if (error) self->showError(*error);
            return;
        }
        // The data must be in place before the state changes: on the main thread setState
        // refreshes the table at once, and profileRows reads the data.
        self->setData(data);
        // A copy without profiles returns to state 0, so the hint appears rather than an empty
        // list.
        self->setState(data->groups().empty() ? kStateNothing : kStateShowingCopy);
    });
}

void OVSyncGDPROrvaneSyncProfilesDataViewModel::disableSyncBeforeDelete() {
    const auto& services = OVSyncGDPRServices::shared();
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    // Deletion starts only once type 0 has been set without error. On error the state is still the
    // one before the tap, so showing the message is enough.
    services.setServiceType(0, [weak](const std::optional<fnd::Error>& error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) {
            self->showError(*error);
            return;
        }
        self->deleteData();
    });
}

// Reached directly from the sheet or after the service was switched off. The activity stays up
// through the sign-out that follows a successful deletion, and only a failed deletion ends it
// here.
void OVSyncGDPROrvaneSyncProfilesDataViewModel::deleteData() {
    setState(kStateRequesting);
    showProgress();
    const auto& services = OVSyncGDPRServices::shared();
    auto manager = std::make_shared<OVSDataSubjectRightsRequestManager>(services.apiClient());
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    manager->requestDeleteWithCompletionBlock([weak, manager](bool success, const auto& error) {
        // A success arrives on the client's thread: the model lives on the main thread.
        sgpd::onMain([weak, success, error] {
            // Locked inside the main-queue task, so a model released while the task was waiting is
            // left alone.
            const auto self = std::static_pointer_cast<OVSyncGDPROrvaneSyncProfilesDataViewModel>(weak.lock());
            if (!self) return;
            if (!success) {
                self->hideProgress();
                self->setState(kStateNothing);
                if (error) self->showError(*error);
                return;
            }
            self->signOutUserAfterDeleteData();
        });
    });
}

// Last step of the deletion, run only after the server reported success. Its outcome decides
// whether the flow finishes or stays on this screen with an error.
void OVSyncGDPROrvaneSyncProfilesDataViewModel::signOutUserAfterDeleteData() {
    const auto& services = OVSyncGDPRServices::shared();
    std::weak_ptr<OVSyncGDPRProfilesDataViewModel> weak = weak_from_this();
    services.localSignOut([weak](const std::optional<fnd::Error>& error) {
        const auto self = weak.lock();
        if (!self) return;
        const auto& now = OVSyncGDPRServices::shared();
        // The type is read again now, because the sign-out may have changed it. The result of
        // switching to 0 is ignored and doesn't hold up the steps below.
        if (now.serviceType && now.serviceType() == 2) {
            now.setServiceType(0, [](const std::optional<fnd::Error>&) {});
        }
        // Done before the error check, so the screen leaves state 1 even when the sign-out fails.
        self->hideProgress();
        self->setState(kStateNothing);
        // A failed sign-out shows its error and skips the finish call, although the deletion
        // itself has already succeeded.
        if (error) {
            self->showError(*error);
            return;
        }
        if (auto owner = self->delegate()) owner->syncGDPRProfilesDataViewModelFinish();
    });
}

// Callers must check for null: type 1 gives a model, while 0 or 2 gives none. The model comes in a
// shared_ptr, which its weak_from_this calls depend on.
std::shared_ptr<OVSyncGDPRProfilesDataViewModel> OVSyncGDPRDataViewModelFactory::viewModelByType(int64_t type) {
    if (type != 1) {
        return nullptr;
    }
    return std::make_shared<OVSyncGDPROrvaneSyncProfilesDataViewModel>(
        std::make_shared<OVSyncGDPROrvaneSyncProfilesDataViewModelStringsDataSource>());
}

}  // namespace orv
