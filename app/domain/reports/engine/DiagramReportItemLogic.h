#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/reports/engine/AssetsReportItem.h"
#include "app/domain/reports/engine/DebtBalanceReportFilter.h"
#include "app/domain/reports/engine/CashFlowBalanceChanges.h"
#include "app/domain/reports/engine/DiagramReportItem.h"
#include "app/domain/reports/engine/FutureBalanceReportItem.h"
#include "app/domain/reports/engine/FutureBalanceValueReportItem.h"
#include "app/domain/reports/engine/ReportGoal.h"
#include "app/domain/reports/engine/ReportCondition.h"
#include "app/domain/reports/engine/ReportItem.h"
#include "app/domain/reports/engine/ReportParameters.h"
#include "app/domain/reports/engine/ReportTransaction.h"
#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Date.h"

namespace orv {

class Balance;
class BudgetReportItem;
class Categories;
class Currency;
class DatabaseProvider;
class PlannedOccurrenceViews;
class SettingsHandler;
class Transaction;

// The report engine of an open profile: turns its ledger into report rows. It keeps nothing
// between calls but the planned report's series (dataForPlannedOccurrences), which it drops
// once the profile's database changes: each computation reads the report filters from the
// profile's settings afresh,
// runs on the calling thread and answers new rows the caller owns. Amounts are in the profile's
// default currency (divided by their currency's rate); dates compare in whole seconds. No
// computation reports an error: a failed read gives fewer rows (logged at the debug level).
//
// It is the logic of DiagramReportItem (getLogicForType), made on first use and released with
// the profile.
class DiagramReportItemLogic : public BaseLogic {
public:
    static constexpr const char* kModelClass = "DiagramReportItem";
    using DiagramItems = std::vector<DiagramReportItemPtr>;
    using ReportItems = std::vector<ReportItemPtr>;
    using Transactions = std::vector<std::shared_ptr<Transaction>>;
    using Accounts = std::vector<std::shared_ptr<Balance>>;
    // Whether the first row goes before the second.
    using Ordering = std::function<bool(const DiagramReportItem&, const DiagramReportItem&)>;

    // Keys of the fixed roots.
    static constexpr const char* kIncomeRootKey = "52B22FC3-E2D0-4F36-BFE7-6EE18D1330A5";
    static constexpr const char* kOutcomeRootKey = "FF4F0C7A-3EEF-46DB-B04A-A8E0944101C8";
    static constexpr const char* kAssetsRootKey = "81995467-E93A-4757-9A00-CAF96AE9A30A";
    static constexpr const char* kLiabilitiesRootKey = "CBEA098A-7F0A-481C-B73B-A85C1F9BCC66";
    static constexpr const char* kCashFlowGroupKey = "0339D489-BA54-44D8-8672-FA95C2E84FA3";
    static constexpr const char* kOtherAssetsGroupKey = "4B824375-FFCD-4466-8778-2A76DF9E35FC";
    static constexpr const char* kCreditCardGroupKey = "F2709B91-28EC-451A-94FA-5AC77480BBC3";
    static constexpr const char* kOtherLiabilitiesGroupKey = "A133BC65-FA20-491D-92C2-99289E09DAAC";

    DiagramReportItemLogic(const std::shared_ptr<BaseProvider>& provider,
                           const std::string& objectClass);

    // Declares the report row classes, names this logic for DiagramReportItem and registers how
    // it is made; the program's start-up and the tests call it once.
    static void registerLogic();

    // MARK: Parameters

    // The filters of the income and expense, transactions and export reports, read now.
    ReportParameters reportParameters();
    // The filters and period of the planned-transactions report, read now.
    ReportParameters plannedReportParameters();

    // MARK: Trees

    // The rows for a pie or legend: rows whose share of the total (plan or fact figures) is
    // above 4.5 % copied in the report palette colour of their position, the others of a
    // positive figure folded into one others row, all sorted by the figure descending.
    static DiagramItems sortedArrayByAsc(const DiagramItems& rows, bool isPlan);
    // Fact descending, then plan descending.
    static Ordering sortedDescriptors();
    // Depth first: a row with children becomes the sum of its children's plans and facts, and
    // its children are sorted by `ordering`.
    static void sortItem(const DiagramReportItemPtr& row, const Ordering& ordering);
    static void reSortItem(const DiagramReportItemPtr& row);
    // For each category with a plan or fact in the period (every one with `addZero`), a row of
    // its budget figures in `currency`, coloured by position, sorted by sortedDescriptors.
    DiagramItems arrayDiagramItemByCategoryArray(
        const std::vector<std::shared_ptr<Categories>>& categories, bool addZero,
        fnd::Date beginDate, fnd::Date endDate, const std::shared_ptr<Currency>& currency);
    // The income and expense totals of two row lists as two rows.
    static DiagramItems arrayDiagramItemByPieViewWith(const DiagramItems& incomeItems,
                                                      const DiagramItems& outcomeItems);

    // MARK: Transaction conditions

    static ReportCondition conditionStringTransactionForReport(const ReportConditionLists& lists,
                                                               bool allowEmptyCategory,
                                                               int64_t clearedTransaction,
                                                               bool onlyRegister);
    // The condition of the report filters (lines without category allowed).
    ReportCondition conditionStringTransactionForReportOnlyRegister(bool onlyRegister);
    // The same without the account filter.
    ReportCondition conditionStringTransactionForReportOnlyRegisterWithOutCash(bool onlyRegister);

    // MARK: Income and expense

    // The income root and the expense root of the report period, broken down by category
    // (a subcategory under its parent) and, with grouping, first by payee, class or user.
    DiagramItems dataFactReport();

    // MARK: Assets and liabilities

    // The assets tree and the liabilities tree: every account's balance from the registered
    // transactions dated at or before `date` (all of them without one).
    ReportItems dataAssetsLiabilities(const std::optional<fnd::Date>& date);
    // One row per account (only those of `filter` when it is not empty) with its stored
    // balance in the default currency.
    static ReportItems arrayAssetsLiabilitiesForSourceBalanceArray(const Accounts& accounts,
                                                                   const Accounts& filter);
    // A row's total, stored in it: its own value for a leaf, else the sum of its children's.
    static double calcSumForReportSubItem(const ReportItemPtr& row);
    // The same for a tree of debts: a leaf counts by its magnitude, so a card's balance adds to
    // a loan whatever its sign; the leaves keep their own values.
    static double calcDebtSumForReportSubItem(const ReportItemPtr& row);
    // Sorts the children by value descending and colours each by its position, on every level.
    static void setColorForReportSubItem(const ReportItemPtr& row);
    // Registered transactions of the report period with a split line in the category, or of the
    // liability account, under the report filters; newest first.
    Transactions getTransactionArrayByCategoryPrimaryKeyForReportAssets(const std::string& key);
    Transactions getTransactionArrayByLiabilitesPrimaryKeyForReport(const std::string& key);
    // One row per other-asset account in list order, with its stored balance.
    std::vector<AssetsReportItemPtr> dataAssetCashFlow();
    static std::shared_ptr<AssetIncomeOutcomeReportItem>
    getAsetsIncomeOutcomeReportItemAtPrimaryKey(
        const std::string& key,
        const std::vector<std::shared_ptr<AssetIncomeOutcomeReportItem>>& items);

    // MARK: Transaction lists

    // The registered transactions of the report filters, system kinds left out, newest first.
    Transactions dataTransactions();
    // The same under given parameters (a snapshot of the filters) instead of the stored ones.
    Transactions dataTransactions(const ReportParameters& parameters);
    // The occurrences of the planned-transactions report's period, never before today, under
    // its filters; oldest first.
    Transactions dataForPlannedTransactions();
    // The same occurrences as views of the records they come from, in the same order: what
    // a list or a printed report reads, without a record made for each date. The series'
    // records and dates are kept for the next call while the database stays unchanged
    // (PlannedOccurrenceViews).
    std::vector<TransactionLogic::OccurrenceView> dataForPlannedOccurrences();
    // The registered transactions of the report filters with the system kinds, each with its
    // date and source account, in the selection's order.
    std::vector<ReportTransactionPtr> dataQIF();
    std::vector<ReportTransactionPtr> dataCSV();
    // Whether a list is expressed in the default currency: yes when it is empty or two rows
    // name different accounts; no when its first row has no account or all rows with an
    // account share the first row's.
    static bool isDefaultCurrency(const std::vector<ReportTransactionPtr>& rows);
    // The currency of the first row's account; the default one for an empty list or a first
    // row without account.
    std::shared_ptr<Currency> getCurrency(const std::vector<ReportTransactionPtr>& rows);

    // MARK: Plan versus actual

    // The income root and the expense root of the period's plans beside their actual amounts,
    // by category and, with the report's grouping, first by payee, class or user.
    DiagramItems dataPlanActual(fnd::Date beginDate, fnd::Date endDate);
    void fillDiagramReportItemGroupByCategory(const DiagramReportItemPtr& root, fnd::Date beginDate,
                                              fnd::Date endDate, bool isIncome);
    // The group rows of one side; the placeholder's class (Payee, ClassType or User) chooses
    // the grouping.
    DiagramItems subItems(const std::shared_ptr<BaseObject>& placeholder, fnd::Date beginDate,
                          fnd::Date endDate, bool isIncome);
    int64_t needReviewAppear() const { return needReviewAppear_; }
    void setNeedReviewAppear(int64_t value) { needReviewAppear_ = value; }

    // MARK: Balance series

    using SeriesRows = std::vector<FutureBalanceReportItemPtr>;
    using SeriesValues = std::vector<FutureBalanceValueReportItemPtr>;
    // The accounts of the future-balance report over the saved period, with plans.
    SeriesRows dataFutureBalance();
    SeriesRows dataFutureBalanceForCashFlows(const Accounts& accounts);
    SeriesRows dataFutureBalanceForPeriodFrom(fnd::Date from, fnd::Date to,
                                              const Accounts& accounts);
    // One row per distinct account (input order, later duplicates dropped): its balance at the
    // end of every day from `from` (a day's start) to `to`, in the default currency; with
    // plans, overdue occurrences land on the first day after today and future ones on theirs.
    SeriesRows dataFutureBalanceForPeriodFrom(fnd::Date from, fnd::Date to,
                                              const Accounts& accounts, bool usePlanTransaction);
    // One row adding up the rows day by day along the first row's days; empty for no rows.
    SeriesRows dataMergeFutureBalance(const SeriesRows& rows);
    static SeriesRows dataOnlyCheckedFutureBalance(const SeriesRows& rows);
    // All accounts merged over the 31 days up to today, without plans.
    SeriesRows dataFutureBalanceForWatch();
    // Every change of the accounts' balances from registered transactions dated up to `to`
    // (earlier ones at `from`), in date order.
    std::vector<CashFlowBalanceChanges> balanceChangesFromDate(fnd::Date from, fnd::Date to,
                                                               const Accounts& accounts);
    // The occurrences from `from` (the distant past without one) to `to` of the planned rows
    // touching the row's account. `condition` is SQL text the engine itself supplies.
    Transactions arrayPlannedTransaction(const FutureBalanceReportItemPtr& row,
                                         const std::string& condition,
                                         std::optional<fnd::Date> from, fnd::Date to);
    static double localChangeBalance(const Transaction& transaction,
                                     const FutureBalanceReportItem& row);
    static double planChangeBalance(const Transaction& transaction,
                                    const FutureBalanceReportItem& row);
    // Fills the row's values per cash-flow period of the saved report period (days, weeks or
    // months by its length) with the period's planned amounts added.
    void fillDataFutureBalanceItem(const FutureBalanceReportItemPtr& row);
    static double transactionSum(const Transaction& transaction,
                                 const std::vector<std::shared_ptr<Categories>>& categories);

    // MARK: Net worth and debt balance

    // The merged day values of the net-worth accounts over the saved period; none without a
    // merged row.
    std::optional<SeriesValues> dataNetWorthReport();
    SeriesRows dataDebtBalanceReportWithFilter(const DebtBalanceReportFilter& filter);
    static uint64_t calendarUnitForReportPeriodicityType(int64_t periodicityType);
    // Day values grouped into calendar units, each group holding its last day's balance, after
    // a leading point with the first day's; the day values themselves for the day unit.
    static SeriesValues groupedValues(const SeriesValues& values, uint64_t unit);

    // MARK: Goals

    using GoalDays = std::vector<std::shared_ptr<BudgetReportItem>>;
    // Types 0 and 1: the merged day values (as FutureBalanceValueReportItem) of the goal's
    // accounts, type 1 negated; types 2 and 3: the category day items; none for other types.
    std::optional<std::vector<std::shared_ptr<DateReportItem>>> reportDataForGoal(
        const ReportGoal& goal, fnd::Date from, fnd::Date to);
    GoalDays reportDataForGoal(const ReportGoal& goal, fnd::Date from, fnd::Date to,
                               const std::vector<std::shared_ptr<Categories>>& categories,
                               int64_t flowType);

    // MARK: Review prompt

    // Whether the income and expense report may lead to the store review request.
    // Reads the budgeted category counts from the open profile.
    static bool needShowReview(const ReportItemPtr& incomeItem, const ReportItemPtr& outcomeItem);
    static bool needShowReview(const ReportItemPtr& incomeItem, const ReportItemPtr& outcomeItem,
                               const std::shared_ptr<BaseProvider>& profile);
    // The rules over the report's income and expense category counts and the budgeted ones.
    static bool needShowReview(int64_t incomeCount, int64_t outcomeCount,
                               int64_t budgetedIncomeCount, int64_t budgetedOutcomeCount);

    std::string className() const override { return "DiagramReportItemLogic"; }

private:
    std::shared_ptr<DatabaseProvider> databaseProvider() const;
    std::shared_ptr<SettingsHandler> settings() const;
    std::shared_ptr<Currency> defaultCurrency() const;
    Transactions transactionsOf(const ReportParameters& parameters,
                                const std::vector<int32_t>& classTypes, bool showSystem);
    Transactions accountHistory(const std::string& keyCondition, const std::string& key);
    SeriesRows seriesForSavedPeriod(const Accounts& accounts, bool usePlanTransaction);
    // Cash accounts, credit cards, other assets and other liabilities, in that order.
    Accounts accountsOfEveryKind();

    int64_t needReviewAppear_ = 0;
    // The planned report's series, kept from one list to the next.
    std::shared_ptr<PlannedOccurrenceViews> plannedViews_;
};

}  // namespace orv
