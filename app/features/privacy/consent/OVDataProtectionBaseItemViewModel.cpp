/*
 * Gives the item models of the purposes their common behaviour: user actions go on to the flow's
 * delegate, alerts to the screen. Both are held weakly and locked for each call, so an action
 * whose receiver is gone is dropped silently.
 */
#include "app/features/privacy/consent/OVDataProtectionBaseItemViewModel.h"

#include "app/core/settings/InterfaceLanguage.h"
#include "app/features/privacy/consent/GDPRManager.h"
#include "platform/aws/ServiceConfiguration.h"

namespace orv {

void OVDataProtectionBaseItemViewModel::close() {
    if (auto owner = delegate()) owner->dataProtectionItemViewModelFinish();
}

void OVDataProtectionBaseItemViewModel::showDetails() {
    if (auto owner = delegate()) owner->dataProtectionItemViewModelShowDetails();
}

void OVDataProtectionBaseItemViewModel::accept() {}

void OVDataProtectionBaseItemViewModel::cancel() {
    if (auto owner = delegate()) owner->dataProtectionItemViewModelCancel();
}

// The consent is recorded before the delegate hears of it, and also when no delegate is left.
void OVDataProtectionBaseItemViewModel::acceptConsentWithType(int64_t type) {
    GDPRManager::sharedManager().acceptConsentWithTypes({type});
    if (auto owner = delegate()) owner->dataProtectionItemViewModelAccept();
}

// The title is a key that is looked up here, while the message is shown as given, so callers
// localise it themselves.
void OVDataProtectionBaseItemViewModel::showAlert(const std::string& titleKey,
                                                  const std::string& message) {
    if (auto screen = uiDelegate()) {
        screen->baseViewModelUIDelegateShowAlert(OVAlertModel::alertWithTitle(
            InterfaceLanguage::localizedString(titleKey), message, OVAlertModel::Alert));
    }
}

std::vector<std::string> OVDataProtectionBaseItemViewModel::privacyPages() {
    return {aws::CloudServices::value("PrivacyPageURL"),
            aws::CloudServices::value("PlatformPrivacyPageURL")};
}

}  // namespace orv
