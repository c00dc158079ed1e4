/*
 * Turns a tap on one of two rows into a request sheet, a new screen or a sign-in prompt. The
 * iCloud row takes a fresh item model from the factory, asks it whether access is restricted and
 * builds the sheet from the answer; the sheet's buttons then run steps of that same model. The
 * other row leaves navigation to the delegate. Alerts go out through the UI delegate, and an alert
 * or a navigation call is dropped when its delegate is gone.
 */
#include "app/features/privacy/dsr/OVSyncGDPRDataViewModel.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/OVDataProtectionItemsViewModelFactory.h"
#include "app/features/privacy/dsr/OVSyncGDPRServices.h"

namespace orv {

namespace sync_gdpr_data_detail {

std::string text(const char* key) { return InterfaceLanguage::localizedString(key); }

}  // namespace sync_gdpr_data_detail

namespace sgdd = sync_gdpr_data_detail;

std::string OVSyncGDPRDataViewModelStringsDataSource::controllerTitle() const {
    return sgdd::text("GDPRData");
}

std::string OVSyncGDPRDataViewModelStringsDataSource::orvaneSyncCellTitle() const {
    return sgdd::text("OrvaneSync");
}

// Any row but 0 gets the cloud service's title: row 1 does, and so would row 7, so the row should
// come from cells().
std::string OVSyncGDPRDataViewModel::titleForRow(int64_t row) const {
    return row == kICloudRow ? strings_.iCloudSyncCellTitle() : strings_.orvaneSyncCellTitle();
}

void OVSyncGDPRDataViewModel::showAlert(const std::shared_ptr<OVAlertModel>& alert) {
    if (auto ui = uiDelegate()) {
        ui->baseViewModelUIDelegateShowAlert(alert);
    }
}

// Row 0 asks for item type 1, so the row number and the type are separate numberings. A row that
// is neither 0 nor 1, such as 5, does nothing.
void OVSyncGDPRDataViewModel::didSelectRow(int64_t row) {
    if (row == kICloudRow) {
        presentGDPRRequestWithType(1);
        return;
    }
    if (row != kOrvaneSyncRow) {
        return;
    }
    const auto& services = OVSyncGDPRServices::shared();
    // An unset isLoggedIn callback counts as signed out and leads to the prompt below.
    if (services.isLoggedIn && services.isLoggedIn()) {
        if (auto delegate = delegate_.lock()) delegate->syncGDPRDataViewModelOpenOrvaneSyncGDPR();
        return;
    }
    auto alert = OVAlertModel::alertWithTitle(std::nullopt, sgdd::text("AWSNeedAuthorization"),
                                              OVAlertModel::Alert);
    alert->addAction(OVAlertAction::actionWithTitle(sgdd::text("CancelButtonTitle"),
                                                    OVAlertAction::Cancel, nullptr));
    // The handler holds the model weakly, so the alert doesn't keep it alive and a tap after it is
    // gone does nothing.
    std::weak_ptr<OVSyncGDPRDataViewModel> weak = weak_from_this();
    alert->addAction(OVAlertAction::actionWithTitle(
        sgdd::text("LoginButtonTitle"), OVAlertAction::Default, [weak](const OVAlertAction&) {
            const auto self = weak.lock();
            if (!self) return;
            if (auto delegate = self->delegate_.lock()) delegate->syncGDPRDataViewModelOpenAWSAuth();
        }));
    showAlert(alert);
}

void OVSyncGDPRDataViewModel::presentGDPRRequestWithType(int64_t type) {
    // The member owns the item model while the sheet is open, since the button handlers hold it
    // only weakly. Each call replaces the former model, and a type the factory doesn't know leaves
    // the member null.
    iCloudItemModel_ = OVDataProtectionItemsViewModelFactory::viewModelByType(type);
    if (!iCloudItemModel_) {
        return;
    }
    // shared_from_this needs a shared_ptr that already owns this object; without one it throws.
    iCloudItemModel_->setDelegate(std::static_pointer_cast<OVDataProtectionItemViewModelDelegate>(
        shared_from_this()));
    iCloudItemModel_->setUiDelegate(uiDelegate());
    std::weak_ptr<OVDataProtectionBaseItemViewModel> item = iCloudItemModel_;
    // Makes a button handler from a member function of the item model. The handler carries its own
    // copies of the weak pointer and the step, so it stays valid after this method returns.
    const auto act = [item](void (OVDataProtectionBaseItemViewModel::*step)()) {
        return [item, step](const OVAlertAction&) {
            if (auto model = item.lock()) ((*model).*step)();
        };
    };
    iCloudItemModel_->requestRestrictionDataAccessWithCompletionHandler(
        [this, act](bool restricted, const std::string& message) {
            std::shared_ptr<OVAlertModel> sheet;
            // A restricted item offers only lifting the restriction or cancelling, and shows the
            // message that came with the answer.
            if (restricted) {
                sheet = OVAlertModel::alertWithTitle(std::nullopt, message, OVAlertModel::ActionSheet);
                sheet->addAction(OVAlertAction::actionWithTitle(
                    sgdd::text("Unrestrict"), OVAlertAction::Default,
                    act(&OVDataProtectionBaseItemViewModel::unrestrictProcessing)));
                sheet->addAction(OVAlertAction::actionWithTitle(sgdd::text("CancelButtonTitle"),
                                                                OVAlertAction::Cancel, nullptr));
            } else {
                sheet = OVAlertModel::alertWithTitle(std::nullopt, sgdd::text("GDPRDataRequestDialogTitle"),
                                                     OVAlertModel::ActionSheet);
                sheet->addAction(OVAlertAction::actionWithTitle(sgdd::text("CancelButtonTitle"),
                                                                OVAlertAction::Cancel, nullptr));
                sheet->addAction(OVAlertAction::actionWithTitle(
                    sgdd::text("RemoveButtonTitle"), OVAlertAction::Destructive,
                    act(&OVDataProtectionBaseItemViewModel::deleteData)));
                sheet->addAction(OVAlertAction::actionWithTitle(
                    sgdd::text("DataProtectionRestrictProcessingButtonTitle"), OVAlertAction::Destructive,
                    act(&OVDataProtectionBaseItemViewModel::restrictProcessing)));
                sheet->addAction(OVAlertAction::actionWithTitle(
                    sgdd::text("GetCopyButtonTitle"), OVAlertAction::Default,
                    act(&OVDataProtectionBaseItemViewModel::getCopy)));
            }
            showAlert(sheet);
        });
}

// Passes the item model's file on to the screen; without a UI delegate nothing is shared.
void OVSyncGDPRDataViewModel::dataProtectionItemViewModelShareFileAtURL(
    const std::filesystem::path& file) {
    if (auto ui = viewModelUIDelegate_.lock()) ui->syncGDPRViewModelShareFileAtURL(file);
}

}  // namespace orv
