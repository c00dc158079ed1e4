/*
 * Loads an account's posted and then its pending transactions, page by page, and answers one
 * converted list with a cursor for each kind. main() runs both requests through loadTransactions,
 * which blocks the operation's thread on each reply and goes on until a page names no next id;
 * handleGetTransactionsError decides whether a reply is a usable page. A failure or cancellation
 * drops what was gathered so far, so the answer is both complete lists or an error. Nothing is
 * stored here: the cursors just travel in the result.
 */
#include "app/domain/banking/saltedge/loading/OBSPLoadTransactionsOperation.h"

#include <future>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/providers/OBProviderErrorsConverter.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeTransactionsConverter.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {
namespace {

constexpr const char* kPagesMethod = "loadTransactions(inOperation:request:)";
constexpr const char* kReplyMethod = "handleGetTransactionsError(response:)";

fnd::Error cancelledError() {
    return OBPartnersProviderError(OBPartnersProviderError::Case::operationsCancelled).error();
}

}  // namespace

OBSPLoadTransactionsOperation::OBSPLoadTransactionsOperation(
    std::shared_ptr<Balance> balance, std::shared_ptr<UserAccount> profile, std::string connectionId,
    OBSaltedgeHelper saltedgeHelper, Completion completion, std::optional<std::string> fromId,
    OBSaltedgeLoadingEnvironment environment)
    : balance_(std::move(balance)),
      profile_(std::move(profile)),
      connectionId_(std::move(connectionId)),
      saltedgeHelper_(std::move(saltedgeHelper)),
      completion_(std::move(completion)),
      fromId_(std::move(fromId)),
      environment_(std::move(environment)) {}

void OBSPLoadTransactionsOperation::finishWith(const std::optional<OBLoadTransactionsResult>& result,
                                               const std::optional<fnd::Error>& error) {
    if (completion_) {
        completion_(result, error);
    }
}

void OBSPLoadTransactionsOperation::main() {
    if (isCancelled()) {
        finishWith(std::nullopt, cancelledError());
        return;
    }
    const auto* online = balance_ ? dynamic_cast<const banking::OBAccount*>(balance_->onlineAccount().get())
                                  : nullptr;
    const auto bank = online ? online->bank() : nullptr;
    if (!online || !online->identifier() || !bank) {
        // The logic only hands on linked accounts; anything else cannot name its transactions.
        finishWith(std::nullopt, OBPartnersProviderError(OBPartnersProviderError::Case::accountNotFound).error());
        return;
    }
    const std::string accountIdentifier = *online->identifier();
    const std::string bankCode = bank->bankCode();

    // Posted from the stored cursor, pending always from the first page.
    struct Load {
        std::shared_ptr<OVOBAPISaltedgeGetTransactionsRequest> request;
        std::optional<std::string> cursor;
    };
    // Posted must stay first and pending second, because the result picks their cursors by index
    // after the loop.
    std::vector<Load> loads{
        {std::make_shared<OVOBAPISaltedgeGetTransactionsRequest>(saltedgeHelper_.providerType(), connectionId_,
                                                                 accountIdentifier, fromId_),
         fromId_},
        {std::make_shared<OVOBAPISaltedgeGetPendingTransactionsRequest>(saltedgeHelper_.providerType(),
                                                                        connectionId_, accountIdentifier),
         std::nullopt},
    };
    TransactionList accumulated;
    // Taken by reference, since each new cursor is written back into its load and read from there
    // later.
    for (auto& load : loads) {
        auto loaded = loadTransactions(load.request);
        if (!loaded.ok()) {
            finishWith(std::nullopt, loaded.error());
            return;
        }
        auto list = std::move(loaded.value());
        // The list may begin with the very transaction the cursor names. With cursor "7" and ids
        // 7, 8, 9 the 7 is dropped; with ids 8, 9 nothing is. Pending has no cursor at this point,
        // so its list stays whole.
        if (!list.empty() && load.cursor && list.front()->id() == *load.cursor) {
            list.erase(list.begin());
        }
        // The last id becomes the new cursor. When nothing new came the old one stays: with cursor
        // "7" and only 7 loaded, the list is empty after the erase and the cursor is still "7". An
        // empty pending list leaves its cursor unset.
        if (!list.empty()) {
            load.cursor = list.back()->id();
        }
        accumulated.insert(accumulated.end(), list.begin(), list.end());
        if (isCancelled()) {
            finishWith(std::nullopt, cancelledError());
            return;
        }
    }

    // Stays empty without an open profile or its transaction logic; the conversion then gets no
    // date, and the load does not fail for it.
    std::optional<fnd::Date> lastImportDate;
    if (const auto database = environment_.profileDatabase()) {
        if (const auto transactions = database->getLogic<TransactionLogic>()) {
            lastImportDate = transactions->getLastOBTransactionDateForAccount(accountIdentifier, bankCode, false);
        }
    }
    OBLoadTransactionsResult result;
    result.balancePrimaryKey = balance_->primaryKey();
    // The list holds the posted transactions first and the pending ones after them, in the order
    // they were loaded.
    result.obTransactions = OBSaltedgeTransactionsConverter::convertToOBTransactions(
        accumulated, accountIdentifier, bankCode, lastImportDate);
    result.nextId = loads[0].cursor;
    result.pendingNextId = loads[1].cursor;
    finishWith(result, std::nullopt);
}

// Gathers all pages of one request, or returns the first error. It changes the request: from the
// second page on its from id is overwritten, so afterwards the request no longer starts where it
// did.
fnd::Result<OBSPLoadTransactionsOperation::TransactionList> OBSPLoadTransactionsOperation::loadTransactions(
    const std::shared_ptr<OVOBAPISaltedgeGetTransactionsRequest>& request) {
    if (isCancelled()) {
        return cancelledError();
    }
    const auto client = environment_.client();
    if (!client) {
        return OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error();
    }
    TransactionList gathered;
    std::optional<std::string> nextId;
    for (bool first = true;; first = false) {
        // The first page must go out with the request's own start. Setting the still empty nextId
        // here would replace the stored cursor of a posted load.
        if (!first) {
            request->setFromId(nextId);
            OVLogServiceFacade::obLogInfoWithMethodName(
                kPagesMethod, __LINE__,
                saltedgeHelper_.logText("Load next transactions page with 'from_id' = " + nextId.value_or("nil")));
        }
        // A promise gives one result, so each page needs its own.
        std::promise<fnd::Result<std::shared_ptr<OVOBAPISaltedgeGetTransactionsResponse>>> promise;
        auto future = promise.get_future();
        // The callback refers to the local promise and to `this`, so this function must not return
        // before the reply has come. The wait below has no time limit, and a cancellation is
        // noticed only once it ends.
        client->sendRequest(request, [this, &promise](const std::shared_ptr<OVAPIResponse>& response) {
            promise.set_value(handleGetTransactionsError(response));
        });
        auto outcome = future.get();
        // Checked before the outcome, so a cancelled operation answers operationsCancelled even
        // when the request failed as well.
        if (isCancelled()) {
            return cancelledError();
        }
        if (!outcome.ok()) {
            return outcome.error();
        }
        // The body needs no null check, because handleGetTransactionsError turns a reply without
        // one into an error.
        const auto& body = outcome.value()->transactionsListProviderResponse();
        gathered.insert(gathered.end(), body->transactionsList.begin(), body->transactionsList.end());
        // A page without meta ends the loop just as one without a next id does.
        nextId = body->meta ? body->meta->nextId : std::nullopt;
        if (!nextId) {
            return gathered;
        }
    }
}

// Returns the reply if it is a usable page and otherwise logs and returns an error. The order
// decides which error is reported: the reply's own error comes before one in the body, and the
// general parsing error is used when neither is there to explain the failure.
fnd::Result<std::shared_ptr<OVOBAPISaltedgeGetTransactionsResponse>>
OBSPLoadTransactionsOperation::handleGetTransactionsError(const std::shared_ptr<OVAPIResponse>& response) const {
    // Null for a missing response and for one of another type, so both are logged as nil.
    const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeGetTransactionsResponse>(response);
    if (!reply) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kReplyMethod, __LINE__, saltedgeHelper_.logText("Failed get transactions list! Response is nil!"));
        return OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error();
    }
    if (reply->error()) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kReplyMethod, __LINE__,
            saltedgeHelper_.logText("Get transactions error: " + reply->error()->localizedDescription()));
        return *reply->error();
    }
    const auto& body = reply->transactionsListProviderResponse();
    if (body && body->error) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kReplyMethod, __LINE__,
            saltedgeHelper_.logText("Failed get transactions list! Saltedge error: " + body->error->description()));
        // The error from the body is converted into a provider error, while the reply's own error
        // above is passed on as it is.
        return OBProviderErrorsConverter::providerErrorFromSaltedgeError(*body->error).error();
    }
    // A failed reply without an error, a reply without a page, or a page with a transaction
    // that makes no record: answering it as an empty last page would move the cursor past
    // transactions that were never read.
    if (reply->isFailed() || !body || body->isUnreadable) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kReplyMethod, __LINE__, saltedgeHelper_.logText("Failed get transactions list! Response is unreadable!"));
        return OBPartnersProviderError(OBPartnersProviderError::Case::responseParsingError).error();
    }
    return reply;
}

}  // namespace orv
