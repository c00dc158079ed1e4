#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/core/journal/WriteOptions.h"
#include "app/core/model/Sync.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace orv {

class BaseGuideObject;
class BaseObject;
class Categories;
class Currency;
class Periodicity;
class PlanItem;
class SyncLogic;
class Transaction;

// How one received entry's merge ended: applied (YES); not applied, deferred for a missing
// record, or refused by the conflict rule (NO, what was written stays); or failed (NO,
// everything the entry wrote is rolled back).
enum class MergeOutcome { Applied, NotApplied, Deferred, RefusedByDate, Failed };

// What the merge of received journal entries needs of the table logics above the journal. Each
// table logic implements its interface beside its BaseLogic (or BaseSyncLogic) base; the merge
// reaches it through the provider's getLogicForType and a cast, so a logic that lacks it is
// treated like a missing one.

// The currency logic (not journaled: the default currency is its one journal entry).
class CurrencyMergeLogic {
public:
    virtual ~CurrencyMergeLogic() = default;
    // The profile's currency with that code, or none.
    virtual std::shared_ptr<Currency> currencyWithKey(const std::string& key) = 0;
    // Makes the currency the default one without writing a journal entry.
    virtual fnd::Status editDefaultCurrencyWithoutSync(
        const std::shared_ptr<Currency>& currency) = 0;
    // Adds the currency to the profile.
    virtual fnd::Status addCurrency(const std::shared_ptr<Currency>& currency) = 0;
};

// The account logic: its journaled edit, which also refiles the account in its lists.
class AccountMergeLogic {
public:
    virtual ~AccountMergeLogic() = default;
    virtual fnd::Status editObject(const std::shared_ptr<BaseObject>& account,
                                   const WriteOptions& options) = 0;
};

// The transaction logic: the look-ups that find a local transaction standing for a received
// one under another key, and the write of a received transaction.
class TransactionMergeLogic {
public:
    virtual ~TransactionMergeLogic() = default;
    // The earliest opening-balance transaction of the account, or none.
    virtual std::shared_ptr<Transaction> openingTransaction(const std::string& accountKey) = 0;
    // Saves the transaction without a journal entry and without telling its observers.
    virtual fnd::Status saveWithoutJournal(const std::shared_ptr<Transaction>& transaction) = 0;
    // The stored occurrence of that class of the plan master at that date, or none.
    virtual std::shared_ptr<Transaction> planTransactionsByPlanPrimaryKey(
        const std::string& planKey, const std::optional<fnd::Date>& planDate,
        int32_t transactionClassType) = 0;
    // The balance adjustment with that key on the account, or none.
    virtual std::shared_ptr<Transaction> getObjectByBalanceAdjasmentPK(
        const std::string& adjustmentKey, const std::string& accountKey) = 0;
    // The transaction imported from the statement line, or none.
    virtual std::shared_ptr<Transaction> getTransactionByOfx(
        const std::shared_ptr<BaseObject>& statementLine) = 0;
    virtual std::shared_ptr<Transaction> getTransactionByCsvId(const std::string& importId) = 0;
    virtual std::shared_ptr<Transaction> getTransactionByOfxId(const std::string& importId) = 0;
    // The transaction online banking imported with that id into the account, or none.
    virtual std::shared_ptr<Transaction> getTransactionByImportId(
        const std::string& importId, int32_t importType,
        const std::shared_ptr<BaseObject>& onlineCategory, const std::string& accountKey) = 0;
    // Applies the received transaction (none for a deletion without one) over the local one,
    // journaled with the received entry. A failure rolls the whole entry back.
    virtual fnd::Status writeSyncObject(const std::shared_ptr<Transaction>& received,
                                        const std::shared_ptr<Transaction>& exist,
                                        const SyncPtr& sync, SyncLogic& syncLogic,
                                        bool sendiCloud) = 0;
    // Refreshes the category on the cached transactions that use it.
    virtual void reloadCategory(const std::shared_ptr<Categories>& category) = 0;
};

// The category logic: whether transactions use a category.
class CategoryMergeLogic {
public:
    virtual ~CategoryMergeLogic() = default;
    // Refreshes the category's existTransaction from the transactions that use it.
    virtual void fillHasTransaction(const std::shared_ptr<Categories>& category) = 0;
};

// The plan-line logic: creating or editing a line with its values, journaled with the entry.
class PlanItemMergeLogic {
public:
    virtual ~PlanItemMergeLogic() = default;
    struct Values {
        double sum = 0;
        std::shared_ptr<BaseGuideObject> classType;
        std::shared_ptr<BaseGuideObject> payee;
        std::shared_ptr<Currency> currency;
        std::optional<fnd::Date> beginDate;
        std::optional<fnd::Date> endDate;
        std::shared_ptr<Periodicity> periodicity;

        // The values the line holds itself.
        static Values of(const PlanItem& planItem);
    };
    virtual fnd::Status savePlanItem(const std::shared_ptr<PlanItem>& planItem,
                                     const std::shared_ptr<Categories>& category,
                                     const Values& values, const WriteOptions& options) = 0;
};

}  // namespace orv
