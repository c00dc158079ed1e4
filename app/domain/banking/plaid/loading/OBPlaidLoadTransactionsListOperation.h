#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/providers/OBLoadTransactionsResult.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class OVAPIResponse;
class OVOBAPIPlaidTransactionsListRequest;
class OVOBAPIPlaidTransactionsListResponse;
class OVPlaidTransaction;
class UserAccount;

// One online account's transactions over a date window: "Transactions/List" page after page by
// offset until as many as the reply's total are held, converted for import (action 0) and
// reported once through `completion` as one result. Any failed page ends the operation with its
// error and nothing of the pages read; a page without transactions while fewer than the total
// are held is `responseParsingError` (a partial window must not pass as the whole one); a
// cancelled operation reports `operationsCancelled`.
class OBPlaidLoadTransactionsListOperation : public fnd::Operation {
public:
    using Completion =
        std::function<void(const std::optional<OBLoadTransactionsResult>&, const std::optional<fnd::Error>&)>;
    using TransactionList = std::vector<std::shared_ptr<OVPlaidTransaction>>;

    OBPlaidLoadTransactionsListOperation(std::shared_ptr<Balance> balance, std::shared_ptr<UserAccount> profile,
                                         std::string connectionId, OBPlaidHelper plaidHelper, Completion completion,
                                         fnd::Date startDate, fnd::Date endDate,
                                         OBSaltedgeLoadingEnvironment environment = {});

    std::string className() const override { return "OBPlaidLoadTransactionsListOperation"; }

    const std::shared_ptr<Balance>& balance() const { return balance_; }

    // The page loop: the request's offset moves to the number of transactions held.
    fnd::Result<TransactionList> loadTransactions(const std::shared_ptr<OVOBAPIPlaidTransactionsListRequest>& request);
    // One reply as the page it carries, or the error it stands for: a reply of another class
    // (`responseParsingError`), one that never reached the relay (its error), a failed reply (its
    // error with the relay's type and Plaid's code), an incomplete page (`responseParsingError`).
    fnd::Result<std::shared_ptr<OVOBAPIPlaidTransactionsListResponse>> handleGetTransactionsError(
        const std::shared_ptr<OVAPIResponse>& response) const;

protected:
    void main() override;

private:
    void finishWith(const std::optional<OBLoadTransactionsResult>& result, const std::optional<fnd::Error>& error);

    std::shared_ptr<Balance> balance_;
    std::shared_ptr<UserAccount> profile_;
    std::string connectionId_;
    OBPlaidHelper plaidHelper_;
    Completion completion_;
    fnd::Date startDate_;
    fnd::Date endDate_;
    OBSaltedgeLoadingEnvironment environment_;
};

}  // namespace orv
