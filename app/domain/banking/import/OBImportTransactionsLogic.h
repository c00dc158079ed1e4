#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace fnd {
class Operation;
}

namespace orv {

class Balance;
class BaseProvider;
class OBTransaction;

// Turns the transactions a provider loaded for one online account into ledger transactions of
// the bound ledger account, then brings the account to the bank's balance through its one
// balance adjustment. Stateless: made for one call on the import queue of the open profile.
//
// One account's import (credit limit, older transactions, pending forms, adjustments, every
// transaction with its bank view and journal entries, the opening-balance move, the first-load
// fields, the adjustment, the sums and the account save) is one whole savepoint: a failed write
// or a cancellation rolls all of it back, puts the account's fields back and answers the error;
// observers, the iCloud import record and the journal sends follow the commit. The load's
// cursors and date are stored only after that commit (importAndRecordLoad).
class OBImportTransactionsLogic {
public:
    static constexpr const char* kErrorDomain = "OBImportTransactionsLogic";
    static constexpr int64_t kErrorCancelled = 1;
    static constexpr int64_t kErrorNoProfile = 2;
    static constexpr int64_t kErrorFaultPoint = 3;

    explicit OBImportTransactionsLogic(std::shared_ptr<BaseProvider> provider);

    // Registers the ledger's call after a user's change on a bound account
    // (TransactionWriteHooks::updateBalanceAdjustment).
    static void registerHooks();

    // An account's import does the work its rows share once for the whole load (the log lines
    // handed over together, the rows registered on the figures without frozen copies, the
    // look-ups of transfer counterparts answered from one read of the load's days). With
    // `rowByRow` it does that work for each row, as it once did: the stored rows are the same
    // either way, which the tests compare.
    void setWritesRowByRow(bool rowByRow) { rowByRow_ = rowByRow; }

    // One account's load (see above). `operation` may be null.
    fnd::Status importTransactions(const std::vector<std::shared_ptr<OBTransaction>>& transactions,
                                   const std::shared_ptr<Balance>& balance, double loadedBalance,
                                   double limitSum, const std::string& infoString,
                                   const fnd::Operation* operation);
    // The same, the account taking `cursor` (when given) inside the import's savepoint: the
    // cursor is stored with the transactions it was learnt with, and a failed or cancelled
    // import leaves the account's previous cursor in memory and in the ledger.
    fnd::Status importTransactions(const std::vector<std::shared_ptr<OBTransaction>>& transactions,
                                   const std::shared_ptr<Balance>& balance, double loadedBalance,
                                   double limitSum, const std::string& infoString,
                                   const fnd::Operation* operation,
                                   const std::optional<std::string>& cursor);
    // The same, then the load bookkeeping of `profileKey` only when the import committed.
    fnd::Status importAndRecordLoad(const std::vector<std::shared_ptr<OBTransaction>>& transactions,
                                    const std::shared_ptr<Balance>& balance, double loadedBalance,
                                    double limitSum, const fnd::Operation* operation,
                                    const std::string& profileKey,
                                    const std::optional<std::string>& fromId,
                                    const std::optional<std::string>& pendingFromId);
    // One loaded transaction: type detection (unless it is a pending form the user edited),
    // its bank view, the ledger row. Answers whether it was imported; an error when a write
    // failed.
    fnd::Result<bool> importTransaction(OBTransaction& loaded, const std::shared_ptr<Balance>& balance,
                                        const std::optional<fnd::Date>& importedDate,
                                        bool needCheckDublicate, bool strongAdd,
                                        const std::unordered_set<std::string>* takenInLoad = nullptr);
    // The last load date, next id and pending next id of the account (a none id removes it).
    void updateDataAboutLoadingWithBalance(const std::shared_ptr<Balance>& balance,
                                           const std::string& profileKey,
                                           const std::optional<std::string>& fromId,
                                           const std::optional<std::string>& pendingFromId);

    // The adjustment recomputed from scratch: the account ends at `loadedBalance`.
    fnd::Status updateBalanceAdjastmentForBalance(const std::shared_ptr<Balance>& balance,
                                                  double loadedBalance);
    // The hidden adjustments go; the one adjustment stays with sum 0.
    fnd::Status deleteBalanceAdjastmentsForBalance(const std::shared_ptr<Balance>& balance);
    // Creates or updates the adjustment: the difference to `loadedBalance`, dated one second
    // before the first bank transaction after the manual start date (else now), naming
    // `userKey` (`sharedProfileUserKey`, asked before the caller's savepoint); nothing within
    // 2^-52.
    fnd::Status updateBalanceAdjastmentForBalance(
        const std::shared_ptr<Balance>& balance, double loadedBalance,
        const std::optional<fnd::Date>& lastManualTransactionDate,
        const std::optional<std::string>& userKey);

    // The loaded transactions dated at or after the start date (whole seconds), in order.
    static std::vector<std::shared_ptr<OBTransaction>> extractNewTransactionsWithStartDate(
        const std::optional<fnd::Date>& startDate,
        const std::vector<std::shared_ptr<OBTransaction>>& transactions);
    // Older ones hand their bank view to a unique likely duplicate only.
    fnd::Status handleOldLoadedTransactionsForBalance(
        const std::shared_ptr<Balance>& balance, const std::optional<fnd::Date>& startDate,
        const std::vector<std::shared_ptr<OBTransaction>>& transactions);
    // A credit card without a limit takes the bank's.
    fnd::Status updateBalanceCreditLimitAfterLoad(const std::shared_ptr<Balance>& balance,
                                                  double limit);

    // Plaid: a posted transaction takes what its stored pending form carried, which goes.
    fnd::Status updatePendingPlaidTransaction(OBTransaction& loaded,
                                              const std::shared_ptr<Balance>& balance);
    // Plaid: the stored transaction of the provider id takes the new amount (its split lines
    // absorbing the change), description, date and check number.
    fnd::Status updatePlaidTransaction(OBTransaction& loaded, const std::shared_ptr<Balance>& balance);
    // Plaid: the stored transaction of the provider id goes. Only inside an import: the
    // account's adjustment is left to the import's end, as for a pending form replaced.
    fnd::Status deleteTransaction(OBTransaction& loaded, const std::shared_ptr<Balance>& balance);

    // Import ids made unique within a load: in date order (equal dates keep their order), the
    // second and later of an id take "<id>1", "<id>2", ... (counted under the unsuffixed id),
    // their bank views too. Sorts the list.
    static void sortAndSuffixImportIds(std::vector<std::shared_ptr<OBTransaction>>& transactions);

    // The signed-in user of a shared profile, whom imported transactions and adjustments name.
    // Asked before an import's savepoint opens, never inside it: the answer reads the cloud
    // engine's store on its queue, and a received change holds that queue while it waits for
    // the profile's connection.
    static std::optional<std::string> sharedProfileUserKey();

private:
    fnd::Status importInSavepoint(const std::vector<std::shared_ptr<OBTransaction>>& transactions,
                                  const std::shared_ptr<Balance>& balance, double loadedBalance,
                                  double limitSum, const std::optional<std::string>& userKey,
                                  const fnd::Operation* operation,
                                  bool& openingMoved, std::optional<fnd::Date>& importDate,
                                  std::vector<std::shared_ptr<OBTransaction>>& newTransactions);

    std::shared_ptr<BaseProvider> provider_;
    bool rowByRow_ = false;
};

}  // namespace orv
