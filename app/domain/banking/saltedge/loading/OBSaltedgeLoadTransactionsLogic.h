#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBAccountActual.h"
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
// once), then the connection's account list once for the balances and limits, then one import
// per loaded account, one at a time, in the order the loads finished.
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

    void runBarrier(const std::shared_ptr<Run>& run, bool cancelled);
    void importResults(const std::shared_ptr<Run>& run, const AccountActuals& actuals);

    std::shared_ptr<OBLoginsDataManagerV2> loginsDataManager_;
    std::shared_ptr<OBLoadTransactionsStatusDelegate> statusDelegate_;
    OBSaltedgeHelper saltedgeHelper_;
    OBSaltedgeLoadingEnvironment environment_;
    std::weak_ptr<OBBankProviderProtocol> bankProvider_;
    std::shared_ptr<fnd::OperationQueue> loadTransactionsQueue_;
    std::shared_ptr<fnd::OperationQueue> importTransactionsQueue_;
};

}  // namespace orv
