/*
 * Answers the settings questions of ModelSettingsHooks by passing them on to the app's settings
 * classes; registerShared installs an instance as the shared hooks object.
 */
#include "app/shell/app/lock/SettingsModelHooks.h"

#include <memory>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"

namespace orv {

bool SettingsModelHooks::alwaysDisplayDecimalFractionPartOnBalance() const {
    return AppWideSettings::alwaysDisplayDecimalFractionPartOnBalance();
}

std::string SettingsModelHooks::localizedStringInLanguage(const std::string& key,
                                                          const std::string& language) const {
    // A language without a bundle of its own falls back to the lookup that takes no language.
    if (std::optional<OVLocalizedBundle> bundle =
            InterfaceLanguage::localizedBundleForLanguage(language)) {
        return bundle->localizedString(key);
    }
    return InterfaceLanguage::localizedString(key);
}

std::shared_ptr<TransactionType> SettingsModelHooks::defaultTransactionType() const {
    // The cast gives null when no profile handler is open or it is of another type, so callers
    // must expect a null transaction type.
    auto settings = std::dynamic_pointer_cast<SettingsHandler>(
        SettingsEnvironment::shared()->openProfileSettingsHandler());
    return settings ? settings->transactionType() : nullptr;
}

void SettingsModelHooks::registerShared() {
    ModelSettingsHooks::setShared(std::make_shared<SettingsModelHooks>());
}

}  // namespace orv
