#pragma once

#include <memory>
#include <string>

#include "app/core/model/ModelSettingsHooks.h"

namespace orv {

// The model's settings hooks answered by the settings (registered by the shell): the
// balance-decimals switch from the app-wide settings, texts from the interface bundle of a named
// language, and the open profile's default kind for new transactions.
class SettingsModelHooks final : public ModelSettingsHooks {
public:
    bool alwaysDisplayDecimalFractionPartOnBalance() const override;
    std::string localizedStringInLanguage(const std::string& key,
                                          const std::string& language) const override;
    // The kind the open profile's settings choose for a new transaction; none (read as expense)
    // without an open profile.
    std::shared_ptr<TransactionType> defaultTransactionType() const override;

    // Registers the settings as the model's settings hooks. The program calls it once at
    // start-up.
    static void registerShared();
};

}  // namespace orv
