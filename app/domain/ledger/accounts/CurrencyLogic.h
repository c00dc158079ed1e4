#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/CurrencySymbols.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

namespace fnd {
class URLSession;
class URLSessionDataTask;
}  // namespace fnd

namespace orv {

class Currency;
class CurrencyLocaleData;
class DatabaseProvider;
namespace currency_catalogue {
struct CatalogueUndo;
}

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
class CurrencyLogic : public BaseSyncLogic, public CurrencyMergeLogic {
public:
    // The model class this logic serves (BaseProvider::getLogic<CurrencyLogic>()).
    static constexpr const char* kModelClass = "Currency";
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
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    // Writes the row (the insert rules applied); no cache change, no notice.
    fnd::Status addDirectObject(Currency& currency);
    // The catalogue's insert: rate 1, not default nor favourite, general when named.
    fnd::Status addCurrency(Currency& currency);
    // Writes every column; a currency newly marked default becomes the default (re-basing the
    // rates). No notice.
    fnd::Status editObjectWithoutPerform(const std::shared_ptr<Currency>& currency);
    fnd::Status editCurrencyRate(const Currency& currency);

    // MARK: Default currency

    fnd::Status editDefaultCurrencyWithoutSync(const std::shared_ptr<Currency>& currency) override;

    // MARK: What the journal's merge of received entries asks (CurrencyMergeLogic)

    std::shared_ptr<Currency> currencyWithKey(const std::string& key) override;
    // Adds a currency a received record carries, with its rate, to the rows and the cache; no
    // notice.
    fnd::Status addCurrency(const std::shared_ptr<Currency>& currency) override;
    // The switch and the default-currency journal entry, together.
    fnd::Status editDefaultCurrency(const std::shared_ptr<Currency>& currency);
    // Divides every other rate by the default's rate and sets the default's to 1.
    fnd::Status updateDefautCurrency();

    // MARK: Exchange rates (CurrencyRates.cpp)
    //
    // One download at a time: GET "<base>/exchange-rates?currency=<default>" (with
    // "&rate=<EUR rate>" for a default that is not general), whose plain-text reply
    // "USD=1;EUR=0.92" replaces the rates it names and adds the codes the catalogue lacks. A
    // reply counts only with a 2xx status and at least one valid pair; anything else takes the
    // failure path and leaves the time of the last update alone. The delegate hears of the end
    // on the main queue.

    // The app-wide setting naming the interface's base address; without it the Info.plist value
    // of the same key (empty, so that an update fails cleanly).
    static constexpr const char* kExchangeRatesBaseURLKey =
        AppWideSettings::kExchangeRatesBaseURL.name;
    // An automatic update runs when the last one is older than this (strictly).
    static constexpr double kRatesRenewalAge = 86400;
    // The old Belarusian rouble: "BYR" = 10000 × "BYN".
    static constexpr double kBelarusRedenomination = 10000;
    // Failure of a reply: an error status or no valid pair.
    static constexpr int64_t kErrorRatesReply = 4;

    static std::string exchangeRatesBaseURL();
    std::shared_ptr<CurrencyLogicDelegate> delegate() const;
    void setDelegate(std::weak_ptr<CurrencyLogicDelegate> delegate);
    std::shared_ptr<fnd::URLSessionDataTask> ratesLoadTask() const;
    // Downloads when the last update is missing or more than a day old; else tells the delegate
    // it finished, at once.
    void updateCurrencyRatesIfNeed();
    void updateCurrencyRates();
    // Starts a download unless one runs (the flag has no effect).
    void updateCurrencyRatesInModalPanelRunLoopMode(bool modal);
    // The address the next download asks.
    std::string ratesRequestURL();
    // Applies a reply body; false, changing nothing, when it holds no valid pair or the profile
    // closed. Ends the download either way.
    bool handleReceivedCurrencyRates(const fnd::Data& body);
    // Cancels the running download.
    void stopAllOperations() override;
    // "Last update" with the time of the last update, or "Need to update".
    std::string lastUpdateString();

    // MARK: Catalogue upkeep (CurrencyCatalogue.cpp)

    // Fills a new profile's catalogue from the locale data, the current locale's currency the
    // default and favourite; accounts without a currency get it. One savepoint.
    fnd::Status fillNewDatabase();
    // Adds Bitcoin, moves "BYR" on to "BYN", then checkCurrencySymbols; all of it in one
    // savepoint, so a new profile's hundreds of additions reach the disk at once.
    void checkUnknownCurrency();
    // Adds the ISO codes the catalogue lacks and brings every symbol to the current locale, in
    // one savepoint; when it rolls back, the cached currencies get their rows' symbols back.
    void checkCurrencySymbols();
    // "$", the default's symbol, then every locale's symbol; a symbol precedes its prefixes.
    std::vector<std::string> currencySymbols();

    std::string className() const override { return "CurrencyLogic"; }

private:
    // Ends a download on the failure path: logs, forgets the task, tells the delegate.
    void failRatesDownload(const fnd::Error& error);
    // Tells the delegate (on the main queue) and then the observers.
    void finishRatesDownload();

    mutable std::mutex ratesMutex_;
    std::weak_ptr<CurrencyLogicDelegate> delegate_;
    std::shared_ptr<fnd::URLSessionDataTask> ratesLoadTask_;
    std::shared_ptr<fnd::URLSession> ratesSession_;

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
    // checkCurrencySymbols' work inside the caller's savepoint, the symbols taken from
    // `symbols`, what a rollback must give back noted in `undo`; true when a row was added or
    // changed.
    bool refreshCurrencySymbols(CurrencyLocaleData& data, const CurrencySymbols::Table& symbols,
                                currency_catalogue::CatalogueUndo& undo);
    // Amounts that accounts count in another currency follow the rates: once changed rates are
    // stored, the accounts are recounted.
    void recountAccountsAfterRates();
};

}  // namespace orv
