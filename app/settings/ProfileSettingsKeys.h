#pragma once

#include "app/settings/SettingsKey.h"

namespace orv {

// The keys of one profile's settings, each declared once: its store, the kind its setter
// stores, its default and how its setter saves (notify, plain, quiet, defaults or none, and
// the report-filter notice). The accessors of the settings object (SettingsHandler,
// ReportFilterSettings, BaseSettingsHandler) read these declarations and spell no key, default
// or save mode themselves. Keys in the file unless declared in another store.
struct ProfileSettingsKeys {
    using K = SettingsKey;
    using S = SettingsSave;
    using Kind = SettingsKind;

    // Computed defaults: the first and the last day of the current month.
    static fnd::Value monthBeginDate();
    static fnd::Value monthEndDate();

    // MARK: Review bookkeeping and the app-load count

    static constexpr K kDateOfFirstAskForReview =
        K::file("dateOfFirstAskForReview", S::Plain).as(Kind::Object);
    static constexpr K kNeedReviewAppear = K::file("needReviewAppear", S::Plain).byDefault(false);
    static constexpr K kDateOfLastAppLoads = K::inner("dateOfLastAppLoads");
    static constexpr K kCountOfAppLoads = K::inner("countOfAppLoads").as(Kind::Int64).byDefault(0);
    // One entry per profile, named by the profile's primary key.
    static constexpr K kRateAppearForProfile = K::inner("");
    // One record per device, named by the device identifier; its two entries.
    static constexpr K kReviewRecord = K::keyValue("");
    static constexpr const char* kReviewCanReview = "canReview";
    static constexpr const char* kReviewFailureDate = "dateOfLastReviewFailure";
    // Older forms of the review record, only ever removed.
    static constexpr K kOldReviewDictionary = K::keyValue("dictionaryOfReviewView");
    static constexpr K kOldReviewFailureDate = K::keyValue(kReviewFailureDate);

    // MARK: Today widget

    static constexpr K kTodayWidgetTransactionsCount =
        K::file("twTransactionsCount", S::Plain).byDefault(3);

    // MARK: Default categories, account and transaction type (primary-key texts)

    static constexpr K kIncomeCategory =
        K::file("IncomeCategoryPrimaryKey", S::Plain).as(Kind::Object);
    static constexpr K kOutcomeCategory = kIncomeCategory.renamed("OutcomeCategoryPrimaryKey");
    static constexpr K kSaleAssetsCategory =
        kIncomeCategory.renamed("SaleAssetsCategoryPrimaryKey");
    static constexpr K kPaidAssetsCategory =
        kIncomeCategory.renamed("PaidAssetsCategoryPrimaryKey");
    static constexpr K kSaleLiabilitiesCategory =
        kIncomeCategory.renamed("SaleLiabilitiesCategoryPrimaryKey");
    static constexpr K kPaidLiabilitiesCategory =
        kIncomeCategory.renamed("PaidLiabilitiesCategoryPrimaryKey");
    static constexpr K kBalance = kIncomeCategory.renamed("CashFlowPrimaryKey");
    static constexpr K kTransactionType = kIncomeCategory.renamed("TransactionType");

    // MARK: Budget

    static constexpr K kBudgetIncomeSorting =
        K::file("BudgetIncomeSorting", S::Notify).byDefault(5);
    static constexpr K kBudgetOutcomeSorting = kBudgetIncomeSorting.renamed("BudgetOutcomeSorting");
    static constexpr K kBudgetShowType = K::file("budgetShowType", S::Notify).byDefault(0);
    static constexpr K kBudgetPeriod = K::file("budgetPeriod", S::Notify).byDefault(4);
    // Typed begin dates: "budgetPeriodBeginDate_<period key>"; the name alone is the older
    // single begin date, moved to the typed key on first read.
    static constexpr K kBudgetPeriodBeginDate =
        K::file("budgetPeriodBeginDate", S::Notify).as(Kind::Object);
    // The mirrors in the iCloud key-value store: "budgetPeriod_<profile>" (32-bit) and
    // "budgetPBD_<profile>_<short period key>".
    static constexpr K kMirroredBudgetPeriod = K::keyValue("budgetPeriod").as(Kind::Int32);
    static constexpr K kMirroredBudgetPeriodBeginDate = K::keyValue("budgetPBD");
    // The default periodicity, and its older top-level form (only read).
    static constexpr K kPeriodicity = K::file("Periodicity", S::Plain).as(Kind::Object);
    static constexpr const char* kPeriodicityType = "PeriodicityType";
    static constexpr const char* kPeriodicityCustom = "PeriodicityCustom";
    static constexpr const char* kPeriodicityCount = "PeriodicityCount";
    static constexpr K kOldPeriodicityType = K::file(kPeriodicityType, S::None).byDefault(4);

    // MARK: Transaction-list period and calendars (saved quietly)

    static constexpr K kTransactionFiltrPeriod =
        K::file("TransactionFiltrPeriod", S::Quiet).byDefault(2);
    static constexpr K kTransactionPeriodBeginDate =
        K::file("TransactionPeriodBeginDate", S::Quiet).as(Kind::Object).byDefault(&monthBeginDate);
    static constexpr K kTransactionPeriodEndDate =
        K::file("TransactionPeriodEndDate", S::Quiet).as(Kind::Object).byDefault(&monthEndDate);
    static constexpr K kShowCalendar = K::file("ShowCalendar", S::Quiet).byDefault(true);
    static constexpr K kShowBillMainderCalendar = kShowCalendar.renamed("ShowBillMainderCalendar");

    // MARK: Other periods, list flags and hints

    static constexpr K kFiltrPeriod = K::file("FiltrPeriod", S::Notify).byDefault(2);
    static constexpr K kPeriodBeginDate =
        K::file("PeriodBeginDate", S::Notify).as(Kind::Object).byDefault(&monthBeginDate);
    static constexpr K kPeriodEndDate =
        K::file("PeriodEndDate", S::Notify).as(Kind::Object).byDefault(&monthEndDate);
    static constexpr K kSearchType = K::file("SearchType", S::Notify).byDefault(1);
    static constexpr K kShowDeletedRecords =
        K::file("ShowDeletedRecords", S::Plain).byDefault(false);
    // Stored, but its getter always answers YES.
    static constexpr K kShowBalanceAdjasment = K::file("ShowBalanceAdjasment", S::Notify);
    static constexpr K kShowPlanTransactions =
        K::file("ShowPlanTransactions", S::Notify).byDefault(false);
    static constexpr K kShowCategoryListHint =
        K::file("ShowCategoryListHint", S::Plain).byDefault(true);
    static constexpr K kShowEmailMessage = K::file("ShowEmailMessage", S::Notify).byDefault(true);
    static constexpr K kGoalsNewBadgeHidden =
        K::inner("GoalsNewBadgeHiddenKey").as(Kind::Bool).byDefault(false);
    static constexpr K kGoalsSectionHintHidden =
        kGoalsNewBadgeHidden.renamed("GoalsSectionHintHiddenKey");
    static constexpr K kOnlineBankingHintHidden =
        kGoalsNewBadgeHidden.renamed("OnlineBankingHintHiddenKey");
    static constexpr K kSyncHintHidden = kGoalsNewBadgeHidden.renamed("SyncHintHiddenKey");
    static constexpr K kTipsAndRecommendationsEnabled =
        K::inner("TipsAndRecommendationsEnabledKey").as(Kind::Bool).byDefault(true);

    // MARK: Online banking and planned-transaction clean-up

    static constexpr K kCurrentOBProvider = K::inner("CurrentOBProvider");
    static constexpr K kLastOptimizePlanTransactionsDate =
        K::file("OVOptimizePlanTransactionsLastDateKey", S::Plain).as(Kind::Real);

    // MARK: Other per-profile values (saved plainly)

    static constexpr K kShowNotificationCountMessage =
        K::file("ShowNotificationCountMessage", S::Plain).byDefault(false);
    // Any stored value answers YES.
    static constexpr K kShowNotificationPeriodicityMessage =
        K::file("ShowNotificationPeriodicityMessage", S::Plain);
    static constexpr K kDateSendFlurryStatistics =
        K::file("DateSendFlurryStatistics", S::Plain).as(Kind::Object);
    static constexpr K kLastUpdateBankInfoAppVersion =
        kDateSendFlurryStatistics.renamed("LastUpdateBankInfoAppVersion");
    // One date per account: "lastDirectConnectDateForCashFlowPK<account key>".
    static constexpr K kLastDirectConnectDate =
        kDateSendFlurryStatistics.renamed("lastDirectConnectDateForCashFlowPK");
    static constexpr K kOpenMoreSectionInTransaction =
        K::file("OpenMoreSectionInTransaction", S::Plain).byDefault(false);
    static constexpr K kCountDirectConnectButtonTap =
        K::file("CountDirectConnectButtonTap", S::Plain).byDefault(0);
    static constexpr K kLastVersionNumber = kDateSendFlurryStatistics.renamed("LastVersionNumber");

    // MARK: Report filters: lists of primary-key texts

    static constexpr K kReportsList = K::file("", S::Notify).as(Kind::Object).withFilterNotice();
    // Stored with the future-balance accounts, which save; the notice follows.
    static constexpr K kReportsCashFlow = kReportsList.renamed("ReportsCashFlow").savedAs(S::None);
    static constexpr K kReportsCategory = kReportsList.renamed("ReportsCategory");
    static constexpr K kReportsPayee = kReportsList.renamed("ReportsPayee");
    static constexpr K kReportsClassType = kReportsList.renamed("ReportsClassType");
    static constexpr K kReportsUser = kReportsList.renamed("ReportsUser");
    static constexpr K kReportsTransactionType = kReportsList.renamed("ReportsTransactionType");
    static constexpr K kFutureBalanceArray = kReportsList.renamed("FutureBalanceArray");
    static constexpr K kNetWorthBalanceArray = kReportsList.renamed("netWorthBalanceArray");
    static constexpr K kReportsPlannedCashFlow =
        kReportsList.renamed("ReportsPlannedCashFlow").savedAs(S::Plain);
    static constexpr K kReportsPlannedCategory = kReportsList.renamed("ReportsPlannedCategory");
    static constexpr K kReportsPlannedPayee = kReportsList.renamed("ReportsPlannedPayee");
    static constexpr K kReportsPlannedClassType = kReportsList.renamed("ReportsPlannedClassType");
    static constexpr K kReportsPlannedTransactionType =
        kReportsList.renamed("ReportsPlannedTransactionType");
    static constexpr K kDebtBalanceArray =
        kReportsList.renamed("DebtBalanceArray").savedAs(S::Plain);
    static constexpr K kExportList = K::file("", S::Plain).as(Kind::Object);
    static constexpr K kExportCashFlow = kExportList.renamed("ExportCashFlow");
    static constexpr K kExportCategory = kExportList.renamed("ExportCategory");
    static constexpr K kExportPayee = kExportList.renamed("ExportPayee");
    static constexpr K kExportClassType = kExportList.renamed("ExportClassType");
    static constexpr K kExportUser = kExportList.renamed("ExportUser");
    static constexpr K kExportTransactionType = kExportList.renamed("ExportTransactionType");

    // MARK: Report filters: single values and options

    static constexpr K kReportsClearedType =
        K::file("ReportsClearedType", S::Notify).byDefault(0).withFilterNotice();
    static constexpr K kReportsPlannedClearedType =
        kReportsClearedType.renamed("ReportsPlannedClearedType");
    static constexpr K kReportsGroup = kReportsClearedType.renamed("ReportsGroup");
    static constexpr K kReportsShowHiddenAccounts = K::file("reportsShowHiddenAccounts", S::Plain)
                                                        .as(Kind::Bool)
                                                        .byDefault(true)
                                                        .withFilterNotice();
    static constexpr K kFutureBalanceShowMergedData =
        K::file("FutureBalanceShowMergedData", S::Plain).byDefault(false).withFilterNotice();
    static constexpr K kExportType =
        K::file("ExportType", S::Notify).byDefault(3).withFilterNotice();
    static constexpr K kExportClearedType = K::file("ExportClearedType", S::Notify).byDefault(0);
    static constexpr K kQifAccountType = K::file("QifAccountType", S::Plain).byDefault(0);
    static constexpr K kQifDateFormatType = K::file("QIFDateFormatType", S::Plain).byDefault(0);

    // MARK: Report periods

    static constexpr K kReportsPeriodType =
        K::file("ReportsPeriodType", S::Plain).as(Kind::Int64).byDefault(-1);
    static constexpr K kReportsCustomBeginDate =
        K::file("ReportsCustomBeginDate", S::Plain).as(Kind::Object);
    static constexpr K kReportsCustomEndDate =
        kReportsCustomBeginDate.renamed("ReportsCustomEndDate");
    static constexpr K kPlanTransactionsReportPeriodType =
        kReportsPeriodType.renamed("PeriodPlannedType");
    static constexpr K kPlanTransactionsReportBeginDate =
        kReportsCustomBeginDate.renamed("PeriodPlannedBeginDate");
    static constexpr K kPlanTransactionsReportEndDate =
        kReportsCustomBeginDate.renamed("PeriodPlannedEndDate");
    // Texts "yyyy-MM-dd HH:mm:ss ZZ" in UTC; the current month's bounds while absent.
    static constexpr K kExportBeginDate =
        K::file("ExportBeginDate", S::Plain).as(Kind::Object).byDefault(&monthBeginDate);
    static constexpr K kExportEndDate =
        K::file("ExportEndDate", S::Plain).as(Kind::Object).byDefault(&monthEndDate);

    // MARK: Debt-balance report

    // Whole seconds since 1970 as reals; 0 is none.
    static constexpr K kDebtBalanceBeginDate =
        K::file("PeriodDebtBalanceBeginDate", S::Plain).as(Kind::Real).withFilterNotice();
    static constexpr K kDebtBalanceEndDate =
        kDebtBalanceBeginDate.renamed("PeriodDebtBalanceEndDate");
    // An index -1 to 4 of the period types; absent answers the type 7 (last 90 days).
    static constexpr K kDebtBalancePeriodType =
        K::file("PeriodTypeDebtBalance", S::Plain).withFilterNotice();
    static constexpr K kDebtBalanceShowMergedData = K::file("DebtBalanceShowMergedData", S::Plain)
                                                        .as(Kind::Bool)
                                                        .byDefault(true)
                                                        .withFilterNotice();
    static constexpr K kDebtBalanceShowHiddenAccounts =
        kDebtBalanceShowMergedData.renamed("DebtBalanceShowHiddenAccounts").byDefault(false);
    static constexpr K kDebtBalancePeriodicity =
        K::file("DebtBalancePeriodicity", S::Plain).withFilterNotice();
};

}  // namespace orv
