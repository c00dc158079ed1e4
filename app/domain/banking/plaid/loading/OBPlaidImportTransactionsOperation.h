#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/providers/OBAccountActual.h"
#include "app/domain/banking/providers/OBLoadTransactionsResult.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

class Balance;
class UserAccount;

// One online account's import: its loaded transactions and the bank's figures go into the
// ledger in one savepoint, the result's sync cursor (when it has one) with them, then the
// account's last load date is stored. Missing transactions or figures end as a success after
// an error line; a failed import answers its error and a cancelled one `operationsCancelled`,
// both leaving the account's cursor and last load date as stored.
class OBPlaidImportTransactionsOperation : public fnd::Operation {
public:
    using Completion = std::function<void(const std::optional<fnd::Error>&)>;

    OBPlaidImportTransactionsOperation(std::shared_ptr<Balance> balance, std::shared_ptr<UserAccount> profile,
                                       std::optional<OBLoadTransactionsResult> loadTransactionsResult,
                                       std::optional<OBAccountActual> loadAccountActualResult,
                                       OBPlaidHelper plaidHelper, Completion completion,
                                       OBSaltedgeLoadingEnvironment environment = {});

    std::string className() const override { return "OBPlaidImportTransactionsOperation"; }

    const std::shared_ptr<Balance>& balance() const { return balance_; }

protected:
    void main() override;

private:
    void finishWith(const std::optional<fnd::Error>& error);

    std::shared_ptr<Balance> balance_;
    std::shared_ptr<UserAccount> profile_;
    std::optional<OBLoadTransactionsResult> loadTransactionsResult_;
    std::optional<OBAccountActual> loadAccountActualResult_;
    OBPlaidHelper plaidHelper_;
    Completion completion_;
    OBSaltedgeLoadingEnvironment environment_;
};

}  // namespace orv
