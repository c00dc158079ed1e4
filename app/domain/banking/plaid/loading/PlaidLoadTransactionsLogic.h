#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/providers/OBAccountActual.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"
#include "platform/foundation/Error.h"

namespace fnd {
class OperationQueue;
}

namespace orv {

class Balance;
class OBBankProviderProtocol;
class OBLoadTransactionsStatusDelegate;
class OBLoginsDataManagerV2;
class OVAPIClientProtocol;
class UserAccount;
namespace banking {
class OBBank;
}

// One load of the ledger accounts bound to one Plaid item. An account with a stored cursor, or
// never imported, is synced: one sync operation per distinct stored cursor. An account imported
// before and without a cursor is listed over its date window and synced from "now" for the
// item's current cursor. All loads run on a queue of five (shared by every Plaid load), then a
// barrier asks the provider for the accounts' figures, then each result is imported, one at a
// time on the serial import queue.
//
// Cursors: a result carries the cursor its account takes, and the import stores it in the same
// savepoint as the transactions it stands for; an account the sync brought nothing for takes
// the new cursor in a save of its own on the import queue; a list account takes the "now"
// cursor only with its list result. No account object holds a cursor its ledger does not.
//
// Each account's outcome goes to `partialCompletion`; the load ends exactly once through
// `completion` (a cancelled load too, with `operationsCancelled`).
class PlaidLoadTransactionsLogic : public std::enable_shared_from_this<PlaidLoadTransactionsLogic> {
public:
    using BalancePtr = std::shared_ptr<Balance>;
    using PartialCompletion = std::function<void(const BalancePtr&, const std::optional<fnd::Error>&)>;
    using Completion = std::function<void(const std::optional<fnd::Error>&)>;
    using AccountActuals = std::map<std::string, OBAccountActual>;
    using ActualsCompletion =
        std::function<void(const std::optional<AccountActuals>&, const std::optional<fnd::Error>&)>;

    static constexpr int64_t kMaxConcurrentLoads = 5;

    PlaidLoadTransactionsLogic(std::shared_ptr<OVAPIClientProtocol> ovApiClient,
                               std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                               std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate,
                               OBPlaidHelper plaidHelper, OBSaltedgeLoadingEnvironment environment = {});

    // Kept weakly: the provider owns this logic.
    void setBankProvider(const std::shared_ptr<OBBankProviderProtocol>& provider) { bankProvider_ = provider; }
    std::shared_ptr<OBBankProviderProtocol> bankProvider() const { return bankProvider_.lock(); }
    const OBPlaidHelper& plaidHelper() const { return plaidHelper_; }
    const std::string& cursorNow() const { return cursorNow_; }
    // The provider cancels loads through these.
    const std::shared_ptr<fnd::OperationQueue>& loadTransactionsQueue() const { return loadTransactionsQueue_; }
    const std::shared_ptr<fnd::OperationQueue>& importTransactionsQueue() const {
        return importTransactionsQueue_;
    }

    // Returns at once; the work runs on the two queues.
    void loadTransactions(const std::vector<BalancePtr>& balances, const std::shared_ptr<UserAccount>& profile,
                          bool isReloading, const std::string& connectionId, const std::string& bankCode,
                          PartialCompletion partialCompletion, Completion completion);

    // The bank's accounts as the provider lists them: each account's figures by its
    // identifier (a later account of one identifier wins). A card of a Plaid bank keeps its
    // reported balance; of another source, limit − available amount when both are known, else
    // −balance. A failed list answers its error (`cantLoadAccounts` when it gives none).
    void loadAccountsActuals(const std::shared_ptr<banking::OBBank>& bank, bool isReloading,
                             const ActualsCompletion& completion);

private:
    struct Run;

    void runBarrier(const std::shared_ptr<Run>& run, bool cancelled);
    void importResults(const std::shared_ptr<Run>& run, const AccountActuals& actuals);

    std::shared_ptr<OVAPIClientProtocol> ovApiClient_;
    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate_;
    OBPlaidHelper plaidHelper_;
    OBSaltedgeLoadingEnvironment environment_;
    std::weak_ptr<OBBankProviderProtocol> bankProvider_;
    std::shared_ptr<fnd::OperationQueue> loadTransactionsQueue_;
    std::shared_ptr<fnd::OperationQueue> importTransactionsQueue_;
    std::string cursorNow_ = "now";
};

}  // namespace orv
