/*
 * Runs the direct provider's Connect sessions and its work on duplicate transactions. Session
 * calls pass through OBSaltedgeSessionFlow with this provider's own texts and request factories.
 * Loading duplicates finds the stored connection from the balance's bank, asks for one page and
 * turns the reply into transactions plus a state for the next page. Marking and unmarking differ
 * only in request and log text, and both finish in sendMarking. Failures reach the caller as an
 * fnd::Error in the completion.
 */
#include "app/domain/banking/saltedge/SaltedgeProvider.h"

#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"
#include "app/domain/banking/saltedge/OVOBAPISaltedgeSessionCommonResponse.h"
#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/core/model/Balance.h"
#include "app/domain/banking/providers/OBLoginsCache.h"
#include "app/domain/banking/providers/OBProviderErrorsConverter.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeMeta.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeModels.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeDuplicateTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeGetDuplicateTransactionsRequest.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"
#include "app/domain/banking/saltedge/loading/OBSaltedgeIterableState.h"

namespace orv {
namespace {

// Entries go to the fields of Texts by position, so keep the order when editing; the compiler
// can't tell one string from another.
const OBSaltedgeSessionFlow::Texts& directTexts() {
    static const OBSaltedgeSessionFlow::Texts texts{
        "SaltedgeProvider: Create connect session. Bank code: '",
        "SaltedgeProvider: Create session error: ",
        "SaltedgeProvider: Create session. Redirect url: ",
        "nil",
        "SaltedgeProvider: Refresh session (connection_id = ",
        ")",
        "SaltedgeProvider: Refresh session error: ",
        "SaltedgeProvider: Refresh session. Redirect url: ",
        "SaltedgeProvider: Refresh session error. Redirect Url is nil",
        "SaltedgeProvider: Reconnect bank with connection_id = ",
        "SaltedgeProvider: Reconnect bank error: ",
        "SaltedgeProvider: Reconnect bank. Redirect url: '",
        "SaltedgeProvider: Reconnect bank error. Redirect Url is nil",
    };
    return texts;
}

// Pairs the flow's three record types with the direct requests. The last entry is the credentials
// strategy, `ask` here where the Partners table has `none`.
const OBSaltedgeSessionFlow::Requests& directRequests() {
    static const OBSaltedgeSessionFlow::Requests requests{
        [](OBSaltedgeSessionParams params) {
            return std::make_shared<OVOBAPISaltedgeCreateSession>(std::move(params));
        },
        [](OBSaltedgeRefreshSessionParams params) {
            return std::make_shared<OVOBAPISaltedgeRefreshSession>(std::move(params));
        },
        [](OBSaltedgeReconnectSessionParams params) {
            return std::make_shared<OVOBAPISaltedgeReconnectSession>(std::move(params));
        },
        OBSaltedgeOverrideCredentialsStrategy::ask,
    };
    return requests;
}

}  // namespace

void SaltedgeProvider::createConnectionSession(
    const BankPtr& bank, const std::shared_ptr<OBConnectionDelegate>& delegate) {
    // The flow gets a shared pointer to this provider, so the provider must already be held by a
    // shared_ptr when a session call is made.
    OBSaltedgeSessionFlow::createConnectionSession(shared_from_this(), directTexts(),
                                                   directRequests(), bank, delegate);
}

// The bank parameter is unnamed because the connection id is enough to refresh.
void SaltedgeProvider::refreshConnection(const std::string& connectionId, const BankPtr&,
                                         UrlCompletion completion) {
    OBSaltedgeSessionFlow::refreshConnection(shared_from_this(), directTexts(), directRequests(),
                                             connectionId, std::move(completion));
}

void SaltedgeProvider::reconnectBank(const std::string& connectionId, const BankPtr&,
                                     UrlCompletion completion) {
    OBSaltedgeSessionFlow::reconnectBank(shared_from_this(), directTexts(), directRequests(),
                                         connectionId, std::move(completion));
}

// MARK: Duplicates

namespace {

using DupCase = OBPartnersProviderError::Case;

// Turns a case into the fnd::Error that the completions take, so the code below can name just the
// case.
fnd::Error duplicatesError(DupCase errorCase) {
    return OBPartnersProviderError(errorCase).error();
}

}  // namespace

// Works in two stages. The connection and account are settled first, and without them no request
// goes out. The reply is then tested from the outside in: its class, its own failure, a missing
// body, an error within the body, an unreadable body, and last the transactions. Each test returns
// after completing, which keeps the completion to a single run.
void SaltedgeProvider::loadDuplicateTransactionsForBalance(const std::shared_ptr<Balance>& balance,
                                                           const IterableStatePtr& iterableState,
                                                           DuplicatesCompletion completion) {
    // Being constexpr, the name can be used in the reply lambda without a capture, and the literal
    // it points to outlives this call.
    constexpr const char* kMethod =
        "loadDuplicateTransactions(forBalance:iterableState:completion:)";
    OVLogServiceFacade::obLogInfoWithMethodName(kMethod, __LINE__,
                                                "SaltedgeProvider: Load duplicate transactions");
    // Gaps fall through as null or empty values to the single check below. A null balance, for
    // example, gives no account, so no bank, an empty bank code and no connection id, and ends as
    // connectionNotFound.
    const OBAccount* online = balance ? balance->onlineBankAccount() : nullptr;
    const auto bank = online ? online->bank() : nullptr;
    const std::string bankCode = bank ? bank->bankCode() : "";
    const std::string accountId = online ? online->identifier().value_or("") : "";
    const auto cache = loginsCache();
    // The cache is asked only with a real bank code; a missing cache counts as no connection.
    const auto connectionId =
        cache && !bankCode.empty() ? cache->connectionId(bankCode) : std::nullopt;
    // Must stay ahead of the request, which dereferences connectionId.
    if (!connectionId || accountId.empty()) {
        OVLogServiceFacade::obLogErrorWithMethodName(
            kMethod, __LINE__,
            "SaltedgeProvider: Load duplicate transactions error. Bank does not connected! (" +
                bankCode + ")");
        completion(std::nullopt, nullptr, duplicatesError(DupCase::connectionNotFound));
        return;
    }
    // Stays empty when the state is null or of another provider's type, as the cast then gives
    // null; the request then starts at the first page.
    std::optional<std::string> cursor;
    if (const auto state = std::dynamic_pointer_cast<OBSaltedgeIterableState>(iterableState)) {
        cursor = state->nextId();
    }
    // The lambda copies what it needs and doesn't capture `this`, so handling the reply doesn't
    // depend on the provider's members or on this call's locals.
    sendRequest(
        std::make_shared<OVOBAPISaltedgeGetDuplicateTransactionsRequest>("Saltedge", *connectionId,
                                                                         accountId, cursor),
        [completion, accountId, bankCode](const std::shared_ptr<OVAPIResponse>& response) {
            const auto reply =
                std::dynamic_pointer_cast<OVOBAPISaltedgeGetTransactionsResponse>(response);
            // The cast also gives null for a null response, so that case ends here too.
            if (!reply) {
                completion(std::nullopt, nullptr, duplicatesError(DupCase::responseParsingError));
                return;
            }
            // Tested before the body is looked at, so a failed reply's body is never read as a
            // page.
            if (reply->isFailed()) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    "SaltedgeProvider: Load duplicate transactions error: " +
                        errorDescription(reply->error()));
                // The reply's own error is preferred because it says more; the fixed case only
                // fills in when there is none.
                completion(std::nullopt, nullptr,
                           reply->error() ? *reply->error()
                                          : duplicatesError(DupCase::connectionDoesNotReceived));
                return;
            }
            const auto& body = reply->transactionsListProviderResponse();
            // A reply that succeeded without a body counts as an empty last page, not as an error:
            // empty list, no next state.
            if (!body) {
                completion(TransactionList{}, nullptr, std::nullopt);
                return;
            }
            // Salt Edge can report an error inside a reply that did not itself fail. It is
            // converted so that callers get the same error type as on the other paths.
            if (body->error) {
                OVLogServiceFacade::obLogErrorWithMethodName(
                    kMethod, __LINE__,
                    "SaltedgeProvider: Failed get duplicate transactions list! Saltedge error: " +
                        body->error->description());
                completion(std::nullopt, nullptr,
                           OBProviderErrorsConverter::providerErrorFromSaltedgeError(*body->error)
                               .error());
                return;
            }
            // Kept apart from the empty page above, so that a body which couldn't be read isn't
            // taken for an account without duplicates.
            if (body->isUnreadable) {
                completion(std::nullopt, nullptr, duplicatesError(DupCase::responseParsingError));
                return;
            }
            TransactionList transactions;
            for (const auto& transaction : body->transactionsList) {
                // Each transaction without a time of day keeps its made-on date.
                int64_t seconds = 0;
                // Entries the converter makes nothing of are left out without an error: a page of
                // 3 with one such entry completes with 2 transactions. A short or empty list
                // therefore doesn't mean the last page.
                if (auto made = OBSaltedgeModels::transactionWithSaltegeTransaction(
                        transaction, accountId, bankCode, seconds)) {
                    transactions.push_back(std::move(made));
                }
            }
            // Null tells the caller that there are no more pages. If the reply's next id is 120,
            // the state carries 120 and the following call sends it as the cursor. Stop on null,
            // since passing it back would ask for the first page again.
            IterableStatePtr next;
            if (body->meta && body->meta->nextId) {
                next = std::make_shared<OBSaltedgeIterableState>(*body->meta->nextId);
            }
            completion(transactions, next, std::nullopt);
        });
}

// The balance is not used: the transaction ids alone decide what is marked. Unlike loading, no
// stored connection is looked up, so the request is sent without a check beforehand.
void SaltedgeProvider::markTransactionAsDuplicateForBalance(
    const std::shared_ptr<Balance>& /*balance*/,
    const std::vector<std::string>& transactionIdentifiers, ErrorCompletion completion) {
    constexpr const char* kMethod =
        "markTransactionAsDuplicate(forBalance:transactionIdentifiers:completion:)";
    OVLogServiceFacade::obLogInfoWithMethodName(kMethod, __LINE__,
                                                "SaltedgeProvider: Mark transactions as duplicate");
    sendMarking(
        std::make_shared<OVOBAPISaltedgeDuplicateTransactionsRequest>(transactionIdentifiers),
        kMethod, "SaltedgeProvider: Mark transactions as duplicate error: ", std::move(completion));
}

// Mirrors marking with the opposite request, and ignores the balance in the same way.
void SaltedgeProvider::unmarkTransactionAsDuplicateForBalance(
    const std::shared_ptr<Balance>& /*balance*/,
    const std::vector<std::string>& transactionIdentifiers, ErrorCompletion completion) {
    constexpr const char* kMethod =
        "unmarkTransactionAsDuplicate(forBalance:transactionIdentifiers:completion:)";
    OVLogServiceFacade::obLogInfoWithMethodName(
        kMethod, __LINE__, "SaltedgeProvider: Unmark transactions as duplicate");
    sendMarking(
        std::make_shared<OVOBAPISaltedgeUnduplicateTransactionsRequest>(transactionIdentifiers),
        kMethod,
        "SaltedgeProvider: Unmark transactions as duplicate error: ", std::move(completion));
}

// Shared end of marking and unmarking. `method` is kept as a bare pointer until the reply comes,
// so it must point to text that lives that long, as the callers' literals do; errorText is copied
// into the lambda instead.
void SaltedgeProvider::sendMarking(std::shared_ptr<OVAPIRequestProtocol> request,
                                   const char* method, const std::string& errorText,
                                   ErrorCompletion completion) {
    sendRequest(std::move(request), [completion, method,
                                     errorText](const std::shared_ptr<OVAPIResponse>& response) {
        // Casting to the provider's base reply is enough, as only the failure state and error are
        // read; a null response or one of another class gives null.
        const auto reply = std::dynamic_pointer_cast<OVOBAPISaltedgeProviderBaseResponse>(response);
        if (!reply) {
            completion(duplicatesError(DupCase::responseParsingError));
            return;
        }
        // No error in the completion means success; there is no other result to hand over.
        if (!reply->isFailed()) {
            completion(std::nullopt);
            return;
        }
        // The log line carries the public method's name but the line number of this helper, so
        // look here when tracing it.
        OVLogServiceFacade::obLogErrorWithMethodName(method, __LINE__,
                                                     errorText + errorDescription(reply->error()));
        // A failure the relay reports only in the reply still is one.
        completion(reply->error()
                       ? *reply->error()
                       : OBPartnersProviderError::unknown("Duplicate marking failed").error());
    });
}

}  // namespace orv
