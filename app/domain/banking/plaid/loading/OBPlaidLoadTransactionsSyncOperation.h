#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OBPlaidHelper.h"
#include "app/domain/banking/plaid/loading/OBPlaidTransactionsConverter.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeLoadingEnvironment.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"

namespace orv {

class OBTransaction;
class OVAPIResponse;
class OVOBAPIPlaidTransactionsSyncRequest;
class OVOBAPIPlaidTransactionsSyncResponse;
class OVPlaidTransaction;
class UserAccount;

// Every change of one Plaid item after a cursor: page after page of "Transactions/Sync" (250 a
// page) while the reply says more is waiting, converted per online account (the added ones,
// then the modified, then the removed, each in page order), reported once through `completion`
// with the last page's cursor. Any failed page ends the operation with its error and nothing
// of the pages read so far; a cancelled operation reports `operationsCancelled`. The stored
// cursors are not touched here.
class OBPlaidLoadTransactionsSyncOperation : public fnd::Operation {
public:
    using TransactionsByAccount = std::map<std::string, std::vector<std::shared_ptr<OBTransaction>>>;
    using Completion = std::function<void(const std::optional<TransactionsByAccount>&,
                                          const std::optional<std::string>&, const std::optional<fnd::Error>&)>;
    using TransactionList = std::vector<std::shared_ptr<OVPlaidTransaction>>;

    static constexpr int64_t kPageCount = 250;

    // One online account's changes, converted as the pages come.
    struct AccountChanges {
        OBPlaidTransactionsConverter::Batch added;
        OBPlaidTransactionsConverter::Batch modified;
        OBPlaidTransactionsConverter::Batch removed;
    };
    // Every page's changes by online account and the cursor after the last page.
    struct Pages {
        std::map<std::string, AccountChanges> byAccount;
        std::string nextCursor;
    };

    OBPlaidLoadTransactionsSyncOperation(std::string bankCode, std::shared_ptr<UserAccount> profile,
                                         std::string connectionId, OBPlaidHelper plaidHelper, Completion completion,
                                         std::string cursor, OBSaltedgeLoadingEnvironment environment = {});

    std::string className() const override { return "OBPlaidLoadTransactionsSyncOperation"; }

    const std::string& cursor() const { return cursor_; }

    // The page loop: the request's cursor moves to each page's next cursor. The next page is
    // asked for before the one in hand is converted, so the conversion runs while it is on its
    // way; an account's last import date is read when its first change arrives.
    fnd::Result<Pages> loadTransactions(const std::shared_ptr<OVOBAPIPlaidTransactionsSyncRequest>& request);
    // One reply as the page it carries, or the error it stands for, in this order: a reply of
    // another class (`responseParsingError`), one that never reached the relay (its error),
    // Plaid's pagination-mutation code (an error with "error_code"), any other failed reply
    // (its error with the relay's type and Plaid's code), an incomplete page
    // (`responseParsingError`).
    fnd::Result<std::shared_ptr<OVOBAPIPlaidTransactionsSyncResponse>> handleGetTransactionsError(
        const std::shared_ptr<OVAPIResponse>& response) const;

protected:
    void main() override;

private:
    // Converts one page's changes into `pages`.
    void addPage(const OVOBAPIPlaidTransactionsSyncResponse& page, Pages& pages) const;
    void finishWith(const std::optional<TransactionsByAccount>& transactions, const std::optional<std::string>& next,
                    const std::optional<fnd::Error>& error);

    std::string bankCode_;
    std::shared_ptr<UserAccount> profile_;
    std::string connectionId_;
    OBPlaidHelper plaidHelper_;
    Completion completion_;
    std::string cursor_;
    OBSaltedgeLoadingEnvironment environment_;
};

}  // namespace orv
