/*
 * Lays out the stored settings of a profile as one macro table, from which ProfileSettingsKeys
 * makes its constants. A row is plain text until the struct hands the table to ORV_SETTINGS_KEYS,
 * so it may use the aliases, entry names and month functions declared there. Each row starts from
 * file, inner or keyValue for the store, and the chained calls add the stored form, default or
 * notice. The quoted names are the identity of saved data: renaming a constant touches code only,
 * while a new text leaves earlier values unread.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/settings/SettingsKey.h"

// The keys of one profile's settings, each declared once (see SettingsKey): the constant, the
// type its accessors read and write, then its store and stored name, how its setter saves, the
// form its value is stored in and its default. Keys in the profile's file unless declared in
// another store; numbers and flags of the file are stored as 32-bit integers unless declared
// otherwise. The accessors of the settings object (SettingsHandler, ReportFilterSettings,
// BaseSettingsHandler) read and write these keys and spell no key, default or save mode.
// clang-format off
#define ORV_PROFILE_SETTINGS_KEYS(KEY)                                                             \
    /* Review bookkeeping and the app-load count */                                                \
    KEY(kDateOfFirstAskForReview, Day,                                                             \
        file("dateOfFirstAskForReview", S::Plain).noneStoredAsEmptyText())                        \
    KEY(kNeedReviewAppear, bool, file("needReviewAppear", S::Plain).byDefault(false))              \
    KEY(kDateOfLastAppLoads, Day, inner("dateOfLastAppLoads").noneStoredAsEmptyText())             \
    KEY(kCountOfAppLoads, int64_t, inner("countOfAppLoads").byDefault(0))                          \
    /* One entry per profile, named by the profile's primary key */                               \
    KEY(kRateAppearForProfile, Day, inner("").atRunTimeNames())                                    \
    /* One record per device, named by the device identifier */                                   \
    KEY(kReviewRecord, fnd::Value, keyValue("").atRunTimeNames())                                  \
    /* Older forms of the review record, only ever removed */                                     \
    KEY(kOldReviewDictionary, fnd::Value, keyValue("dictionaryOfReviewView"))                      \
    KEY(kOldReviewFailureDate, fnd::Value, keyValue(kReviewFailureDate))                           \
                                                                                                   \
    /* Today widget */                                                                             \
    KEY(kTodayWidgetTransactionsCount, int64_t,                                                    \
        file("twTransactionsCount", S::Plain).byDefault(3))                                        \
                                                                                                   \
    /* Default categories, account and transaction type (primary-key texts) */                    \
    KEY(kIncomeCategory, Text, file("IncomeCategoryPrimaryKey", S::Plain))                         \
    KEY(kOutcomeCategory, Text, file("OutcomeCategoryPrimaryKey", S::Plain))                       \
    KEY(kSaleAssetsCategory, Text, file("SaleAssetsCategoryPrimaryKey", S::Plain))                 \
    KEY(kPaidAssetsCategory, Text, file("PaidAssetsCategoryPrimaryKey", S::Plain))                 \
    KEY(kSaleLiabilitiesCategory, Text, file("SaleLiabilitiesCategoryPrimaryKey", S::Plain))       \
    KEY(kPaidLiabilitiesCategory, Text, file("PaidLiabilitiesCategoryPrimaryKey", S::Plain))       \
    KEY(kBalance, Text, file("CashFlowPrimaryKey", S::Plain))                                      \
    KEY(kTransactionType, Text, file("TransactionType", S::Plain))                                 \
                                                                                                   \
    /* Budget */                                                                                   \
    KEY(kBudgetIncomeSorting, int64_t, file("BudgetIncomeSorting", S::Notify).byDefault(5))        \
    KEY(kBudgetOutcomeSorting, int64_t, file("BudgetOutcomeSorting", S::Notify).byDefault(5))      \
    KEY(kBudgetShowType, int64_t, file("budgetShowType", S::Notify).byDefault(0))                  \
    KEY(kBudgetPeriod, int64_t, file("budgetPeriod", S::Notify).byDefault(4))                      \
    /* Typed begin dates: "budgetPeriodBeginDate_<period key>"; the name alone is the older */    \
    /* single begin date, moved to the typed key on first read */                                 \
    KEY(kBudgetPeriodBeginDate, Day, file("budgetPeriodBeginDate", S::Notify).atRunTimeNames())    \
    /* The mirrors in the iCloud key-value store: "budgetPeriod_<profile>" (32-bit) and */        \
    /* "budgetPBD_<profile>_<short period key>" */                                                \
    KEY(kMirroredBudgetPeriod, int64_t,                                                            \
        keyValue("budgetPeriod").as(Kind::Int32).atRunTimeNames())                                 \
    KEY(kMirroredBudgetPeriodBeginDate, Day, keyValue("budgetPBD").atRunTimeNames())               \
    /* The default periodicity, and its older top-level form (only read) */                       \
    KEY(kPeriodicity, fnd::Value, file("Periodicity", S::Plain))                                   \
    KEY(kOldPeriodicityType, int64_t, file(kPeriodicityType, S::None).byDefault(4))                \
                                                                                                   \
    /* Transaction-list period and calendars (saved quietly) */                                    \
    KEY(kTransactionFiltrPeriod, int64_t, file("TransactionFiltrPeriod", S::Quiet).byDefault(2))   \
    KEY(kTransactionPeriodBeginDate, fnd::Date,                                                    \
        file("TransactionPeriodBeginDate", S::Quiet).byDefault(&monthBeginDate))                   \
    KEY(kTransactionPeriodEndDate, fnd::Date,                                                      \
        file("TransactionPeriodEndDate", S::Quiet).byDefault(&monthEndDate))                       \
    KEY(kShowCalendar, bool, file("ShowCalendar", S::Quiet).byDefault(true))                       \
    KEY(kShowBillMainderCalendar, bool, file("ShowBillMainderCalendar", S::Quiet).byDefault(true)) \
                                                                                                   \
    /* Other periods, list flags and hints */                                                     \
    KEY(kFiltrPeriod, int64_t, file("FiltrPeriod", S::Notify).byDefault(2))                        \
    KEY(kPeriodBeginDate, fnd::Date,                                                               \
        file("PeriodBeginDate", S::Notify).byDefault(&monthBeginDate))                             \
    KEY(kPeriodEndDate, fnd::Date, file("PeriodEndDate", S::Notify).byDefault(&monthEndDate))      \
    KEY(kSearchType, int64_t, file("SearchType", S::Notify).byDefault(1))                          \
    KEY(kShowDeletedRecords, bool, file("ShowDeletedRecords", S::Plain).byDefault(false))          \
    /* Stored, but its getter always answers YES */                                                \
    KEY(kShowBalanceAdjasment, bool, file("ShowBalanceAdjasment", S::Notify))                      \
    KEY(kShowPlanTransactions, bool, file("ShowPlanTransactions", S::Notify).byDefault(false))     \
    KEY(kShowCategoryListHint, bool, file("ShowCategoryListHint", S::Plain).byDefault(true))       \
    KEY(kShowEmailMessage, bool, file("ShowEmailMessage", S::Notify).byDefault(true))              \
    KEY(kGoalsNewBadgeHidden, bool, inner("GoalsNewBadgeHiddenKey").byDefault(false))              \
    KEY(kGoalsSectionHintHidden, bool, inner("GoalsSectionHintHiddenKey").byDefault(false))        \
    KEY(kOnlineBankingHintHidden, bool, inner("OnlineBankingHintHiddenKey").byDefault(false))      \
    KEY(kSyncHintHidden, bool, inner("SyncHintHiddenKey").byDefault(false))                        \
    KEY(kTipsAndRecommendationsEnabled, bool,                                                      \
        inner("TipsAndRecommendationsEnabledKey").byDefault(true))                                 \
    KEY(kSalesAndPromotionsEnabled, bool,                                                          \
        inner("SalesAndPromotionsEnabledKey").byDefault(false))                                    \
    KEY(kSalesAndPromotionsRequestShown, bool,                                                     \
        inner("SalesAndPromotionsRequestShown").byDefault(false))                                  \
    KEY(kGdprRestrictiCloud, bool, inner("gdprRestrictiCloud").byDefault(false))                   \
                                                                                                   \
    /* Online banking and planned-transaction clean-up */                                          \
    KEY(kCurrentOBProvider, Text, inner("CurrentOBProvider"))                                      \
    KEY(kLastOptimizePlanTransactionsDate, Day,                                                    \
        file("OVOptimizePlanTransactionsLastDateKey", S::Plain).as(Kind::Real))                    \
                                                                                                   \
    /* Other per-profile values (saved plainly) */                                                 \
    KEY(kShowNotificationCountMessage, bool,                                                       \
        file("ShowNotificationCountMessage", S::Plain).byDefault(false))                           \
    /* Any stored value answers YES */                                                             \
    KEY(kShowNotificationPeriodicityMessage, bool,                                                 \
        file("ShowNotificationPeriodicityMessage", S::Plain))                                      \
    /* Read as whatever is stored */                                                               \
    KEY(kDateSendFlurryStatistics, fnd::Value, file("DateSendFlurryStatistics", S::Plain))         \
    KEY(kLastUpdateBankInfoAppVersion, fnd::Value, file("LastUpdateBankInfoAppVersion", S::Plain)) \
    /* One date per account: "lastDirectConnectDateForCashFlowPK<account key>" */                 \
    KEY(kLastDirectConnectDate, fnd::Value,                                                        \
        file("lastDirectConnectDateForCashFlowPK", S::Plain).atRunTimeNames())                     \
    KEY(kOpenMoreSectionInTransaction, bool,                                                       \
        file("OpenMoreSectionInTransaction", S::Plain).byDefault(false))                           \
    KEY(kCountDirectConnectButtonTap, int64_t,                                                     \
        file("CountDirectConnectButtonTap", S::Plain).byDefault(0))                                \
    KEY(kLastVersionNumber, Text, file("LastVersionNumber", S::Plain))                             \
                                                                                                   \
    /* Report filters: lists of primary-key texts */                                               \
    /* Stored with the future-balance accounts, which save; the notice follows */                 \
    KEY(kReportsCashFlow, fnd::Value, file("ReportsCashFlow", S::None).withFilterNotice())         \
    KEY(kReportsCategory, fnd::Value, file("ReportsCategory", S::Notify).withFilterNotice())       \
    KEY(kReportsPayee, fnd::Value, file("ReportsPayee", S::Notify).withFilterNotice())             \
    KEY(kReportsClassType, fnd::Value, file("ReportsClassType", S::Notify).withFilterNotice())     \
    KEY(kReportsUser, fnd::Value, file("ReportsUser", S::Notify).withFilterNotice())               \
    KEY(kReportsTransactionType, fnd::Value,                                                       \
        file("ReportsTransactionType", S::Notify).withFilterNotice())                              \
    KEY(kFutureBalanceArray, fnd::Value, file("FutureBalanceArray", S::Notify).withFilterNotice()) \
    KEY(kNetWorthBalanceArray, fnd::Value,                                                         \
        file("netWorthBalanceArray", S::Notify).withFilterNotice())                                \
    KEY(kReportsPlannedCashFlow, fnd::Value,                                                       \
        file("ReportsPlannedCashFlow", S::Plain).withFilterNotice())                               \
    KEY(kReportsPlannedCategory, fnd::Value,                                                       \
        file("ReportsPlannedCategory", S::Notify).withFilterNotice())                              \
    KEY(kReportsPlannedPayee, fnd::Value,                                                          \
        file("ReportsPlannedPayee", S::Notify).withFilterNotice())                                 \
    KEY(kReportsPlannedClassType, fnd::Value,                                                      \
        file("ReportsPlannedClassType", S::Notify).withFilterNotice())                             \
    KEY(kReportsPlannedTransactionType, fnd::Value,                                                \
        file("ReportsPlannedTransactionType", S::Notify).withFilterNotice())                       \
    KEY(kDebtBalanceArray, fnd::Value, file("DebtBalanceArray", S::Plain).withFilterNotice())      \
    KEY(kExportCashFlow, fnd::Value, file("ExportCashFlow", S::Plain))                             \
    KEY(kExportCategory, fnd::Value, file("ExportCategory", S::Plain))                             \
    KEY(kExportPayee, fnd::Value, file("ExportPayee", S::Plain))                                   \
    KEY(kExportClassType, fnd::Value, file("ExportClassType", S::Plain))                           \
    KEY(kExportUser, fnd::Value, file("ExportUser", S::Plain))                                     \
    KEY(kExportTransactionType, fnd::Value, file("ExportTransactionType", S::Plain))               \
                                                                                                   \
    /* Report filters: single values and options */                                                \
    KEY(kReportsClearedType, int64_t,                                                              \
        file("ReportsClearedType", S::Notify).byDefault(0).withFilterNotice())                     \
    KEY(kReportsPlannedClearedType, int64_t,                                                       \
        file("ReportsPlannedClearedType", S::Notify).byDefault(0).withFilterNotice())              \
    KEY(kReportsGroup, int64_t, file("ReportsGroup", S::Notify).byDefault(0).withFilterNotice())   \
    KEY(kReportsShowHiddenAccounts, bool,                                                          \
        file("reportsShowHiddenAccounts", S::Plain).as(Kind::Bool).byDefault(true)                 \
            .withFilterNotice())                                                                   \
    KEY(kFutureBalanceShowMergedData, bool,                                                        \
        file("FutureBalanceShowMergedData", S::Plain).byDefault(false).withFilterNotice())         \
    KEY(kExportType, int64_t, file("ExportType", S::Notify).byDefault(3).withFilterNotice())       \
    KEY(kExportClearedType, int64_t, file("ExportClearedType", S::Notify).byDefault(0))            \
    KEY(kQifAccountType, int64_t, file("QifAccountType", S::Plain).byDefault(0))                   \
    KEY(kQifDateFormatType, int64_t, file("QIFDateFormatType", S::Plain).byDefault(0))             \
                                                                                                   \
    /* Report periods */                                                                           \
    KEY(kReportsPeriodType, int64_t,                                                               \
        file("ReportsPeriodType", S::Plain).as(Kind::Int64).byDefault(-1))                         \
    KEY(kReportsCustomBeginDate, Day, file("ReportsCustomBeginDate", S::Plain))                    \
    KEY(kReportsCustomEndDate, Day, file("ReportsCustomEndDate", S::Plain))                        \
    KEY(kPlanTransactionsReportPeriodType, int64_t,                                                \
        file("PeriodPlannedType", S::Plain).as(Kind::Int64).byDefault(-1))                         \
    KEY(kPlanTransactionsReportBeginDate, Day, file("PeriodPlannedBeginDate", S::Plain))           \
    KEY(kPlanTransactionsReportEndDate, Day, file("PeriodPlannedEndDate", S::Plain))               \
    /* Texts "yyyy-MM-dd HH:mm:ss ZZ" in UTC ("" for none); the current month's bounds while */   \
    /* absent */                                                                                   \
    KEY(kExportBeginDate, fnd::Value, file("ExportBeginDate", S::Plain).byDefault(&monthBegin))    \
    KEY(kExportEndDate, fnd::Value, file("ExportEndDate", S::Plain).byDefault(&monthEnd))          \
                                                                                                   \
    /* Debt-balance report */                                                                      \
    /* Whole seconds since 1970 as reals; 0 is none */                                             \
    KEY(kDebtBalanceBeginDate, fnd::Value,                                                         \
        file("PeriodDebtBalanceBeginDate", S::Plain).withFilterNotice())                           \
    KEY(kDebtBalanceEndDate, fnd::Value,                                                           \
        file("PeriodDebtBalanceEndDate", S::Plain).withFilterNotice())                             \
    /* An index -1 to 4 of the period types; absent answers the type 7 (last 90 days) */          \
    KEY(kDebtBalancePeriodType, Number, file("PeriodTypeDebtBalance", S::Plain).withFilterNotice())\
    KEY(kDebtBalanceShowMergedData, bool,                                                          \
        file("DebtBalanceShowMergedData", S::Plain).as(Kind::Bool).byDefault(true)                 \
            .withFilterNotice())                                                                   \
    KEY(kDebtBalanceShowHiddenAccounts, bool,                                                      \
        file("DebtBalanceShowHiddenAccounts", S::Plain).as(Kind::Bool).byDefault(false)            \
            .withFilterNotice())                                                                   \
    KEY(kDebtBalancePeriodicity, Number,                                                           \
        file("DebtBalancePeriodicity", S::Plain).withFilterNotice())
// clang-format on

namespace orv {

// Gives the table's short words their meaning: the rows write S, Kind, Day, Text and Number
// unqualified, so the aliases stand before the expansion. Day, Text and Number are optionals and
// can answer that nothing is stored, whereas a bare type needs a value: kReportsCustomBeginDate is
// a Day without a default, kPeriodBeginDate an fnd::Date that falls back to the month. Kind
// overrides the stored form: kReportsShowHiddenAccounts is written as a Bool, while
// kShowDeletedRecords, without an override, becomes a 32-bit integer. Changing an override alters
// the form under a name that may already hold the other.
struct ProfileSettingsKeys {
    using S = SettingsSave;
    using Kind = SettingsKind;
    using Day = std::optional<fnd::Date>;
    using Text = std::optional<std::string>;
    using Number = std::optional<int64_t>;

    // Computed defaults: the first and the last day of the current month.
    static fnd::Date monthBeginDate();
    // Default of the end-date rows typed fnd::Date, kTransactionPeriodEndDate and kPeriodEndDate.
    // The table passes the address of this function and not a date, so no particular month is
    // fixed in a row. Begin and end are separate keys and fall back separately: with a begin of 10
    // March stored, no end stored and the current month being May, the begin is read as 10 March
    // and the end as the last day of May. Code that sets such a period therefore has to store both
    // bounds if they are to belong together.
    static fnd::Date monthEndDate();
    // Same date as monthBeginDate, wrapped because kExportBeginDate is typed fnd::Value where the
    // other begin-date rows with a default are typed fnd::Date. The wrapping keeps it a date,
    // while stored entries of that key are texts, so a reader of the row can meet three forms:
    // with nothing stored it gets this date value, with a stored bound a text in the UTC format,
    // and with a bound set to none an empty text. Code that parses the answer has to look at its
    // kind first, since a date value is not a text to parse.
    static fnd::Value monthBegin() { return fnd::Value(monthBeginDate()); }
    // End bound of the export period, for kExportEndDate. An empty text in that key is a stored
    // value and not an absence, so an end that was cleared stays cleared; the end of the current
    // month comes back once the entry itself is gone. Other rows mark a missing date differently:
    // kDateOfFirstAskForReview and kDateOfLastAppLoads are declared noneStoredAsEmptyText,
    // kDebtBalanceEndDate uses the real 0, and kReportsCustomEndDate declares neither. A value
    // copied from one row to another therefore has to be converted, or a 0 could be taken for the
    // start of 1970 instead of none.
    static fnd::Value monthEnd() { return fnd::Value(monthEndDate()); }

    // The entries of the review record and of the default periodicity.
    static constexpr const char* kReviewCanReview = "canReview";
    // Names an entry at two levels. Inside a review record, the value that kReviewRecord keeps
    // under the device identifier, it sits beside canReview; on its own it is also the stored name
    // of kOldReviewFailureDate, the older form in the same key-value store. Changing the text
    // therefore affects both: dates in existing records are no longer found, and removal through
    // the old key misses the entry it is meant to clear. If the record's entry ever needs another
    // name, the old row must keep the present text, so give each its own constant first.
    static constexpr const char* kReviewFailureDate = "dateOfLastReviewFailure";
    // Serves as an entry of the kPeriodicity value and as the whole stored name of
    // kOldPeriodicityType, so "PeriodicityType" can stand in the profile's file directly or one
    // level down inside "Periodicity". S::None suits the older row, which is only read, and its
    // default answers 4 when the file has no such name. That 4 belongs to the older row alone:
    // kPeriodicity declares no default, so with neither form stored its reader has to allow for an
    // absent record. Keep the constant above the table's expansion, where the row uses it by name.
    static constexpr const char* kPeriodicityType = "PeriodicityType";
    // Entry of the kPeriodicity value with no stored name of its own, unlike the type, which has
    // an older form in the file. The table knows only the record as one fnd::Value: the row gives
    // neither the kinds of its entries nor defaults for them. Changing this entry therefore means
    // taking the whole record, replacing the entry and storing the record again; storing a record
    // that holds nothing but the new entry would drop the type and the count.
    static constexpr const char* kPeriodicityCustom = "PeriodicityCustom";
    // Entry of the same record as PeriodicityType and PeriodicityCustom. A record without it still
    // counts as a stored value, so no default of a row steps in: given a record holding only
    // PeriodicityType 4, kPeriodicity answers that record and the count is simply missing. Code
    // that reads the entry has to allow for this. The three texts are part of the saved data, so
    // new spellings would leave the entries of existing records unread.
    static constexpr const char* kPeriodicityCount = "PeriodicityCount";

    // Hands over the table by name; ORV_SETTINGS_KEYS supplies the KEY that each row calls. Rows
    // with atRunTimeNames have no complete name here: kLastDirectConnectDate gets the account key
    // appended, and kMirroredBudgetPeriod an underscore and the profile. kReportsCashFlow takes
    // S::None because it is stored together with the future-balance accounts, whose save covers
    // both; code that stores it alone has to see to the saving. In the table every line but the
    // last needs its trailing backslash, and comments need the block form, since a line comment
    // would swallow the rows after it.
    ORV_SETTINGS_KEYS(ORV_PROFILE_SETTINGS_KEYS)
};

}  // namespace orv
