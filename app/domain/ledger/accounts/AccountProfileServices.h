#pragma once

#include <memory>

#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv {

// What the profile database provider asks of the reference lists when it creates, opens and
// translates a profile: the classes (two built-in ones, personal the default) and the account
// counts, the currency catalogue with its exchange rates, the custom icons, and the first
// account of a new profile with the reconciliation clean-up.
class AccountProfileServices : public ProfileReferenceListServices {
public:
    // Registers the services as the provider's reference lists.
    static void registerWithProfileDatabases();

    void fillNewClassTypes(DatabaseProvider& provider) override;
    void getDefaultClassType(DatabaseProvider& provider) override;
    void updateDefaultClassTypeName(DatabaseProvider& provider) override;
    // Accounts of the type that are not deleted.
    int64_t getStatisticBalanceCount(DatabaseProvider& provider, int32_t balanceType) override;

    // The marked default currency ("USD" made the default when none is marked).
    CurrencyRecordPtr getDefaultCurrency(DatabaseProvider& provider) override;
    CurrencyRecordPtr getCurrency(DatabaseProvider& provider, const std::string& code) override;
    // Marks the currency favourite and default and saves it (re-basing the rates).
    void makeDefaultCurrency(DatabaseProvider& provider,
                             const CurrencyRecordPtr& currency) override;

    // The catalogue of a new profile from the locale data.
    void fillNewCurrencies(DatabaseProvider& provider) override;
    void checkUnknownCurrency(DatabaseProvider& provider) override;
    std::shared_ptr<CurrencyLogicDelegate> currencyDelegate(DatabaseProvider& provider) override;
    void setCurrencyDelegate(DatabaseProvider& provider,
                             std::weak_ptr<CurrencyLogicDelegate> delegate) override;
    void updateCurrencyRatesIfNeed(DatabaseProvider& provider) override;
    // The first account of a new profile ("Wallet" with its opening balance).
    void fillNewBalances(DatabaseProvider& provider) override;
    // Every open and hidden account, counted on the accounts' recount queue.
    void countAccountFigures(DatabaseProvider& provider) override;
    // Clears the uncleared transactions of every account that does not reconcile.
    bool offReconcilationForAllBalanceNotUseReconcilation(DatabaseProvider& provider) override;
    void updateBalanceName(DatabaseProvider& /*provider*/,
                           const std::vector<std::string>& /*oldNames*/,
                           const std::vector<std::string>& /*newNames*/) override {}
    void updateBalanceCurrency(DatabaseProvider& /*provider*/,
                               const CurrencyRecordPtr& /*currency*/, double /*rate*/) override {}
    fnd::Status addCustomGuideImage(DatabaseProvider& provider, const std::string& key,
                                    const fnd::Data& pngData) override;
    void deleteCustomGuideImage(DatabaseProvider& provider, const std::string& key,
                                const std::filesystem::path& filePath) override;
};

}  // namespace orv
