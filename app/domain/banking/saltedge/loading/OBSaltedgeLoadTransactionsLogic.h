#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBAccountActual.h"
#include "app/domain/banking/providers/OBLoadTransactionsResult.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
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
class UserAccount;
namespace banking {
class OBBank;
}

// One load of a Salt Edge connection: a load operation per linked account (at most five at
// once), the connection's account list once for the balances and limits (asked when the first
// account has loaded), and one import per loaded account, one at a time, in the order the loads
// finished. An account's import starts as soon as it and the list are in, while the other
// accounts' pages are still loading; a failed list imports nothing. A barrier after every load
// waits for the list and ends the load after the last import.
//
// Statuses: loadingTranactions, loadingBalance, importTransactions for all the accounts. Each
// account ends once through `partialCompletion` (its import, its failed load, or its missing
// figures); the load ends once through `completion`, after the last import. A cancelled load
// (the provider cancels both queues) ends once with `operationsCancelled`.
class OBSaltedgeLoadTransactionsLogic : public std::enable_shared_from_this<OBSaltedgeLoadTransactionsLogic> {
public:
    using BalancePtr = std::shared_ptr<Balance>;
    using PartialCompletion = std::function<void(const BalancePtr&, const std::optional<fnd::Error>&)>;
    using Completion = std::function<void(const std::optional<fnd::Error>&)>;
    using AccountActuals = std::map<std::string, OBAccountActual>;
    using BalancesCompletion =
        std::function<void(const std::optional<AccountActuals>&, const std::optional<fnd::Error>&)>;

    static constexpr int64_t kMaxConcurrentLoads = 5;

    OBSaltedgeLoadTransactionsLogic(std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager,
                                    std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate,
                                    OBSaltedgeHelper saltedgeHelper,
                                    OBSaltedgeLoadingEnvironment environment = {});

    // Kept weakly: the provider owns this logic.
    void setBankProvider(const std::shared_ptr<OBBankProviderProtocol>& provider) { bankProvider_ = provider; }
    std::shared_ptr<OBBankProviderProtocol> bankProvider() const { return bankProvider_.lock(); }
    const std::shared_ptr<OBLoginsDataManagerV2>& loginsDataManager() const { return loginsDataManager_; }
    const OBSaltedgeHelper& saltedgeHelper() const { return saltedgeHelper_; }
    // The provider cancels loads through these.
    const std::shared_ptr<fnd::OperationQueue>& loadTransactionsQueue() const { return loadTransactionsQueue_; }
    const std::shared_ptr<fnd::OperationQueue>& importTransactionsQueue() const {
        return importTransactionsQueue_;
    }

    // Returns at once; the work runs on the two queues. `isAllTransactions` loads every account
    // from its first page.
    void loadTransactions(const std::vector<BalancePtr>& balances, const std::shared_ptr<UserAccount>& profile,
                          const std::string& connectionId, bool isAllTransactions,
                          PartialCompletion partialCompletion, Completion completion);

    // The bank's accounts as the provider lists them: each account's figures by its
    // identifier. A failed list answers `cantLoadAccounts`.
    void loadAccountsBalance(const std::shared_ptr<banking::OBBank>& bank, const BalancesCompletion& completion);

private:
    struct Run;

    // An account's transactions have loaded: the first one asks for the account list; once
    // the list has answered, each is queued for its import as it comes.
    void accountLoaded(const std::shared_ptr<Run>& run, OBLoadTransactionsResult result);
    void askAccountList(const std::shared_ptr<Run>& run);
    void accountListAnswered(const std::shared_ptr<Run>& run, const std::optional<AccountActuals>& actuals,
                             const std::optional<fnd::Error>& error);
    // Under the run's lock: queues the imports of the accounts loaded and not yet queued, in
    // the order they loaded; answers the accounts the list left out.
    std::vector<BalancePtr> queueImports(const std::shared_ptr<Run>& run);
    void reportMissing(const std::shared_ptr<Run>& run, const std::vector<BalancePtr>& missing);
    // After every load: waits for the list, then ends the load after the last import.
    void runBarrier(const std::shared_ptr<Run>& run, bool cancelled);

    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate_;
    OBSaltedgeHelper saltedgeHelper_;
    OBSaltedgeLoadingEnvironment environment_;
    std::weak_ptr<OBBankProviderProtocol> bankProvider_;
    std::shared_ptr<fnd::OperationQueue> loadTransactionsQueue_;
    std::shared_ptr<fnd::OperationQueue> importTransactionsQueue_;
};

}  // namespace orv
