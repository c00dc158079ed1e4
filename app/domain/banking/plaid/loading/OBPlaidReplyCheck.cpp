/*
 * Reads Plaid's error code out of replies and turns failed ones into errors of one shape, so that
 * callers find the code under one key. plaidErrorCode is the shared reader: failedReplyError uses
 * it to fill in the code, while mutationError builds its error from constants alone. Nothing here
 * keeps state.
 */
#include "app/domain/banking/plaid/loading/OBPlaidReplyCheck.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv::plaid_reply {

std::optional<std::string> plaidErrorCode(const OVAPIResponse& reply) {
    // Read in place: every page of a load passes here, and a copy of its body would be a copy
    // of every transaction on it.
    if (const auto& response = reply.responseJSON()) {
        if (auto code = response->stringForKey("error_code")) {
            return code;
        }
    }
    if (const auto& apiError = reply.apiError()) {
        // This value must outlive provider and code, which point into it; the text is copied out
        // on return.
        const fnd::Value error(apiError->jsonObject());
        if (const auto* provider = error.find("ProviderError"); provider && provider->isDictionary()) {
            if (const auto* code = provider->find("error_code"); code && code->isString()) {
                return *code->string();
            }
        }
    }
    return std::nullopt;
}

bool isTransportFailure(const OVAPIResponse& reply) {
    // A failed reply that does carry JSON was answered, so it doesn't count as a transport
    // failure.
    return reply.isFailed() && !reply.json();
}

fnd::Error failedReplyError(const OVAPIResponse& reply) {
    fnd::Error error = reply.error().value_or(fnd::Error(kErrorDomain, kErrorFailedReply));
    if (const auto& apiError = reply.apiError()) {
        error.userInfo["ErrorType"] = fnd::Value(apiError->type());
        // A message the reply's own error already has is kept; the relay's text fills in when
        // there is none.
        if (apiError->message() && !error.userInfo.count(fnd::kLocalizedDescriptionKey)) {
            error.userInfo[fnd::kLocalizedDescriptionKey] = fnd::Value(*apiError->message());
        }
    }
    if (const auto code = plaidErrorCode(reply)) {
        error.userInfo[kErrorCodeKey] = fnd::Value(*code);
    }
    // Comes last, so the general text is used only when neither source gave a message.
    if (!error.userInfo.count(fnd::kLocalizedDescriptionKey)) {
        error.userInfo[fnd::kLocalizedDescriptionKey] = fnd::Value(std::string("The relay failed the Plaid call"));
    }
    return error;
}

fnd::Error mutationError() {
    return fnd::Error(kErrorDomain, kErrorMutationDuringPagination,
                      {{kErrorCodeKey, fnd::Value(std::string(kMutationDuringPagination))},
                       {fnd::kLocalizedDescriptionKey,
                        fnd::Value(std::string("The item changed while its transactions were read"))}});
}

}  // namespace orv::plaid_reply
