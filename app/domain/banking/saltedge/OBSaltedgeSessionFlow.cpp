/*
 * Opens a bank's consent page by asking a relay for a session and handing the page address to
 * whoever asked. Creating, refreshing and reconnecting follow one path: build a parameter record,
 * let the factory in Requests turn it into a request, send it through the provider's client, then
 * sort the reply into wrong class, failure, no usable address, or page. Creating first loads the
 * bank's record and reports to a delegate on the main queue; the other two answer a completion
 * directly in the reply handler. Nothing is kept here between calls, so the callbacks carry copies
 * of what they need.
 */
#include "app/domain/banking/saltedge/OBSaltedgeSessionFlow.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBProviderErrorsConverter.h"
#include "app/domain/banking/saltedge/OVOBAPISaltedgePartnerCreateLeadSessionRequest.h"
#include "app/domain/banking/saltedge/OVOBAPISaltedgeSessionCommonResponse.h"
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeAttemptParams.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeConsentParams.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "platform/foundation/URLComponents.h"

namespace orv {
namespace {

using Case = OBPartnersProviderError::Case;

// Shared by create and reconnect, so both ask for the same two scopes; a refresh sends no consent
// at all.
OBSaltedgeConsentParams consent() {
    return OBSaltedgeConsentParams({"account_details", "transactions_details"}, std::nullopt,
                                   std::nullopt, std::nullopt);
}

OBSaltedgeAttemptParams attempt(const OBSaltedgeBaseProvider& provider) {
    return OBSaltedgeAttemptParams(
        provider.customUrlScheme() + "://localhost",
        OBSaltedgeAttemptParams::pageLocale(provider.saltedgeHelper().supportedLocales));
}

// The page address of a session reply, whichever of the reply classes it is.
std::optional<std::string> redirectOf(const OVAPIResponse& reply) {
    // The two reply classes name their accessor differently, so each needs its own cast.
    if (const auto* common = dynamic_cast<const OVOBAPISaltedgeSessionCommonResponse*>(&reply)) {
        return common->redirectUrl();
    }
    if (const auto* lead =
            dynamic_cast<const OVOBAPISaltedgePartnerCreateLeadSessionResponse*>(&reply)) {
        return lead->redirectURL();
    }
    // A foreign class looks the same here as a reply without an address, which is why callers
    // check isSessionReply first.
    return std::nullopt;
}

// A null pointer fails both casts and gives false, so callers may dereference the reply once this
// has returned true.
bool isSessionReply(const std::shared_ptr<OVAPIResponse>& reply) {
    return std::dynamic_pointer_cast<OVOBAPISaltedgeSessionCommonResponse>(reply) ||
           std::dynamic_pointer_cast<OVOBAPISaltedgePartnerCreateLeadSessionResponse>(reply);
}

// A failed refresh or reconnect: Salt Edge's error converted, else the reply's, else `unknown`.
fnd::Error failureOf(const OVAPIResponse& reply) {
    // The provider's error comes first because it is the more specific one: class
    // "ConnectionCannotBeRefreshed" reaches the caller as Case::connectionCannotBeRefreshed
    // instead of the general error around it.
    if (const auto* common = dynamic_cast<const OVOBAPISaltedgeSessionCommonResponse*>(&reply);
        common && common->providerError()) {
        return OBProviderErrorsConverter::providerErrorFromSaltedgeError(*common->providerError())
            .error();
    }
    if (reply.error()) {
        return *reply.error();
    }
    // A reply can be failed and still hold no error, as with Status 1 and Error null. The fallback
    // matters because a refresh completed without an error means "no page", not "failed".
    return OBPartnersProviderError::unknown("Unknown error").error();
}

// A refresh or reconnect reply of another class, or a failed one, answered (and logged); false
// for a reply that carries an answer.
bool answeredFailure(const std::shared_ptr<OVAPIResponse>& reply, const char* method,
                     const std::string& errorText,
                     const OBSaltedgeBaseProvider::UrlCompletion& completion) {
    // This must come before isFailed(), since the reply may be null when there was no client to
    // send with.
    if (!isSessionReply(reply)) {
        completion(std::nullopt, OBPartnersProviderError(Case::responseParsingError).error());
        return true;
    }
    // False means the completion has not been called yet, so the caller still owes it an answer.
    if (!reply->isFailed()) {
        return false;
    }
    // The log gets the reply's own error, while the completion below gets the converted one.
    OVLogServiceFacade::obLogErrorWithMethodName(
        method, __LINE__, errorText + OBSaltedgeBaseProvider::errorDescription(reply->error()));
    completion(std::nullopt, failureOf(*reply));
    return true;
}

// Hands the reply to `handler`. Without a client the handler runs at once, on the calling thread,
// with a null reply, which the callers turn into a responseParsingError instead of leaving the
// flow unanswered.
void sendSession(const std::shared_ptr<OBSaltedgeBaseProvider>& provider,
                 OBSaltedgeSessionFlow::RequestPtr request,
                 std::function<void(const std::shared_ptr<OVAPIResponse>&)> handler) {
    const auto client = provider->apiClient();
    if (!client) {
        handler(nullptr);
        return;
    }
    client->sendRequest(std::move(request), std::move(handler));
}

}  // namespace

bool OBSaltedgeSessionFlow::isUsableUrl(const std::optional<std::string>& url) {
    if (!url) {
        return false;
    }
    const auto components = fnd::URLComponents::componentsWithString(*url);
    return components && components->scheme() && !components->scheme()->empty() &&
           components->host() && !components->host()->empty();
}

std::string OBSaltedgeSessionFlow::loggedUrl(const std::optional<std::string>& url) {
    if (!url) {
        return "nil";
    }
    return url->substr(0, url->find_first_of("?#"));
}

// The arguments are positional and several neighbours are plain bools, so a swap would still
// compile. The resulting body ties the page to `bankCode`, with provider search disabled and
// provider selection skipped.
OBSaltedgeSessionParams OBSaltedgeSessionFlow::sessionParams(const OBSaltedgeBaseProvider& provider,
                                                             const std::string& bankCode) {
    return OBSaltedgeSessionParams(
        consent(), attempt(provider), std::nullopt, bankCode, std::nullopt, true, true, false, true,
        std::vector<std::string>{"oauth", "web", "api"}, false, true, std::nullopt);
}

// Carries the same flags as reconnectParams, but neither consent nor strategy, because the
// connection already exists and is only named by its id.
OBSaltedgeRefreshSessionParams OBSaltedgeSessionFlow::refreshParams(
    const OBSaltedgeBaseProvider& provider, const std::string& connectionId) {
    return OBSaltedgeRefreshSessionParams(connectionId, attempt(provider), false, true,
                                          std::nullopt, false, true, std::nullopt);
}

OBSaltedgeReconnectSessionParams OBSaltedgeSessionFlow::reconnectParams(
    const OBSaltedgeBaseProvider& provider, const std::string& connectionId,
    OBSaltedgeOverrideCredentialsStrategy strategy) {
    return OBSaltedgeReconnectSessionParams(connectionId, consent(), attempt(provider), false, true,
                                            std::nullopt, false, true, std::nullopt, strategy);
}

void OBSaltedgeSessionFlow::createConnectionSession(
    const std::shared_ptr<OBSaltedgeBaseProvider>& provider, const Texts& texts,
    const Requests& requests, const OBBankProviderProtocol::BankPtr& bank,
    const std::shared_ptr<OBConnectionDelegate>& delegate) {
    // Errors are posted to the main queue with copies of delegate and error, since the reply that
    // caused them may arrive on another thread. Without a delegate the error is dropped.
    const auto fail = [delegate](const fnd::Error& error) {
        if (delegate) {
            fnd::DispatchQueue::main().async(
                [delegate, error] { delegate->failedCreateConnectionWithError(error); });
        }
    };
    // A bank without a code ends here, before anything is logged or sent, so bankCode() is read
    // below only when there is one.
    if (!bank || !bank->optionalBankCode()) {
        fail(OBPartnersProviderError(Case::connectionNotFound).error());
        return;
    }
    OVLogServiceFacade::obLogInfoWithMethodName(kCreateMethod, __LINE__,
                                                texts.create + bank->bankCode() + "'");
    // The session request waits for the bank's record. The callback holds the provider, the bank
    // and the delegate by shared pointer, so they live until the last reply.
    provider->loadSaltedgeProvider(bank, [provider, texts, requests, bank, delegate, fail](
                                             const std::shared_ptr<OVSaltedgeProvider>& record,
                                             const std::optional<fnd::Error>& error) {
        if (error) {
            fail(*error);
            return;
        }
        // The caller's own bank object is updated here, and it keeps the record even if the
        // session request fails afterwards.
        bank->setBankObject(record);
        sendSession(
            provider, requests.create(sessionParams(*provider, bank->bankCode())),
            [provider, texts, delegate, fail](const std::shared_ptr<OVAPIResponse>& reply) {
                if (!isSessionReply(reply)) {
                    fail(OBPartnersProviderError(Case::responseParsingError).error());
                    return;
                }
                if (reply->isFailed()) {
                    OVLogServiceFacade::obLogErrorWithMethodName(
                        kCreateMethod, __LINE__,
                        texts.createError +
                            OBSaltedgeBaseProvider::errorDescription(reply->error()));
                    // Unlike refresh and reconnect, creating passes on the reply's own error
                    // without looking for a provider error to convert.
                    fail(reply->error()
                             ? *reply->error()
                             : OBPartnersProviderError::unknown("Unknown error").error());
                    return;
                }
                const auto url = redirectOf(*reply);
                // Logged before the address is checked, so a rejected one can still be seen in the
                // log.
                OVLogServiceFacade::obLogInfoWithMethodName(
                    kCreateMethod, __LINE__,
                    texts.createRedirect + (url ? loggedUrl(url) : texts.createRedirectNone));
                // A flow waiting for a page it never gets would wait for good.
                if (!isUsableUrl(url)) {
                    fail(OBPartnersProviderError::unknown(
                             "Create session error. Redirect URL is nil!")
                             .error());
                    return;
                }
                // Set only once there is a page to open, and before that page is posted, so the
                // provider already knows whom to tell when the bank's callback arrives. Failed
                // attempts leave the earlier delegate in place.
                provider->setConnectionDelegate(delegate);
                if (delegate) {
                    fnd::DispatchQueue::main().async(
                        [delegate, page = *url] { delegate->openUrlWithUrl(page); });
                }
            });
    });
}

void OBSaltedgeSessionFlow::refreshConnection(
    const std::shared_ptr<OBSaltedgeBaseProvider>& provider, const Texts& texts,
    const Requests& requests, const std::string& connectionId,
    OBSaltedgeBaseProvider::UrlCompletion completion) {
    OVLogServiceFacade::obLogInfoWithMethodName(kRefreshMethod, __LINE__,
                                                texts.refresh + connectionId + texts.refreshClose);
    sendSession(provider, requests.refresh(refreshParams(*provider, connectionId)),
                [texts, completion](const std::shared_ptr<OVAPIResponse>& reply) {
                    if (answeredFailure(reply, kRefreshMethod, texts.refreshError, completion)) {
                        return;
                    }
                    const auto url = redirectOf(*reply);
                    // Also logged when there is no address; loggedUrl then writes "nil".
                    OVLogServiceFacade::obLogInfoWithMethodName(
                        kRefreshMethod, __LINE__, texts.refreshRedirect + loggedUrl(url));
                    if (isUsableUrl(url)) {
                        completion(url, std::nullopt);
                        return;
                    }
                    OVLogServiceFacade::obLogErrorWithMethodName(kRefreshMethod, __LINE__,
                                                                 texts.refreshNoRedirect);
                    // Neither address nor error: a refresh without a page is logged as an error
                    // but is not reported as a failure. Callers must handle this third outcome.
                    completion(std::nullopt, std::nullopt);
                });
}

void OBSaltedgeSessionFlow::reconnectBank(const std::shared_ptr<OBSaltedgeBaseProvider>& provider,
                                          const Texts& texts, const Requests& requests,
                                          const std::string& connectionId,
                                          OBSaltedgeBaseProvider::UrlCompletion completion) {
    OVLogServiceFacade::obLogInfoWithMethodName(kReconnectMethod, __LINE__,
                                                texts.reconnect + connectionId);
    sendSession(
        provider,
        requests.reconnect(reconnectParams(*provider, connectionId, requests.reconnectStrategy)),
        [texts, completion](const std::shared_ptr<OVAPIResponse>& reply) {
            if (answeredFailure(reply, kReconnectMethod, texts.reconnectError, completion)) {
                return;
            }
            // Only a usable address is logged as a redirect here, in contrast to a refresh.
            const auto url = redirectOf(*reply);
            if (isUsableUrl(url)) {
                OVLogServiceFacade::obLogInfoWithMethodName(
                    kReconnectMethod, __LINE__, texts.reconnectRedirect + loggedUrl(url) + "'");
                completion(url, std::nullopt);
                return;
            }
            OVLogServiceFacade::obLogErrorWithMethodName(kReconnectMethod, __LINE__,
                                                         texts.reconnectNoRedirect);
            // A reconnect cannot go on without its page, so the same reply that ends a refresh
            // quietly is an error here.
            completion(
                std::nullopt,
                OBPartnersProviderError::unknown(
                    "Reconnect bank error. Redirect URL is nil!\nPlease contact with support!")
                    .error());
        });
}

}  // namespace orv
