#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/providers/OBAccountActual.h"
#include "app/domain/banking/providers/OBLoadTransactionsResult.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

class Balance;
class UserAccount;

// One account's import: its loaded transactions and the bank's figures go into the ledger in
// one savepoint, and the load's cursors are stored only once that import committed. An import
// that fails or is cancelled answers its error and leaves the stored cursors as they were, so
// the next load asks for the same transactions again.
class OBSPImportTransactionsOperation : public fnd::Operation {
public:
    using Completion = std::function<void(const std::optional<fnd::Error>&)>;

    OBSPImportTransactionsOperation(std::shared_ptr<Balance> balance, std::shared_ptr<UserAccount> profile,
                                    std::optional<OBLoadTransactionsResult> loadTransactionsResult,
                                    std::optional<OBAccountActual> loadAccountActualResult,
                                    OBSaltedgeHelper saltedgeHelper, Completion completion,
                                    OBSaltedgeLoadingEnvironment environment = {});

    std::string className() const override { return "OBSPImportTransactionsOperation"; }

    const std::shared_ptr<Balance>& balance() const { return balance_; }

protected:
    void main() override;

private:
    void finishWith(const std::optional<fnd::Error>& error);

    std::shared_ptr<Balance> balance_;
    std::shared_ptr<UserAccount> profile_;
    std::optional<OBLoadTransactionsResult> loadTransactionsResult_;
    std::optional<OBAccountActual> loadAccountActualResult_;
    OBSaltedgeHelper saltedgeHelper_;
    Completion completion_;
    OBSaltedgeLoadingEnvironment environment_;
};

}  // namespace orv
