#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/storage/GlobalExecutionManaging.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Result.h"

namespace orv {

class DatabaseProvider;

// What the profile database provider needs of the layers built on top of it. Each layer
// implements its interface and registers it at start-up (ProfileDatabaseHooks::setCurrent);
// a missing interface makes the provider pass over the work it serves.

// A currency of the ledger model, as far as the provider reads it.
class CurrencyRecord {
public:
    virtual ~CurrencyRecord() = default;
    // The currency code.
    virtual std::string key() const = 0;
    // Its exchange rate against the profile's base.
    virtual double rate() const = 0;
};
using CurrencyRecordPtr = std::shared_ptr<CurrencyRecord>;

// The open profile's date, period and number texts (the ledger model's `Formatters`): made with
// the profile's provider and released with it. The provider only owns it; the model reaches it
// through the provider's `formatters()`.
class ProfileFormatters {
public:
    virtual ~ProfileFormatters() = default;
};

// A class of the ledger model (the profile's default class).
class ClassTypeRecord {
public:
    virtual ~ClassTypeRecord() = default;
    virtual std::string primaryKey() const = 0;
};
using ClassTypeRecordPtr = std::shared_ptr<ClassTypeRecord>;

// The profile's settings store on "SettingsData.plist", with the application-wide settings
// the provider reaches through it.
class ProfileSettingsStore {
public:
    virtual ~ProfileSettingsStore() = default;
    // The application version the profile last opened under; none at first.
    virtual std::optional<std::string> lastVersionNumber() = 0;
    virtual void setLastVersionNumber(const std::string& version) = 0;
    virtual void setFirstRunGuideNeedShow(bool show) = 0;
    virtual void setShowiCloudVersionWarning(bool show) = 0;
    virtual void setShowiCloudLabelTitle(bool show) = 0;
    virtual int64_t countOfAppLoads() = 0;
    virtual void incCountOfAppLoads() = 0;
    virtual bool autoUpdateCurrency() = 0;
    virtual void setAutoUpdateCurrency(bool value) = 0;
    // The application-wide number of generated occurrences of recurring transactions.
    virtual int32_t repeatTransactionsCount() = 0;
    virtual void setLanguage(const std::string& languageCode) = 0;
    // The identifier of the locale used for formatting.
    virtual std::string currentLocaleIdentifier() = 0;
    // The profile's default income and expense categories (the migrations move them).
    virtual std::string incomeCategoryPrimaryKey() = 0;
    virtual void setIncomeCategoryPrimaryKey(const std::string& key) = 0;
    virtual std::string outcomeCategoryPrimaryKey() = 0;
    virtual void setOutcomeCategoryPrimaryKey(const std::string& key) = 0;
};

// Told when an exchange-rate update ends.
class CurrencyLogicDelegate {
public:
    virtual ~CurrencyLogicDelegate() = default;
    virtual void currencyRatesUpdateDidDidFinish() = 0;
    virtual void currencyRatesUpdateDidFailWithError(const std::string& description) = 0;
};

// The change journal.
class ProfileJournalServices {
public:
    virtual ~ProfileJournalServices() = default;
    // Resends the profile's entries that were saved for sending but not confirmed as sent.
    virtual void checkNotSyncedItemsByAccountPK(const std::string& accountPrimaryKey) = 0;
    // Blocks until the journal has written the objects waiting to be sent.
    virtual void waitUntilSyncObjects(DatabaseProvider& provider) = 0;
};

// Accounts, classes, currencies and custom icons.
class ProfileReferenceListServices {
public:
    virtual ~ProfileReferenceListServices() = default;
    virtual void fillNewClassTypes(DatabaseProvider& provider) = 0;
    // Sets the provider's defaultClassType from the `classType` table (or to none).
    virtual void getDefaultClassType(DatabaseProvider& provider) = 0;
    virtual void updateDefaultClassTypeName(DatabaseProvider& provider) = 0;
    virtual void fillNewCurrencies(DatabaseProvider& provider) = 0;
    // The default currency; makes "USD" the default when none is.
    virtual CurrencyRecordPtr getDefaultCurrency(DatabaseProvider& provider) = 0;
    virtual CurrencyRecordPtr getCurrency(DatabaseProvider& provider, const std::string& code) = 0;
    // Marks the currency favourite and default and saves it.
    virtual void makeDefaultCurrency(DatabaseProvider& provider,
                                     const CurrencyRecordPtr& currency) = 0;
    virtual void checkUnknownCurrency(DatabaseProvider& provider) = 0;
    // The delegate is held weakly: the provider is its usual delegate and owns the logic.
    virtual std::shared_ptr<CurrencyLogicDelegate> currencyDelegate(DatabaseProvider& provider) = 0;
    virtual void setCurrencyDelegate(DatabaseProvider& provider,
                                     std::weak_ptr<CurrencyLogicDelegate> delegate) = 0;
    // Starts an exchange-rate download when the last one is too old, else tells the delegate
    // that it finished.
    virtual void updateCurrencyRatesIfNeed(DatabaseProvider& provider) = 0;
    virtual void fillNewBalances(DatabaseProvider& provider) = 0;
    // Queues the count of every account's figures (balances, cleared balances), so that the
    // profile's balances are known from its opening on, whichever screen reads them first.
    virtual void countAccountFigures(DatabaseProvider& /*provider*/) {}
    // Clears the uncleared transactions of every account that does not reconcile, all or
    // nothing; false when nothing of it was kept, so that it is done again later.
    virtual bool offReconcilationForAllBalanceNotUseReconcilation(DatabaseProvider& provider) = 0;
    // Accounts of the type (0 to 3) that are not deleted.
    virtual int64_t getStatisticBalanceCount(DatabaseProvider& provider, int32_t balanceType) = 0;
    virtual void updateBalanceName(DatabaseProvider& provider,
                                   const std::vector<std::string>& oldNames,
                                   const std::vector<std::string>& newNames) = 0;
    virtual void updateBalanceCurrency(DatabaseProvider& provider,
                                       const CurrencyRecordPtr& currency, double rate) = 0;
    // Writes the PNG file of a custom icon and its journal entry; a failed write is answered
    // (and leaves no entry).
    virtual fnd::Status addCustomGuideImage(DatabaseProvider& provider, const std::string& key,
                                            const fnd::Data& pngData) = 0;
    // Removes the icon's file and writes its journal entry.
    virtual void deleteCustomGuideImage(DatabaseProvider& provider, const std::string& key,
                                        const std::filesystem::path& filePath) = 0;
};

// Categories and plan items.
class ProfileCategoryServices {
public:
    virtual ~ProfileCategoryServices() = default;
    virtual void fillNewDatabase(DatabaseProvider& provider) = 0;
    // Saves every default category of a new profile again (relabelled in the new language).
    virtual void saveDefaultCategories(DatabaseProvider& provider) = 0;
    virtual void updatePlanItemsByCurrency(DatabaseProvider& provider,
                                           const CurrencyRecordPtr& currency, double rate) = 0;
};

// Transaction types and transactions.
class ProfileTransactionServices {
public:
    // The class of the global operation that removes finished planned transactions.
    static constexpr const char* kDeleteFinishedPlanOperationClass =
        "OVDeleteFinishedPlanTransactionsGlobalOperation";

    virtual ~ProfileTransactionServices() = default;
    virtual void fillNewTransactionTypes(DatabaseProvider& provider) = 0;
    virtual void setNeedReloadNotification(DatabaseProvider& provider, bool value) = 0;
    virtual void removeDuplicateTransactionSummerTime(DatabaseProvider& provider) = 0;
    virtual void registerAutomaticTransactions(DatabaseProvider& provider) = 0;
    virtual void recalculateOverdueTransactionArray(DatabaseProvider& provider) = 0;
    // Live transactions that are not system entries.
    virtual int64_t getTransactionsCount(DatabaseProvider& provider) = 0;
    virtual void updateAmountByCurrencyRate(DatabaseProvider& provider, double rate) = 0;
};

// The application shell.
class ProfileShellServices {
public:
    virtual ~ProfileShellServices() = default;
    // Asks for notification permission when it was never determined.
    virtual void checkPermissions() = 0;
    // Points the open provider at the profile list's last profile and reopens it; answers
    // whether the reopening succeeded.
    virtual bool restoreBackup() = 0;
};

// Profile backups.
class ProfileBackupServices {
public:
    virtual ~ProfileBackupServices() = default;
    // An automatic backup without any screen; answers whether it succeeded.
    virtual bool createBackupSilentMode(const std::string& accountPrimaryKey) = 0;
    // A backup when one is due: true at once when the profile has a backup from today, else
    // whether the one made now succeeded. A service that keeps no backup days makes one each
    // time.
    virtual bool createBackupIfNeed(const std::string& accountPrimaryKey) {
        return createBackupSilentMode(accountPrimaryKey);
    }
};

// Spotlight indexing, statement import and the Today extension.
class ProfileIndexingServices {
public:
    virtual ~ProfileIndexingServices() = default;
    virtual void cancelAllOperations() = 0;
};
class ProfileStatementServices {
public:
    virtual ~ProfileStatementServices() = default;
    // Builds the hash file of imported OFX statements when it does not exist yet.
    virtual void firstLoadOfOfxFiles(DatabaseProvider& provider) = 0;
    // Finishes what a statement or CSV import stopped halfway still owes the ledger.
    virtual void finishInterruptedImports(DatabaseProvider& /*provider*/) {}
};
class ProfileWidgetServices {
public:
    virtual ~ProfileWidgetServices() = default;
    // Applies what the Today extension wrote back to the open profile.
    virtual void performChangesFromTodayWidget() = 0;
};

// The registered implementations. Copy current(), set the members of your layer, setCurrent().
struct ProfileDatabaseHooks {
    // Makes the settings store of a profile on its "SettingsData.plist".
    std::function<std::shared_ptr<ProfileSettingsStore>(const std::filesystem::path&)>
        makeSettingsHandler;
    // Makes the formatters of a profile when its provider is made.
    std::function<std::shared_ptr<ProfileFormatters>()> makeFormatters;
    std::shared_ptr<ProfileJournalServices> journal;
    std::shared_ptr<ProfileReferenceListServices> referenceLists;
    std::shared_ptr<ProfileCategoryServices> categories;
    std::shared_ptr<ProfileTransactionServices> transactions;
    std::shared_ptr<ProfileShellServices> shell;
    std::shared_ptr<ProfileBackupServices> backups;
    std::shared_ptr<ProfileIndexingServices> indexing;
    std::shared_ptr<ProfileStatementServices> statements;
    std::shared_ptr<ProfileWidgetServices> widgets;

    static ProfileDatabaseHooks current();
    static void setCurrent(ProfileDatabaseHooks hooks);
};

}  // namespace orv
