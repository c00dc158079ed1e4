#pragma once

#include <memory>
#include <string>

namespace orv {

class TransactionType;

// What records read of the app-wide settings and the interface texts, which live above the
// model: the settings register an implementation at start-up, tests register fakes. Until then
// the answers are the defaults below.
class ModelSettingsHooks {
public:
    virtual ~ModelSettingsHooks() = default;

    // Whether account balances always show their decimal fraction; false by default.
    virtual bool alwaysDisplayDecimalFractionPartOnBalance() const;
    // The text of `key` in the table "Localizable" of the interface language `language` ("en",
    // "de", ...); by default (and for a language without the table) the current interface text.
    virtual std::string localizedStringInLanguage(const std::string& key,
                                                  const std::string& language) const;
    // The open profile's transaction type for new transactions (`transactionType` of its
    // settings); null by default, which new transactions read as the expense kind.
    virtual std::shared_ptr<TransactionType> defaultTransactionType() const;

    // The registered hooks, or the defaults; never null.
    static std::shared_ptr<const ModelSettingsHooks> shared();
    // Registers hooks; null restores the defaults.
    static void setShared(std::shared_ptr<const ModelSettingsHooks> hooks);
};

}  // namespace orv
