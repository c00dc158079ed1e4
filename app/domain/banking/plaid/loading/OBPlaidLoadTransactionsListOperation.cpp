/*
 * Loads the transactions of a balance's online account while the thread running main() blocks on
 * each reply. main() reads the account identifier and bank code from the balance, builds one
 * request and hands it to loadTransactions(), which sends that same object again with a moved
 * offset until enough rows are held. Each reply passes through handleGetTransactionsError(), which
 * yields a page or an error. Conversion happens only after the last page is in, using the last
 * transaction date known to the ledger. Every return from main() comes after one finishWith()
 * call, so a run reports one outcome.
 */
#include "app/domain/banking/plaid/loading/OBPlaidLoadTransactionsListOperation.h"

#include <future>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsListRequest.h"
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"
#include "app/domain/banking/plaid/loading/OBPlaidReplyCheck.h"
#include "app/domain/banking/plaid/loading/OBPlaidTransactionsConverter.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {
namespace {

// Labels for the log lines. They are plain text and not tied to the C++ names, so renaming a
// method leaves them as they are.
constexpr const char* kListPagesMethod = "loadTransactions(inOperation:request:)";
constexpr const char* kListReplyMethod = "handleGetTransactionsError(response:)";

fnd::Error listProviderError(OBPartnersProviderError::Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

}  // namespace

OBPlaidLoadTransactionsListOperation::OBPlaidLoadTransactionsListOperation(
    std::shared_ptr<Balance> balance, std::shared_ptr<UserAccount> profile, std::string connectionId,
    OBPlaidHelper plaidHelper, Completion completion, fnd::Date startDate, fnd::Date endDate,
    OBSaltedgeLoadingEnvironment environment)
    : balance_(std::move(balance)),
      profile_(std::move(profile)),
      connectionId_(std::move(connectionId)),
      plaidHelper_(std::move(plaidHelper)),
      completion_(std::move(completion)),
      startDate_(startDate),
      endDate_(endDate),
      environment_(std::move(environment)) {}

void OBPlaidLoadTransactionsListOperation::finishWith(const std::optional<OBLoadTransactionsResult>& result,
                                                      const std::optional<fnd::Error>& error) {
    // An empty completion is allowed; the outcome is then dropped.
    if (completion_) {
        completion_(result, error);
    }
}

void OBPlaidLoadTransactionsListOperation::main() {
    const fnd::Error cancelled = listProviderError(OBPartnersProviderError::Case::operationsCancelled);
    // Checked first so that a cancelled operation builds no request and sends nothing.
    if (isCancelled()) {
        finishWith(std::nullopt, cancelled);
        return;
    }
    // The result is null for a missing balance, a balance without an online account and an account
    // of another class, so one check below covers all three. The pointer does not own the account:
    // the identifier and bank code are copied into strings before the blocking load, and nothing
    // after that reads through it.
    const auto* online =
        balance_ ? dynamic_cast<const banking::OBAccount*>(balance_->onlineAccount().get()) : nullptr;
    const auto bank = online ? online->bank() : nullptr;
    if (!online || !online->identifier() || !bank) {
        finishWith(std::nullopt, listProviderError(OBPartnersProviderError::Case::accountNotFound));
        return;
    }
    const std::string accountIdentifier = *online->identifier();
    const std::string bankCode = bank->bankCode();
    // The 0 is the starting offset, and the one-element list limits the request to this account.
    // loadTransactions() changes this object as it pages.
    auto request = std::make_shared<OVOBAPIPlaidTransactionsListRequest>(
        connectionId_, startDate_, endDate_, 0, std::vector<std::string>{accountIdentifier});
    auto loaded = loadTransactions(request);
    if (!loaded.ok()) {
        finishWith(std::nullopt, loaded.error());
        return;
    }
    // A cancel can arrive after the last check inside the page loop; the pages already read are
    // then dropped.
    if (isCancelled()) {
        finishWith(std::nullopt, cancelled);
        return;
    }
    // Stays empty without a profile database or transaction logic; the conversion still goes
    // ahead, just without a date.
    std::optional<fnd::Date> lastImportDate;
    if (const auto database = environment_.profileDatabase()) {
        if (const auto ledger = database->getLogic<TransactionLogic>()) {
            lastImportDate = ledger->getLastOBTransactionDateForAccount(accountIdentifier, bankCode, false);
        }
    }
    OBLoadTransactionsResult result;
    // balance_ cannot be null here, because online could only be set through it.
    result.balancePrimaryKey = balance_->primaryKey();
    result.obTransactions = OBPlaidTransactionsConverter::convertToOBTransactions(loaded.value(), bankCode,
                                                                                 lastImportDate,
                                                                                 OBTransaction::kActionImport);
    finishWith(result, std::nullopt);
}

fnd::Result<OBPlaidLoadTransactionsListOperation::TransactionList> OBPlaidLoadTransactionsListOperation::loadTransactions(
    const std::shared_ptr<OVOBAPIPlaidTransactionsListRequest>& request) {
    // This method is public, so it does its own check and does not rely on main() having done one.
    if (isCancelled()) {
        return listProviderError(OBPartnersProviderError::Case::operationsCancelled);
    }
    const auto client = environment_.client();
    if (!client) {
        return listProviderError(OBPartnersProviderError::Case::responseParsingError);
    }
    TransactionList gathered;
    // The loop ends only by a return. With a total of 120 and a first page of 100 rows, 100 is
    // below 120, so the offset becomes 100; the next 20 rows bring the count to 120 and the list
    // is returned.
    for (;;) {
        // The wait ends with the client's completion, which the request's time-out bounds.
        std::promise<fnd::Result<std::shared_ptr<OVOBAPIPlaidTransactionsListResponse>>> promise;
        // A promise can be fulfilled only once, so each page gets its own.
        auto future = promise.get_future();
        // The reply is checked inside the callback, so the future already carries either a page or
        // an error.
        client->sendRequest(request, [this, &promise](const std::shared_ptr<OVAPIResponse>& response) {
            promise.set_value(handleGetTransactionsError(response));
        });
        // A cancel does not cut this wait short; it is noticed only once the reply is in.
        auto outcome = future.get();
        if (isCancelled()) {
            return listProviderError(OBPartnersProviderError::Case::operationsCancelled);
        }
        if (!outcome.ok()) {
            return outcome.error();
        }
        // The reference stays valid because outcome owns the page until the end of this pass.
        const auto& page = *outcome.value();
        gathered.insert(gathered.end(), page.transactionsList().begin(), page.transactionsList().end());
        // The total comes from the page just read. Reaching or passing it ends the load, so 5 rows
        // against a total of 3 return all 5, and an empty window (0 of 0) is a success.
        if (static_cast<int64_t>(gathered.size()) >= page.totalTransactions()) {
            return gathered;
        }
        // Must follow the total check, otherwise an empty window would be reported as an error.
        if (page.transactionsList().empty()) {
            // The same request would answer the same empty page again.
            OVLogServiceFacade::obLogErrorWithMethodName(
                kListPagesMethod, __LINE__,
                "PlaidProvider: Failed get transactions list! An empty page before the total of " +
                    std::to_string(page.totalTransactions()) + " transactions");
            return listProviderError(OBPartnersProviderError::Case::responseParsingError);
        }
        // The offset counts rows, not pages, so the loop works with whatever page size the replies
        // have.
        request->setOffset(static_cast<int64_t>(gathered.size()));
        OVLogServiceFacade::obLogInfoWithMethodName(
            kListPagesMethod, __LINE__,
            "PlaidProvider: Load next transactions page with 'offset' = " + std::to_string(gathered.size()));
    }
}

fnd::Result<std::shared_ptr<OVOBAPIPlaidTransactionsListResponse>>
OBPlaidLoadTransactionsListOperation::handleGetTransactionsError(const std::shared_ptr<OVAPIResponse>& response) const {
    // The cast gives null for a null response as well as for a reply of another class.
    const auto reply = std::dynamic_pointer_cast<OVOBAPIPlaidTransactionsListResponse>(response);
    if (!reply) {
        OVLogServiceFacade::obLogErrorWithMethodName(kListReplyMethod, __LINE__,
                                                     "PlaidProvider: Failed get transactions list! Response is nil!");
        return listProviderError(OBPartnersProviderError::Case::responseParsingError);
    }
    // Either sign alone marks a failure. This comes before the completeness check so that a failed
    // reply keeps its own error and does not turn into a parsing error.
    if (reply->isFailed() || reply->error()) {
        const fnd::Error error = plaid_reply::failedReplyError(*reply);
        OVLogServiceFacade::obLogErrorWithMethodName(
            kListReplyMethod, __LINE__, "PlaidProvider: Get transactions error: " + error.localizedDescription());
        return error;
    }
    if (!reply->isComplete()) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kListReplyMethod, __LINE__, "PlaidProvider: Failed get transactions list! Response is unreadable!");
        return listProviderError(OBPartnersProviderError::Case::responseParsingError);
    }
    return reply;
}

}  // namespace orv
