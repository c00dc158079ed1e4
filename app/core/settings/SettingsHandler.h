#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/settings/ProfileSettingsKeys.h"
#include "app/core/settings/ReportFilterSettings.h"
#include "app/core/settings/SettingsStores.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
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
    using Keys = ProfileSettingsKeys;

public:
    static constexpr NotificationName kGoalsSectionHintHiddenDidChangeNotification =
        notifications::kGoalsSectionHintHiddenDidChangeNotification;
    static constexpr NotificationName kDidChangeBudgetPeriodNotification =
        notifications::kDidChangeBudgetPeriodNotification;

    static std::shared_ptr<SettingsHandler> initWithSettingsFilePath(std::filesystem::path path);
    // Has every profile database make its settings object here (makeSettingsHandler).
    static void registerWithProfileDatabases();

    // Writes the file and does nothing else.
    void saveDataQuiet();

    // MARK: Review bookkeeping and the app-load count

    // Setting a date also records it for the last opened profile; none stores "".
    std::optional<fnd::Date> dateOfFirstAskForReview() const {
        return get(Keys::kDateOfFirstAskForReview);
    }
    void setDateOfFirstAskForReview(const std::optional<fnd::Date>& date);
    bool needReviewAppear() const { return get(Keys::kNeedReviewAppear); }
    void setNeedReviewAppear(bool value) { set(Keys::kNeedReviewAppear, value); }
    std::optional<fnd::Date> dateOfLastAppLoads() const { return get(Keys::kDateOfLastAppLoads); }
    void setDateOfLastAppLoads(const std::optional<fnd::Date>& date);
    int64_t countOfAppLoads() override { return get(Keys::kCountOfAppLoads); }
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

    int64_t getTodayWidgetTransactionsCount() const {
        return get(Keys::kTodayWidgetTransactionsCount);
    }
    void setTodayWidgetTransactionsCount(int64_t count) {
        set(Keys::kTodayWidgetTransactionsCount, count);
    }

    // MARK: Default categories, account and type (none removes the entry)

    using CategoryPtr = std::shared_ptr<Categories>;
    CategoryPtr incomeCategory() const { return category(Keys::kIncomeCategory); }
    void setIncomeCategory(const CategoryPtr& c) { setCategory(Keys::kIncomeCategory, c); }
    CategoryPtr outcomeCategory() const { return category(Keys::kOutcomeCategory); }
    void setOutcomeCategory(const CategoryPtr& c) { setCategory(Keys::kOutcomeCategory, c); }
    CategoryPtr saleAssetsCategory() const { return category(Keys::kSaleAssetsCategory); }
    void setSaleAssetsCategory(const CategoryPtr& c) { setCategory(Keys::kSaleAssetsCategory, c); }
    CategoryPtr paidAssetsCategory() const { return category(Keys::kPaidAssetsCategory); }
    void setPaidAssetsCategory(const CategoryPtr& c) { setCategory(Keys::kPaidAssetsCategory, c); }
    CategoryPtr saleLiabilitiesCategory() const { return category(Keys::kSaleLiabilitiesCategory); }
    void setSaleLiabilitiesCategory(const CategoryPtr& c) {
        setCategory(Keys::kSaleLiabilitiesCategory, c);
    }
    CategoryPtr paidLiabilitiesCategory() const { return category(Keys::kPaidLiabilitiesCategory); }
    void setPaidLiabilitiesCategory(const CategoryPtr& c) {
        setCategory(Keys::kPaidLiabilitiesCategory, c);
    }
    // The stored texts unchanged ("" while absent); "" removes the entry.
    std::string incomeCategoryPrimaryKey() override {
        return primaryKeyText(Keys::kIncomeCategory);
    }
    void setIncomeCategoryPrimaryKey(const std::string& key) override {
        setPrimaryKeyText(Keys::kIncomeCategory, key);
    }
    std::string outcomeCategoryPrimaryKey() override {
        return primaryKeyText(Keys::kOutcomeCategory);
    }
    void setOutcomeCategoryPrimaryKey(const std::string& key) override {
        setPrimaryKeyText(Keys::kOutcomeCategory, key);
    }
    // The account of the last saved transaction, deleted or not.
    std::shared_ptr<Balance> balance() const;
    void setBalance(const std::shared_ptr<Balance>& account);
    // The type of the last saved transaction, else the expense type.
    std::shared_ptr<TransactionType> transactionType() const;
    // Stores only a transaction type with a primary key; anything else changes nothing.
    void setTransactionType(const fnd::ObjectPtr& type);

    // MARK: Budget

    int64_t budgetIncomeSorting() const { return get(Keys::kBudgetIncomeSorting); }
    void setBudgetIncomeSorting(int64_t sorting) { set(Keys::kBudgetIncomeSorting, sorting); }
    int64_t budgetOutcomeSorting() const { return get(Keys::kBudgetOutcomeSorting); }
    void setBudgetOutcomeSorting(int64_t sorting) { set(Keys::kBudgetOutcomeSorting, sorting); }
    int64_t budgetShowType() const { return get(Keys::kBudgetShowType); }
    void setBudgetShowType(int64_t type) { set(Keys::kBudgetShowType, type); }
    // Budget period types 1 to 6; also mirrored to the iCloud key-value store.
    int64_t budgetFiltrPeriod() const { return get(Keys::kBudgetPeriod); }
    void setBudgetFiltrPeriod(int64_t type);
    // The begin date of the type's current period, at the start of its local day. Stored in
    // global time, so every time zone reads the same calendar day; mirrored.
    std::optional<fnd::Date> budgetPeriodBeginDate(int64_t type);
    void setBudgetPeriodBeginDate(const std::optional<fnd::Date>& date, int64_t type);
    // Removes the typed begin date from the file only.
    void removeBudgetPeriodBeginDateForPeriodType(int64_t type) {
        set(Keys::kBudgetPeriodBeginDate, budgetPeriodBeginDateKey(type), std::nullopt);
    }
    void updateBudgetPeriodFromiCloud(bool notify, const std::string& accountPK) override;
    // A new periodicity from "Periodicity", else the older "PeriodicityType", else monthly.
    std::shared_ptr<Periodicity> periodicityType() const;
    // Stored with the count 1 unless custom.
    void setPeriodicityType(const std::shared_ptr<Periodicity>& periodicity);

    // MARK: Transaction-list period and calendars (saved quietly)

    int64_t transactionFiltrPeriod() const { return get(Keys::kTransactionFiltrPeriod); }
    void setTransactionFiltrPeriod(int64_t type) { set(Keys::kTransactionFiltrPeriod, type); }
    // None is ignored by the setters.
    fnd::Date transactionPeriodBeginDate() const { return get(Keys::kTransactionPeriodBeginDate); }
    void setTransactionPeriodBeginDate(const std::optional<fnd::Date>& date) {
        setUnlessNone(Keys::kTransactionPeriodBeginDate, date);
    }
    fnd::Date transactionPeriodEndDate() const { return get(Keys::kTransactionPeriodEndDate); }
    void setTransactionPeriodEndDate(const std::optional<fnd::Date>& date) {
        setUnlessNone(Keys::kTransactionPeriodEndDate, date);
    }
    // Calendar days from the begin to the end date, both included.
    int64_t transactionPeriodLenght() const {
        return periodLenght(transactionPeriodBeginDate(), transactionPeriodEndDate());
    }
    bool showCalendar() const { return get(Keys::kShowCalendar); }
    void setShowCalendar(bool show) { set(Keys::kShowCalendar, show); }
    bool showBillMainderCalendar() const { return get(Keys::kShowBillMainderCalendar); }
    void setShowBillMainderCalendar(bool show) { set(Keys::kShowBillMainderCalendar, show); }

    // MARK: Other periods, list flags and hints

    int64_t filtrPeriod() const { return get(Keys::kFiltrPeriod); }
    void setFiltrPeriod(int64_t period) { set(Keys::kFiltrPeriod, period); }
    fnd::Date periodBeginDate() const { return get(Keys::kPeriodBeginDate); }
    void setPeriodBeginDate(const std::optional<fnd::Date>& date) {
        setUnlessNone(Keys::kPeriodBeginDate, date);
    }
    fnd::Date periodEndDate() const { return get(Keys::kPeriodEndDate); }
    void setPeriodEndDate(const std::optional<fnd::Date>& date) {
        setUnlessNone(Keys::kPeriodEndDate, date);
    }
    int64_t periodLenght() const { return periodLenght(periodBeginDate(), periodEndDate()); }
    // The calendar days from begin to end plus 1; 1 without an end.
    static int64_t periodLenght(fnd::Date beginDate, const std::optional<fnd::Date>& endDate);
    int64_t searchType() const { return get(Keys::kSearchType); }
    void setSearchType(int64_t type) { set(Keys::kSearchType, type); }
    bool showDeletedRecords() const { return get(Keys::kShowDeletedRecords); }
    void setShowDeletedRecords(bool show) { set(Keys::kShowDeletedRecords, show); }
    // Always YES, whatever is stored: registers always show their balance adjustments.
    bool showBalanceAdjasment() const { return true; }
    void setShowBalanceAdjasment(bool show) { set(Keys::kShowBalanceAdjasment, show); }
    bool showPlanTransactions() const { return get(Keys::kShowPlanTransactions); }
    void setShowPlanTransactions(bool show) { set(Keys::kShowPlanTransactions, show); }
    bool showEmailMessage() const { return get(Keys::kShowEmailMessage); }
    void setShowEmailMessage(bool show) { set(Keys::kShowEmailMessage, show); }
    bool isGoalsNewBadgeHidden() const { return get(Keys::kGoalsNewBadgeHidden); }
    void setGoalsNewBadgeHidden(bool hidden) { set(Keys::kGoalsNewBadgeHidden, hidden); }
    // The setter then posts kGoalsSectionHintHiddenDidChangeNotification (this object as
    // sender).
    bool isGoalsSectionHintHidden() const { return get(Keys::kGoalsSectionHintHidden); }
    void setGoalsSectionHintHidden(bool hidden);
    bool isOnlineBankingHintHidden() const { return get(Keys::kOnlineBankingHintHidden); }
    void setOnlineBankingHintHidden(bool hidden) { set(Keys::kOnlineBankingHintHidden, hidden); }
    bool isSyncHintHidden() const { return get(Keys::kSyncHintHidden); }
    void setSyncHintHidden(bool hidden) { set(Keys::kSyncHintHidden, hidden); }
    static bool isTipsAndRecommendationsEnabled() {
        return SettingsStores::get(Keys::kTipsAndRecommendationsEnabled);
    }
    static void setIsTipsAndRecommendationsEnabled(bool enabled) {
        SettingsStores::set(Keys::kTipsAndRecommendationsEnabled, enabled);
    }
    // The signed-out consent to e-mails about sales and promotions; only the user's choice
    // changes it.
    static bool isSalesAndPromotionsEnabled() {
        return SettingsStores::get(Keys::kSalesAndPromotionsEnabled);
    }
    static void setIsSalesAndPromotionsEnabled(bool enabled) {
        SettingsStores::set(Keys::kSalesAndPromotionsEnabled, enabled);
    }
    // The start-up request for sales and promotions is due until it was shown once.
    static bool needShowSalesAndPromotions() {
        return !SettingsStores::get(Keys::kSalesAndPromotionsRequestShown);
    }
    static void setSalesAndPromotionsShowed() {
        SettingsStores::set(Keys::kSalesAndPromotionsRequestShown, true);
    }
    // The user's iCloud data is restricted (after a successful restriction, until lifted).
    static bool isiCloudDataRestricted() { return SettingsStores::get(Keys::kGdprRestrictiCloud); }
    static void setiCloudDataRestricted(bool restricted) {
        SettingsStores::set(Keys::kGdprRestrictiCloud, restricted);
    }

    // MARK: Online banking and planned-transaction clean-up

    // "Plaid" or "SaltEdge"; none when not chosen (or not a text).
    std::optional<std::string> currentOBProvider() const { return get(Keys::kCurrentOBProvider); }
    void setCurrentOBProvider(const std::optional<std::string>& provider) {
        set(Keys::kCurrentOBProvider, provider);
    }
    std::optional<fnd::Date> lastOptimizePlanTransactionsDate() const {
        return get(Keys::kLastOptimizePlanTransactionsDate);
    }
    void setLastOptimizePlanTransactionsDate(const std::optional<fnd::Date>& date) {
        set(Keys::kLastOptimizePlanTransactionsDate, date);
    }

    // MARK: Other per-profile values

    bool showNotificationCountMessage() const { return get(Keys::kShowNotificationCountMessage); }
    void setShowNotificationCountMessage(bool show) {
        set(Keys::kShowNotificationCountMessage, show);
    }
    // YES for any stored value.
    bool showNotificationPeriodicityMessage() const {
        return !stored(Keys::kShowNotificationPeriodicityMessage).isNull();
    }
    void setShowNotificationPeriodicityMessage(bool show) {
        set(Keys::kShowNotificationPeriodicityMessage, show);
    }
    // Whatever is stored, of any kind; none removes the entry.
    fnd::Value dateSendFlurryStatistics() const { return get(Keys::kDateSendFlurryStatistics); }
    void setDateSendFlurryStatistics(const std::optional<fnd::Date>& date) {
        set(Keys::kDateSendFlurryStatistics, valueOrNull(date));
    }
    fnd::Value lastUpdateBankInfoAppVersion() const {
        return get(Keys::kLastUpdateBankInfoAppVersion);
    }
    void setLastUpdateBankInfoAppVersion(const std::optional<std::string>& version) {
        set(Keys::kLastUpdateBankInfoAppVersion, valueOrNull(version));
    }
    static std::string lastDirectConnectKey(const std::string& accountKey) {
        return Keys::kLastDirectConnectDate.name + accountKey;
    }
    fnd::Value lastDirectConnectDateForCashFlowPK(const std::string& accountKey) const {
        return get(Keys::kLastDirectConnectDate, lastDirectConnectKey(accountKey));
    }
    void setLastDirectConnectDate(const std::optional<fnd::Date>& date,
                                  const std::string& accountKey) {
        set(Keys::kLastDirectConnectDate, lastDirectConnectKey(accountKey), valueOrNull(date));
    }
    bool openMoreSectionInTransaction() const { return get(Keys::kOpenMoreSectionInTransaction); }
    void setOpenMoreSectionInTransaction(bool open) {
        set(Keys::kOpenMoreSectionInTransaction, open);
    }
    int64_t countDirectConnectButtonTap() const { return get(Keys::kCountDirectConnectButtonTap); }
    void setCountDirectConnectButtonTap(int64_t count) {
        set(Keys::kCountDirectConnectButtonTap, count);
    }
    // The version text; another kind reads as none (a version change to the provider).
    std::optional<std::string> lastVersionNumber() override {
        return get(Keys::kLastVersionNumber);
    }
    void setLastVersionNumber(const std::string& version) override {
        set(Keys::kLastVersionNumber, version);
    }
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
    using PrimaryKeyText = SettingsKey<std::optional<std::string>>;
    CategoryPtr category(const PrimaryKeyText& key) const;
    void setCategory(const PrimaryKeyText& key, const CategoryPtr& category);
    std::string primaryKeyText(const PrimaryKeyText& key) const { return get(key).value_or(""); }
    void setPrimaryKeyText(const PrimaryKeyText& key, const std::string& text) {
        set(key, text.empty() ? std::nullopt : std::optional(text));
    }
    template <typename T>
    static fnd::Value valueOrNull(const std::optional<T>& value) {
        return value ? fnd::Value(*value) : fnd::Value();
    }
    std::string budgetPeriodBeginDateKey(int64_t type) const;
    std::string mirroredBudgetPeriodBeginDateKey(const std::string& accountPK, int64_t type) const;

    std::atomic<bool> showiCloudLabelTitle_{false};
};

}  // namespace orv
