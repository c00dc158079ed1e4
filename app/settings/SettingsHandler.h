#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/settings/ReportFilterSettings.h"
#include "app/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace orv {

class Categories;
class Periodicity;

// The profile's settings object: the report and export filters (ReportFilterSettings), and the
// settings of the profile outside them: review bookkeeping and the app-load count, the Today
// widget's allowance, the default categories, account and transaction type of new entries, the
// budget (sorting, display, the period and its begin dates mirrored through the iCloud
// key-value store, the default periodicity), list periods, flags and hints, the online-banking
// provider and a few values nothing interprets. Every key, its store, default and save mode is
// declared once in ProfileSettingsKeys.
//
// It is the settings store the profile's database provider makes and holds
// (ProfileSettingsStore; registerWithProfileDatabases).
//
// Loading a profile's file:
// - a missing file gives empty settings and writes nothing;
// - a file that is not a dictionary property list is moved aside (kept as
//   "SettingsData.plist.unreadable-<seconds>", and logged) and replaced by
//   one holding only "ShowCategoryListHint" = 0;
// - then the budget periods mirrored by other devices are adopted, without
//   notice.
class SettingsHandler : public ReportFilterSettings, public ProfileSettingsStore {
public:
    static constexpr const char* kGoalsSectionHintHiddenDidChangeNotification =
        "GoalsSectionHintHiddenDidChangeNotification";
    static constexpr const char* kDidChangeBudgetPeriodNotification =
        "DidChangeBudgetPeriodNotification";

    static std::shared_ptr<SettingsHandler> initWithSettingsFilePath(std::filesystem::path path);
    // Has every profile database make its settings object here (makeSettingsHandler).
    static void registerWithProfileDatabases();

    // Writes the file and does nothing else.
    void saveDataQuiet();

    // MARK: Review bookkeeping and the app-load count

    // Setting a date also records it for the last opened profile; none stores "".
    std::optional<fnd::Date> dateOfFirstAskForReview() const;
    void setDateOfFirstAskForReview(const std::optional<fnd::Date>& date);
    bool needReviewAppear() const;
    void setNeedReviewAppear(bool value);
    std::optional<fnd::Date> dateOfLastAppLoads() const;
    void setDateOfLastAppLoads(const std::optional<fnd::Date>& date);
    int64_t countOfAppLoads() override;
    // Not 0 also stores now as the last app load; 0 clears it.
    void setCountOfAppLoads(int64_t count);
    // Counts today's load (once a calendar day, with at least 5 transactions), caps at 4 and
    // sets 4 where the edition rule says so. Runs on a background queue.
    void incCountOfAppLoads() override;
    // The date of the last review-related mark of the last opened profile.
    void setRateAppearForProfile(const std::optional<fnd::Date>& date);
    std::optional<fnd::Date> getRateAppearForProfile() const;
    // This device's review record in the iCloud key-value store.
    void setRated();
    void clearDictionaryOfReviewiniCloud();
    // The latest review date of any device's record.
    std::optional<fnd::Date> lastDateOfAllReviewDates() const;

    // MARK: Today widget

    int64_t getTodayWidgetTransactionsCount() const;
    void setTodayWidgetTransactionsCount(int64_t count);

    // MARK: Default categories, account and type (none removes the entry)

    std::shared_ptr<Categories> incomeCategory() const;
    void setIncomeCategory(const std::shared_ptr<Categories>& category);
    std::shared_ptr<Categories> outcomeCategory() const;
    void setOutcomeCategory(const std::shared_ptr<Categories>& category);
    std::shared_ptr<Categories> saleAssetsCategory() const;
    void setSaleAssetsCategory(const std::shared_ptr<Categories>& category);
    std::shared_ptr<Categories> paidAssetsCategory() const;
    void setPaidAssetsCategory(const std::shared_ptr<Categories>& category);
    std::shared_ptr<Categories> saleLiabilitiesCategory() const;
    void setSaleLiabilitiesCategory(const std::shared_ptr<Categories>& category);
    std::shared_ptr<Categories> paidLiabilitiesCategory() const;
    void setPaidLiabilitiesCategory(const std::shared_ptr<Categories>& category);
    // The stored texts unchanged ("" while absent); "" removes the entry.
    std::string incomeCategoryPrimaryKey() override;
    void setIncomeCategoryPrimaryKey(const std::string& key) override;
    std::string outcomeCategoryPrimaryKey() override;
    void setOutcomeCategoryPrimaryKey(const std::string& key) override;
    // The account of the last saved transaction, deleted or not.
    std::shared_ptr<Balance> balance() const;
    void setBalance(const std::shared_ptr<Balance>& account);
    // The type of the last saved transaction, else the expense type.
    std::shared_ptr<TransactionType> transactionType() const;
    // Stores only a transaction type with a primary key; anything else changes nothing.
    void setTransactionType(const fnd::ObjectPtr& type);

    // MARK: Budget

    int64_t budgetIncomeSorting() const;
    void setBudgetIncomeSorting(int64_t sorting);
    int64_t budgetOutcomeSorting() const;
    void setBudgetOutcomeSorting(int64_t sorting);
    int64_t budgetShowType() const;
    void setBudgetShowType(int64_t type);
    // Budget period types 1 to 6; also mirrored to the iCloud key-value store.
    int64_t budgetFiltrPeriod() const;
    void setBudgetFiltrPeriod(int64_t type);
    // The begin date of the type's current period, at the start of its local day. Stored in
    // global time, so every time zone reads the same calendar day; mirrored.
    std::optional<fnd::Date> budgetPeriodBeginDate(int64_t type);
    void setBudgetPeriodBeginDate(const std::optional<fnd::Date>& date, int64_t type);
    // Removes the typed begin date from the file only.
    void removeBudgetPeriodBeginDateForPeriodType(int64_t type);
    void updateBudgetPeriodFromiCloud(bool notify, const std::string& accountPK) override;
    // A new periodicity from "Periodicity", else the older "PeriodicityType", else monthly.
    std::shared_ptr<Periodicity> periodicityType() const;
    // Stored with the count 1 unless custom.
    void setPeriodicityType(const std::shared_ptr<Periodicity>& periodicity);

    // MARK: Transaction-list period and calendars (saved quietly)

    int64_t transactionFiltrPeriod() const;
    void setTransactionFiltrPeriod(int64_t type);
    // None is ignored by the setters.
    fnd::Date transactionPeriodBeginDate() const;
    void setTransactionPeriodBeginDate(const std::optional<fnd::Date>& date);
    fnd::Date transactionPeriodEndDate() const;
    void setTransactionPeriodEndDate(const std::optional<fnd::Date>& date);
    // Calendar days from the begin to the end date, both included.
    int64_t transactionPeriodLenght() const;
    bool showCalendar() const;
    void setShowCalendar(bool show);
    bool showBillMainderCalendar() const;
    void setShowBillMainderCalendar(bool show);

    // MARK: Other periods, list flags and hints

    int64_t filtrPeriod() const;
    void setFiltrPeriod(int64_t period);
    fnd::Date periodBeginDate() const;
    void setPeriodBeginDate(const std::optional<fnd::Date>& date);
    fnd::Date periodEndDate() const;
    void setPeriodEndDate(const std::optional<fnd::Date>& date);
    int64_t periodLenght() const;
    // The calendar days from begin to end plus 1; 1 without an end.
    static int64_t periodLenght(fnd::Date beginDate, const std::optional<fnd::Date>& endDate);
    int64_t searchType() const;
    void setSearchType(int64_t type);
    bool showDeletedRecords() const;
    void setShowDeletedRecords(bool show);
    // Always YES, whatever is stored.
    bool showBalanceAdjasment() const;
    void setShowBalanceAdjasment(bool show);
    bool showPlanTransactions() const;
    void setShowPlanTransactions(bool show);
    bool showEmailMessage() const;
    void setShowEmailMessage(bool show);
    bool isGoalsNewBadgeHidden() const;
    void setGoalsNewBadgeHidden(bool hidden);
    // The setter then posts kGoalsSectionHintHiddenDidChangeNotification (this object as
    // sender).
    bool isGoalsSectionHintHidden() const;
    void setGoalsSectionHintHidden(bool hidden);
    bool isOnlineBankingHintHidden() const;
    void setOnlineBankingHintHidden(bool hidden);
    bool isSyncHintHidden() const;
    void setSyncHintHidden(bool hidden);
    static bool isTipsAndRecommendationsEnabled();
    static void setIsTipsAndRecommendationsEnabled(bool enabled);

    // MARK: Online banking and planned-transaction clean-up

    // "Plaid" or "SaltEdge"; none when not chosen (or not a text).
    std::optional<std::string> currentOBProvider() const;
    void setCurrentOBProvider(const std::optional<std::string>& provider);
    std::optional<fnd::Date> lastOptimizePlanTransactionsDate() const;
    void setLastOptimizePlanTransactionsDate(const std::optional<fnd::Date>& date);

    // MARK: Other per-profile values

    bool showNotificationCountMessage() const;
    void setShowNotificationCountMessage(bool show);
    // YES for any stored value.
    bool showNotificationPeriodicityMessage() const;
    void setShowNotificationPeriodicityMessage(bool show);
    // Whatever is stored, of any kind.
    fnd::Value dateSendFlurryStatistics() const;
    void setDateSendFlurryStatistics(const std::optional<fnd::Date>& date);
    fnd::Value lastUpdateBankInfoAppVersion() const;
    void setLastUpdateBankInfoAppVersion(const std::optional<std::string>& version);
    static std::string lastDirectConnectKey(const std::string& accountKey);
    fnd::Value lastDirectConnectDateForCashFlowPK(const std::string& accountKey) const;
    void setLastDirectConnectDate(const std::optional<fnd::Date>& date,
                                  const std::string& accountKey);
    bool openMoreSectionInTransaction() const;
    void setOpenMoreSectionInTransaction(bool open);
    int64_t countDirectConnectButtonTap() const;
    void setCountDirectConnectButtonTap(int64_t count);
    // The version text; another kind reads as none (a version change to the provider).
    std::optional<std::string> lastVersionNumber() override;
    void setLastVersionNumber(const std::string& version) override;
    // Device-to-device sync always backs up first.
    bool createBackupBeforeSync() const { return true; }

    // MARK: What the profile's database provider asks of its settings store

    void setFirstRunGuideNeedShow(bool show) override;
    void setShowiCloudVersionWarning(bool show) override;
    // Kept in memory only, like the version warning.
    void setShowiCloudLabelTitle(bool show) override;
    bool showiCloudLabelTitle() const;
    bool autoUpdateCurrency() override;
    void setAutoUpdateCurrency(bool value) override;
    int32_t repeatTransactionsCount() override;
    void setLanguage(const std::string& languageCode) override;
    std::string currentLocaleIdentifier() override;

    std::string className() const override { return "SettingsHandler"; }

protected:
    SettingsHandler() = default;

private:
    std::optional<fnd::Date> storedDate(const SettingsKey& key) const;
    void setOptionalDate(const SettingsKey& key, const std::optional<fnd::Date>& date);
    std::shared_ptr<Categories> category(const SettingsKey& key) const;
    void setCategory(const SettingsKey& key, const std::shared_ptr<Categories>& category);
    std::string budgetPeriodBeginDateKey(int64_t type) const;
    std::string mirroredBudgetPeriodBeginDateKey(const std::string& accountPK, int64_t type) const;

    std::atomic<bool> showiCloudLabelTitle_{false};
};

}  // namespace orv
