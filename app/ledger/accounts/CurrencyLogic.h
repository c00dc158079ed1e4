#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/model/journal/BaseSyncLogic.h"

namespace orv {

class Currency;
class DatabaseProvider;

// What the currency store asks of the category store: reload the cached categories, whose
// currencies may follow the default currency. The category logic implements it.
class CategoryCurrencyReloading {
public:
    virtual ~CategoryCurrencyReloading() = default;
    virtual void reloadCategoriesCurrency() = 0;
};

// The `currency` table: the profile's currencies, their rates against the default currency and
// the default currency itself. One Currency object per code is shared through the provider's
// object cache. Adding and editing currencies write no journal entries; the one journal entry
// of the table is the default-currency choice (item id kDefaultCurrencySyncItemID).
//
// Switching the default re-bases every rate in one savepoint: a switch that fails halfway, or
// whose new default has no finite positive rate, changes no row and no object.
class CurrencyLogic : public BaseSyncLogic {
public:
    using CurrencyList = std::vector<std::shared_ptr<Currency>>;

    static constexpr const char* kDefaultCurrencySyncItemID = "DEFAULT_SYNC_CURRENCY_ID";
    static constexpr const char* kFallbackDefaultCode = "USD";
    static constexpr int64_t kErrorRefusedRate = 3;

    CurrencyLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);

    static void registerLogic();
    static std::string defaultCurrencySyncItemID() { return kDefaultCurrencySyncItemID; }
    // 3, 8 or 2 decimal places by the exact code.
    static int64_t decimalPlacesForCurrencyKey(const std::string& code);

    // MARK: Reading

    using BaseSyncLogic::getObject;
    // The default currency for kDefaultCurrencySyncItemID; else the cached currency or its row.
    std::shared_ptr<BaseObject> getObject(const std::string& code, bool cash) override;
    std::shared_ptr<Currency> getCurrency(const std::string& code);
    using BaseSyncLogic::getObjectWithStatement;
    // The cached currency of the row's code, else a new one (cached); a default read with a
    // rate other than 1 is corrected to 1, in memory and in its row.
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    void reloadObject(const fnd::ObjectPtr& object) override;
    // The marked default; when none is marked, "USD" made the default and favourite.
    std::shared_ptr<Currency> getDefaultCurrency();
    std::vector<fnd::ObjectPtr> getArray() override;
    CurrencyList getCurrencies();
    CurrencyList getFavoriteCurrencyArray();
    CurrencyList getGeneralCurrencyArray();
    CurrencyList getOtherCurrencyArray();
    std::vector<std::string> getCurrencyCodes();
    // The currencies of the accounts, then of the plan items, then the default.
    CurrencyList getUsedCurrencies();
    std::vector<std::string> currencyKeysArray();
    std::vector<std::string> unresolvedDependenciesOfObject(
        const std::shared_ptr<BaseObject>& record) override;

    // MARK: Writing (no journal entries)

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::editObject;
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record, bool withEditSync,
                          const SyncPtr& withSyncFromICloud, bool withPerform,
                          bool withSendICloud) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record, bool withEditSync,
                           const SyncPtr& withSyncFromICloud, bool withPerform,
                           bool withSendICloud) override;
    // Writes the row (the insert rules applied); no cache change, no notice.
    fnd::Status addDirectObject(Currency& currency);
    // The catalogue's insert: rate 1, not default nor favourite, general when named.
    fnd::Status addCurrency(Currency& currency);
    // Writes every column; a currency newly marked default becomes the default (re-basing the
    // rates). No notice.
    fnd::Status editObjectWithoutPerform(const std::shared_ptr<Currency>& currency);
    fnd::Status editCurrencyRate(const Currency& currency);

    // MARK: Default currency

    fnd::Status editDefaultCurrencyWithoutSync(const std::shared_ptr<Currency>& currency);
    // The switch and the default-currency journal entry, together.
    fnd::Status editDefaultCurrency(const std::shared_ptr<Currency>& currency);
    // Divides every other rate by the default's rate and sets the default's to 1.
    fnd::Status updateDefautCurrency();

    std::string className() const override { return "CurrencyLogic"; }

private:
    std::shared_ptr<DatabaseProvider> database() const;
    CurrencyList currenciesOf(const std::string& sql);
    fnd::Status run(const std::string& sql, const std::vector<fnd::Value>& values);
    fnd::Status writeRow(const Currency& currency);
    // The switch's writes, inside the caller's savepoint.
    fnd::Status switchDefault(const std::shared_ptr<Currency>& currency);
    fnd::Status rebase(const std::shared_ptr<Currency>& newDefault);
    fnd::Status writeJournalEntry();
    // Runs the work in a savepoint; on failure every cached currency gets its row back and the
    // provider its former default.
    fnd::Status inSavepoint(const std::function<fnd::Status()>& work);
    void afterSwitch();
};

}  // namespace orv
