#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/transactions/TransactionCollaborator.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/Date.h"

namespace orv {

// Frequent-transaction suggestions of the transaction logic (TransactionSuggestions.cpp).
//
// A suggestion copies an expense or income the user enters regularly and has not yet
// entered, planned or dismissed in the current day, week, fortnight or month. The history
// is grouped by category set key: the category keys of a transaction's lines sorted by
// plain comparison and joined without separator (a category used by two lines occurs
// twice). Only live registered (class 0) expenses and incomes make up the history; the
// empty key never counts. Dates bind as whole seconds; a begin bound is included, an end
// bound is not. Nothing is cached: every call reads afresh.
class TransactionSuggestions : public TransactionCollaborator {
public:
    // One transaction of the history.
    struct FrequentEntry {
        std::string transaction;
        fnd::Date date;
        std::string categoryPK;
    };
    // How often a category set key occurred, and the transaction that stands for it.
    struct FrequentCount {
        std::string transaction;
        int64_t count = 0;
    };
    struct FrequentTransactionCount {
        TransactionPtr transaction;
        int64_t count = 0;
    };
    using FrequentKeys = std::vector<std::string>;
    // By category set key, ascending.
    using FrequentCounts = std::map<std::string, FrequentCount>;
    using FrequentTransactionCounts = std::map<std::string, FrequentTransactionCount>;

    // At most "RepeatTransactionsCount" suggestions (none, and no statement run, for 0), never
    // of a key the shown transactions have. Phases, each stopping once the list is full: keys
    // entered twice or more yesterday and not yet as often today (entered or planned), then
    // keys of at least 4 of the last 7 days, of each of the last 3 weeks, of each of the 3
    // fortnights before last week and of each of the last 3 months that are not yet entered or
    // planned in the current period. Within a phase keys are taken in ascending order; a key
    // taken once is excluded from the later phases, even when its transaction can no longer
    // be loaded. Reads only, and takes no lock of the planner lists (no statement runs under
    // getTransactionLock).
    TransactionList frequentTransactionsExeptPlan(const TransactionList& shownTransactions);
    // The category set key: none without lines, the one line's category (none without one),
    // else the keys of the lines that have a category.
    static std::optional<std::string> splitPrimaryKeyForTransaction(const Transaction& transaction);
    // A new, unsaved suggestion (class 5) from a stored transaction: no description or check
    // number, a new key, a periodicity of its own and no link to a plan's occurrence.
    static TransactionPtr frequentTransactionCopy(const TransactionPtr& transaction);
    // Prepared and bound statements of the history rows (the whole row), the deleted rows, the
    // (transaction, category) rows and the (transaction, category, date) rows, one a split
    // line; none when preparing or binding fails. The caller steps and finalises them.
    StatementPtr statementForFrequentTransactions(fnd::Date begin, fnd::Date end);
    // Up to the start of tomorrow.
    StatementPtr statementForFrequentTransactions(fnd::Date begin);
    StatementPtr statementForDeletedFrequentTransactions(fnd::Date begin, fnd::Date end);
    StatementPtr statementForFrequentTransactionsCategory(fnd::Date begin, fnd::Date end);
    StatementPtr statementForFrequentTransactionsCategoryDate(fnd::Date begin, fnd::Date end);
    // The deleted registered expenses and incomes of the period (dismissed suggestions).
    TransactionList getDeletedFrequentTransactionsFrom(fnd::Date begin, fnd::Date end);
    // The history of the period, one entry a transaction, less the empty key, the excluded
    // keys and those already present; by date, then transaction key.
    std::vector<FrequentEntry> frequentCategoryDateTransactionArray(
        fnd::Date begin, fnd::Date end, const FrequentKeys& categories,
        const FrequentKeys& currentCategories);
    // The distinct category set keys of the period's history, ascending, less the empty key
    // and the excluded ones; up to the start of tomorrow in the second form.
    FrequentKeys frequentCategoryTransactionArray(fnd::Date begin, fnd::Date end,
                                                  const FrequentKeys& categories);
    FrequentKeys frequentCategoryTransactionArray(fnd::Date begin, const FrequentKeys& categories);
    // Today's planned transactions and occurrences and dismissed suggestions, counted by the
    // set of their distinct categories (expenses and incomes only).
    std::map<std::string, int64_t> frequentPlannedCategoryTransactionDictionaryForHourly();
    // The same keys for the period of the type (1 today, 2 this week, 3 last and this week,
    // 4 this month; none for another), one a transaction, less those already present.
    FrequentKeys frequentPlannedCategoryTransactionArrayForPeriod(
        int32_t periodType, const FrequentKeys& currentCategories);
    // The number of consecutive windows ending at the anchor (`periodCount` windows of
    // `unitCount` calendar units each) in which each key occurred, with the latest transaction
    // of the key. Windows include both ends; a date on the boundary of two belongs to the
    // earlier one.
    FrequentCounts frequentPreviousPeriodArray(fnd::Date anchor, uint64_t calendarUnit,
                                               int64_t unitCount, const FrequentKeys& categories,
                                               const FrequentKeys& currentCategories,
                                               int64_t periodCount);
    // The transactions counted by key, less none, the empty key and the excluded keys; the
    // last transaction of a key stands for it.
    static FrequentTransactionCounts dictionaryCategoryCountForArray(
        const TransactionList& transactions, const FrequentKeys& exceptCategoryArray);
    // Those counts over `countPeriod` consecutive periods of `increaseCountPeriodDate` units
    // ending at the anchor, summed by key, with the transaction of the latest period.
    FrequentTransactionCounts dictionaryCategoryCountFrom(fnd::Date anchor,
                                                          const FrequentKeys& exceptCategoryArray,
                                                          int64_t countPeriod,
                                                          uint64_t calendarUnit,
                                                          int64_t increaseCountPeriodDate);
    // The history rows of the period as transactions (up to the start of tomorrow without an
    // end), less those of no key, the empty key or an excluded key.
    TransactionList frequentTransactionsArray(fnd::Date begin, std::optional<fnd::Date> end,
                                              const FrequentKeys& exceptCategories);
    // The distinct keys of the transactions in first-seen order; `except` changes nothing.
    static FrequentKeys arrayCategoryPrimaryKeyFromTransactionArray(
        const TransactionList& transactions, const FrequentKeys& except);
    // The transaction's date moved by the period: 0 an hour, 1 a day, 2 seven days, 3 fourteen
    // days, 4 a month; unchanged for another period.
    static std::optional<fnd::Date> dateForFrequentTransaction(const Transaction& transaction,
                                                               int64_t period);

protected:
    explicit TransactionSuggestions(TransactionLogic& logic) : TransactionCollaborator(logic) {}
};

}  // namespace orv
