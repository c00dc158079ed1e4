/*
 * Carries out the cloud sync purpose's data rights against the iCloud records. Each action shows
 * the wait view, calls either an injected service or the iCloud data manager, and handles the
 * answer on the main queue, where it hides the wait view and then reports. Deletion and
 * restriction pass through a common step that first turns iCloud sync off, while a copy is fetched
 * with sync left as it is.
 */
#include "app/features/privacy/consent/OVDataProtectionCloudSyncViewModel.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/sync/icloud/OVCloudKitGDPRManager.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace cloud_sync_item_detail {

std::string errorText(const std::optional<fnd::Error>& error) {
    return error ? error->localizedDescription() : std::string();
}

}  // namespace cloud_sync_item_detail

namespace csid = cloud_sync_item_detail;

// The two switch functions are filled in separately: a caller that passes only serviceType keeps
// it and gets the manager's setServiceType. With both passed, the shared manager isn't touched.
// After this both can be called without a test, as afterLeavingiCloud does.
OVDataProtectionCloudSyncViewModel::OVDataProtectionCloudSyncViewModel(Services services)
    : services_(std::move(services)) {
    if (!services_.serviceType || !services_.setServiceType) {
        // The switch is taken when the model is made.
        auto manager = OVCloudSyncManager::sharedInstance();
        if (!services_.serviceType) services_.serviceType = [manager] { return manager->serviceType(); };
        if (!services_.setServiceType) {
            services_.setServiceType = [manager](int64_t type, SwitchCompletion completion) {
                manager->setServiceType(type, OVCloudSyncManager::CompletionBlock(std::move(completion)));
            };
        }
    }
}

// Made on first use, so a model whose three data services are all injected never creates one.
std::shared_ptr<OVCloudKitGDPRManager> OVDataProtectionCloudSyncViewModel::gdprManager() {
    if (!gdprManager_) gdprManager_ = OVCloudKitGDPRManager::init();
    return gdprManager_;
}

std::string OVDataProtectionCloudSyncViewModel::navigationBarTitle() const {
    return InterfaceLanguage::localizedString("DataProtectionCloudSynNavBarTitle");
}
std::string OVDataProtectionCloudSyncViewModel::infoText() const {
    return InterfaceLanguage::localizedString("DataProtectionCloudSyncDescription");
}
std::string OVDataProtectionCloudSyncViewModel::smallInfoText() const {
    return InterfaceLanguage::localizedString("DataProtectionCloudSyncCellDetails");
}
std::string OVDataProtectionCloudSyncViewModel::htmlText() const {
    return InterfaceLanguage::localizedString("DataProtectionCloudSyncDescriptionHTML");
}

void OVDataProtectionCloudSyncViewModel::startActivity() {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStartActivity();
}

void OVDataProtectionCloudSyncViewModel::stopActivity() {
    if (auto screen = uiDelegate()) screen->baseViewModelUIDelegateStopActivity();
}

void OVDataProtectionCloudSyncViewModel::getCopy() {
    startActivity();
    // The callbacks hold a raw this, which doesn't keep the model alive. The weak token expires
    // when the model drops alive_, and every callback tests it before it touches a member.
    std::weak_ptr<int> alive = alive_;
    auto completion = [this, alive](const std::optional<std::filesystem::path>& file,
                                    const std::optional<fnd::Error>& error) {
        fnd::DispatchQueue::main().async([this, alive, file, error] {
            if (alive.expired()) return;
            stopActivity();
            // An error wins over a file. With neither there was nothing to export, which counts as
            // success and is told with the "EmptyTitle" text.
            if (error) {
                showAlert("ErrorDialogTitle", csid::errorText(error));
            } else if (file) {
                if (auto owner = delegate()) owner->dataProtectionItemViewModelShareFileAtURL(*file);
            } else {
                showAlert("Success", InterfaceLanguage::localizedString("EmptyTitle"));
            }
        });
    };
    if (services_.downloadAll) {
        services_.downloadAll(completion);
    } else {
        gdprManager()->downloadAllRecordsFromPrivateCloudDatabase(completion);
    }
}

// Callers start the wait view before this. With service type 1 the switch to 0 comes first and the
// action runs from its completion; with any other type the action runs at once, inside this call.
void OVDataProtectionCloudSyncViewModel::afterLeavingiCloud(std::function<void()> action) {
    if (services_.serviceType() != 1) {
        action();
        return;
    }
    std::weak_ptr<int> alive = alive_;
    services_.setServiceType(0, [this, alive, action](bool success,
                                                      const std::optional<fnd::Error>& error) {
        if (alive.expired()) return;
        // The action won't run, so its completion can't end the wait view; it has to be ended
        // here. The message is empty when the switch fails without giving an error.
        if (!success) {
            stopActivity();
            showAlert("ErrorDialogTitle", csid::errorText(error));
            return;
        }
        action();
    });
}

void OVDataProtectionCloudSyncViewModel::deleteData() {
    startActivity();
    std::weak_ptr<int> alive = alive_;
    // Sync is off before the records go, so deletion doesn't run while iCloud is still the active
    // service.
    afterLeavingiCloud([this, alive] {
        auto completion = [this, alive](const std::optional<fnd::Error>& error) {
            fnd::DispatchQueue::main().async([this, alive, error] {
                if (alive.expired()) return;
                stopActivity();
                showAlert(error ? "ErrorDialogTitle" : "Success",
                          error ? csid::errorText(error) : std::string("Removed"));
            });
        };
        if (services_.deleteAll) {
            services_.deleteAll(completion);
        } else {
            gdprManager()->deleteAllRecordsFromPrivateCloudDatabase(completion);
        }
    });
}

// Serves both directions: true restricts and false lifts the restriction. Lifting also leaves
// iCloud sync first, and nothing here turns sync on again afterwards.
void OVDataProtectionCloudSyncViewModel::restrict(bool restrict) {
    startActivity();
    std::weak_ptr<int> alive = alive_;
    afterLeavingiCloud([this, alive, restrict] {
        auto completion = [this, alive, restrict](const std::optional<fnd::Error>& error) {
            fnd::DispatchQueue::main().async([this, alive, restrict, error] {
                if (alive.expired()) return;
                stopActivity();
                if (error) {
                    showAlert("ErrorDialogTitle", csid::errorText(error));
                    return;
                }
                // Written only after the error test, so a failed request leaves the earlier value,
                // which requestRestrictionDataAccessWithCompletionHandler goes on reporting.
                SettingsHandler::setiCloudDataRestricted(restrict);
                showAlert("Success", restrict ? "Restricted" : "Unrestricted");
            });
        };
        if (services_.restrictDataAccess) {
            services_.restrictDataAccess(restrict, completion);
        } else {
            gdprManager()->restrictDataAccess(restrict, completion);
        }
    });
}

void OVDataProtectionCloudSyncViewModel::requestRestrictionDataAccessWithCompletionHandler(
    std::function<void(bool restricted, const std::string& title)> handler) {
    // The answer comes from the stored setting, without asking the service. An empty handler is
    // skipped because calling an empty std::function throws.
    if (handler) {
        handler(SettingsHandler::isiCloudDataRestricted(),
                InterfaceLanguage::localizedString("GDPRDataRequestDialogTitle"));
    }
}

}  // namespace orv
