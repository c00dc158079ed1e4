#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/providers/OBLoadTransactionsResult.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class OVAPIResponse;
class OVOBAPISaltedgeGetTransactionsRequest;
class OVOBAPISaltedgeGetTransactionsResponse;
class OVSaltedgeTransaction;
class UserAccount;

// One account's load: every page of its posted transactions from the stored cursor on, then
// every page of its pending ones (always from the first page), converted, reported once
// through `completion` as a result, an error, or `operationsCancelled`.
//
// Cursors: the posted cursor is the stored one until a page brings transactions; a list that
// starts with the cursor's own transaction (the relay answers from the cursor inclusive) loses
// that one, and the cursor becomes the last id left. The pending cursor is the last pending id
// of this load, none without pending transactions. Any error on any page ends the account's
// load with it and nothing of the account is reported.
class OBSPLoadTransactionsOperation : public fnd::Operation {
public:
    using Completion = std::function<void(const std::optional<OBLoadTransactionsResult>&,
                                          const std::optional<fnd::Error>&)>;
    using TransactionList = std::vector<std::shared_ptr<OVSaltedgeTransaction>>;

    OBSPLoadTransactionsOperation(std::shared_ptr<Balance> balance,
                                  std::shared_ptr<UserAccount> profile, std::string connectionId,
                                  OBSaltedgeHelper saltedgeHelper, Completion completion,
                                  std::optional<std::string> fromId,
                                  OBSaltedgeLoadingEnvironment environment = {});

    std::string className() const override { return "OBSPLoadTransactionsOperation"; }

    const std::shared_ptr<Balance>& balance() const { return balance_; }
    const std::optional<std::string>& fromId() const { return fromId_; }

    // Every page of one request, in order; the request's "from_id" moves to each page's next id.
    fnd::Result<TransactionList> loadTransactions(
        const std::shared_ptr<OVOBAPISaltedgeGetTransactionsRequest>& request);
    // One reply as the page it carries, or the error it stands for.
    fnd::Result<std::shared_ptr<OVOBAPISaltedgeGetTransactionsResponse>> handleGetTransactionsError(
        const std::shared_ptr<OVAPIResponse>& response) const;

protected:
    void main() override;

private:
    void finishWith(const std::optional<OBLoadTransactionsResult>& result,
                    const std::optional<fnd::Error>& error);

    std::shared_ptr<Balance> balance_;
    std::shared_ptr<UserAccount> profile_;
    std::string connectionId_;
    OBSaltedgeHelper saltedgeHelper_;
    Completion completion_;
    std::optional<std::string> fromId_;
    OBSaltedgeLoadingEnvironment environment_;
};

}  // namespace orv
