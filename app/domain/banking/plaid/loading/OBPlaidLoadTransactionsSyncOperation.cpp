/*
 * Reads a bank connection's transaction changes from a cursor onwards and reports them grouped by
 * account. main() builds one request; loadTransactions() sends it repeatedly, moving its cursor,
 * and handleGetTransactionsError() turns each reply into a page or an error. addPage() sorts a
 * page into three converters per account, which main() empties at the end. The request for the
 * next page goes out before the current page is sorted, so the wait overlaps with that work. A new
 * cursor is reported only together with the complete set of changes; a failed or cancelled run
 * reports neither.
 */
#include "app/domain/banking/plaid/loading/OBPlaidLoadTransactionsSyncOperation.h"

#include <future>
#include <set>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/import/BankingFaultPoints.h"
#include "app/domain/banking/plaid/api/OVOBAPIPlaidTransactionsSyncRequest.h"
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

constexpr const char* kSyncPagesMethod = "loadTransactions(inOperation:request:)";
constexpr const char* kSyncReplyMethod = "handleGetTransactionsError(response:)";

fnd::Error syncProviderError(OBPartnersProviderError::Case errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

}  // namespace

OBPlaidLoadTransactionsSyncOperation::OBPlaidLoadTransactionsSyncOperation(
    std::string bankCode, std::shared_ptr<UserAccount> profile, std::string connectionId, OBPlaidHelper plaidHelper,
    Completion completion, std::string cursor, OBSaltedgeLoadingEnvironment environment)
    : bankCode_(std::move(bankCode)),
      profile_(std::move(profile)),
      connectionId_(std::move(connectionId)),
      plaidHelper_(std::move(plaidHelper)),
      completion_(std::move(completion)),
      cursor_(std::move(cursor)),
      environment_(std::move(environment)) {}

// Callers pass either transactions with a cursor and no error, or an error alone.
void OBPlaidLoadTransactionsSyncOperation::finishWith(const std::optional<TransactionsByAccount>& transactions,
                                                      const std::optional<std::string>& next,
                                                      const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(transactions, next, error);
    }
}

void OBPlaidLoadTransactionsSyncOperation::main() {
    const fnd::Error cancelled = syncProviderError(OBPartnersProviderError::Case::operationsCancelled);
    if (isCancelled()) {
        finishWith(std::nullopt, std::nullopt, cancelled);
        return;
    }
    auto request = std::make_shared<OVOBAPIPlaidTransactionsSyncRequest>(connectionId_, cursor_, kPageCount);
    auto loaded = loadTransactions(request);
    if (!loaded.ok()) {
        finishWith(std::nullopt, std::nullopt, loaded.error());
        return;
    }
    // Covers a cancel that arrives after the last check in the page loop; the gathered changes and
    // their cursor are then dropped together.
    if (isCancelled()) {
        finishWith(std::nullopt, std::nullopt, cancelled);
        return;
    }
    // When this point returns false, the operation fails although every page was read, and the
    // cursor is withheld as in other failures.
    if (!BankingFaultPoints::reach(banking_fault_points::kAfterSyncLastPage)) {
        finishWith(std::nullopt, std::nullopt, syncProviderError(OBPartnersProviderError::Case::unknown));
        return;
    }
    Pages& pages = loaded.value();
    TransactionsByAccount byAccount;
    // Puts an account's changes in the order added, modified, removed, whatever page they came
    // from. If page 1 adds a1 and page 2 adds a2 and modifies a1, the entry reads a1 added, a2
    // added, a1 modified, so a transaction's import comes before its update.
    for (auto& [account, changes] : pages.byAccount) {
        auto& entry = byAccount[account];
        for (auto* batch : {&changes.added, &changes.modified, &changes.removed}) {
            auto converted = batch->take();
            entry.insert(entry.end(), converted.begin(), converted.end());
        }
    }
    finishWith(byAccount, pages.nextCursor, std::nullopt);
}

fnd::Result<OBPlaidLoadTransactionsSyncOperation::Pages> OBPlaidLoadTransactionsSyncOperation::loadTransactions(
    const std::shared_ptr<OVOBAPIPlaidTransactionsSyncRequest>& request) {
    // Repeated here so that a direct call on a cancelled operation sends nothing either.
    if (isCancelled()) {
        return syncProviderError(OBPartnersProviderError::Case::operationsCancelled);
    }
    const auto client = environment_.client();
    if (!client) {
        return syncProviderError(OBPartnersProviderError::Case::responseParsingError);
    }
    using Reply = fnd::Result<std::shared_ptr<OVOBAPIPlaidTransactionsSyncResponse>>;
    // The wait for a page ends with the client's completion, which the request's time-out
    // bounds; a page is asked for only once the one before it is in, so that none is on its
    // way when the loop ends.
    const auto ask = [this, &client, &request] {
        // Shared with the callback, because ask() returns while the reply is still on its way and
        // its local variables are gone by then.
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        client->sendRequest(request, [this, promise](const std::shared_ptr<OVAPIResponse>& response) {
            promise->set_value(handleGetTransactionsError(response));
        });
        return future;
    };
    Pages pages;
    auto next = ask();
    for (;;) {
        auto outcome = next.get();
        // Checked after the wait and not before it: at this point the reply has been delivered, so
        // returning leaves no callback pending that still points to this operation.
        if (isCancelled()) {
            return syncProviderError(OBPartnersProviderError::Case::operationsCancelled);
        }
        if (!outcome.ok()) {
            return outcome.error();
        }
        // Holds its own reference to the page, which is still needed after the next request has
        // been sent.
        const std::shared_ptr<OVOBAPIPlaidTransactionsSyncResponse> page = outcome.value();
        const bool more = page->hasMore();
        if (more) {
            // Must come before ask(), since the same request object is sent again; with the old
            // cursor it would ask for the same page.
            request->setCursor(page->nextCursor());
            OVLogServiceFacade::obLogInfoWithMethodName(kSyncPagesMethod, __LINE__,
                                                        "PlaidProvider: Load next transactions page 'has_more' = true");
            // Sent before the page is sorted, so sorting runs during the wait. Do not return
            // between here and the next get(): the callback holds a bare this and may still be
            // due.
            next = ask();
        }
        addPage(*page, pages);
        if (!more) {
            // Cursors of earlier pages serve only to ask for the next one; the last page's cursor
            // is the one to report.
            pages.nextCursor = page->nextCursor();
            return pages;
        }
    }
}

void OBPlaidLoadTransactionsSyncOperation::addPage(const OVOBAPIPlaidTransactionsSyncResponse& page,
                                                   Pages& pages) const {
    // Looked up only when a page brings an account not seen before, and then reused for the rest
    // of that page.
    std::shared_ptr<TransactionLogic> ledger;
    // Ties each list of the page to its action, which also selects the converter below.
    const std::pair<const TransactionList*, uint64_t> parts[] = {
        {&page.addedTransactions(), OBTransaction::kActionImport},
        {&page.modifiedTransactions(), OBTransaction::kActionUpdate},
        {&page.removedTransactions(), OBTransaction::kActionDelete}};
    for (const auto& [list, action] : parts) {
        // The page's changes of each account, in page order.
        std::map<std::string, TransactionList> own;
        for (const auto& transaction : *list) {
            own[transaction->accountId()].push_back(transaction);
        }
        // Grouping first means that an account is looked up once per list and not once per
        // transaction.
        for (const auto& [account, transactions] : own) {
            auto found = pages.byAccount.find(account);
            if (found == pages.byAccount.end()) {
                if (!ledger) {
                    if (const auto database = environment_.profileDatabase()) {
                        ledger = database->getLogic<TransactionLogic>();
                    }
                }
                // Read once, when the account first appears, and given to all three of its
                // converters. Later pages therefore convert against the same date. Without a
                // ledger the date stays empty.
                const std::optional<fnd::Date> lastImportDate =
                    ledger ? ledger->getLastOBTransactionDateForAccount(account, bankCode_, false) : std::nullopt;
                found = pages.byAccount
                            .emplace(account,
                                     AccountChanges{{bankCode_, lastImportDate, OBTransaction::kActionImport},
                                                    {bankCode_, lastImportDate, OBTransaction::kActionUpdate},
                                                    {bankCode_, lastImportDate, OBTransaction::kActionDelete}})
                            .first;
            }
            // The converters are kept across pages, so this page's rows are added to those of the
            // earlier ones.
            AccountChanges& changes = found->second;
            (action == OBTransaction::kActionImport   ? changes.added
             : action == OBTransaction::kActionUpdate ? changes.modified
                                                      : changes.removed)
                .add(transactions);
        }
    }
}

fnd::Result<std::shared_ptr<OVOBAPIPlaidTransactionsSyncResponse>>
OBPlaidLoadTransactionsSyncOperation::handleGetTransactionsError(const std::shared_ptr<OVAPIResponse>& response) const {
    // A null response and a reply of another class both end up as null here.
    const auto reply = std::dynamic_pointer_cast<OVOBAPIPlaidTransactionsSyncResponse>(response);
    if (!reply) {
        OVLogServiceFacade::obLogErrorWithMethodName(kSyncReplyMethod, __LINE__,
                                                     "PlaidProvider: Failed get transactions list! Response is nil!");
        return syncProviderError(OBPartnersProviderError::Case::responseParsingError);
    }
    // Comes first so that a reply that never reached the relay returns its own error before any
    // Plaid code is looked for.
    if (plaid_reply::isTransportFailure(*reply)) {
        const fnd::Error error = plaid_reply::failedReplyError(*reply);
        OVLogServiceFacade::obLogErrorWithMethodName(
            kSyncReplyMethod, __LINE__, "PlaidProvider: Get transactions error: " + error.localizedDescription());
        return error;
    }
    // Tested ahead of the general failure check and regardless of the reply's status, because a
    // page that otherwise reads well can carry this code too. Any other code falls through: with
    // Status 0 such a page is accepted, otherwise the next check returns its error.
    if (plaid_reply::plaidErrorCode(*reply) == std::string(plaid_reply::kMutationDuringPagination)) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kSyncReplyMethod, __LINE__,
            std::string("PlaidProvider: Get transactions error: ") + plaid_reply::kMutationDuringPagination);
        return plaid_reply::mutationError();
    }
    if (reply->isFailed() || reply->error()) {
        const fnd::Error error = plaid_reply::failedReplyError(*reply);
        OVLogServiceFacade::obLogErrorWithMethodName(
            kSyncReplyMethod, __LINE__, "PlaidProvider: Get transactions error: " + error.localizedDescription());
        return error;
    }
    // Last, so that a failed reply is not mistaken for an unreadable one. A page without has_more
    // stops here; the page loop needs that flag to decide whether to go on.
    if (!reply->isComplete()) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kSyncReplyMethod, __LINE__, "PlaidProvider: Failed get transactions list! Response is unreadable!");
        return syncProviderError(OBPartnersProviderError::Case::responseParsingError);
    }
    return reply;
}

}  // namespace orv
