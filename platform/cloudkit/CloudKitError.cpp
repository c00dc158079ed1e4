/*
 * Builds this domain's errors and reads back what they carry in their user info. Server failure
 * names become numeric codes, and the errors of single items are packed into one partial failure
 * as nested dictionaries. partialFailure() and partialErrors() are two halves of one format, so a
 * change to its keys must be made in both.
 */
#include "platform/cloudkit/CloudKitError.h"

#include <utility>

namespace ck {

namespace {

fnd::Value errorAsValue(const fnd::Error& error) {
    fnd::Value::Dictionary entry{{"domain", fnd::Value(error.domain)},
                                 {"code", fnd::Value::integer(error.code)}};
    // Left out when empty; partialErrors() then gives the item an empty user info again.
    if (!error.userInfo.empty()) {
        entry["userInfo"] = fnd::Value(error.userInfo);
    }
    return fnd::Value(std::move(entry));
}

}  // namespace

fnd::Error makeError(int64_t code, const std::string& description,
                     const std::string& serverErrorCode, std::optional<double> retryAfter) {
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey, fnd::Value(description)}};
    // Absent details get no key at all. A retry-after of 0 is still stored, because the test is
    // whether a value was given.
    if (!serverErrorCode.empty()) {
        info[kServerErrorCodeKey] = fnd::Value(serverErrorCode);
    }
    if (retryAfter) {
        info[kErrorRetryAfterKey] = fnd::Value(*retryAfter);
    }
    return fnd::Error(kErrorDomain, code, std::move(info));
}

int64_t codeForServerError(const std::string& serverErrorCode) {
    // Several names may share a code: CONFLICT and EXISTS both give kErrorServerRecordChanged, so
    // callers who must tell them apart need the server's name in the user info.
    static const std::map<std::string, int64_t, std::less<>> codes = {
        {"INTERNAL_ERROR", kErrorInternalError},
        {"TRY_AGAIN_LATER", kErrorServiceUnavailable},
        {"THROTTLED", kErrorRequestRateLimited},
        {"AUTHENTICATION_REQUIRED", kErrorNotAuthenticated},
        {"AUTHENTICATION_FAILED", kErrorNotAuthenticated},
        {"ACCESS_DENIED", kErrorPermissionFailure},
        {"NOT_FOUND", kErrorUnknownItem},
        {"BAD_REQUEST", kErrorInvalidArguments},
        {"CONFLICT", kErrorServerRecordChanged},
        {"EXISTS", kErrorServerRecordChanged},
        {"CHANGE_TOKEN_EXPIRED", kErrorChangeTokenExpired},
        {"QUOTA_EXCEEDED", kErrorQuotaExceeded},
        {"ZONE_NOT_FOUND", kErrorZoneNotFound},
        {"LIMIT_EXCEEDED", kErrorLimitExceeded},
    };
    const auto found = codes.find(serverErrorCode);
    return found == codes.end() ? kErrorServerRejectedRequest : found->second;
}

fnd::Error partialFailure(const std::map<std::string, fnd::Error>& itemErrors) {
    fnd::Value::Dictionary items;
    for (const auto& [name, error] : itemErrors) {
        items[name] = errorAsValue(error);
    }
    // An empty map still makes a partial failure, with an empty dictionary of items.
    auto error = makeError(kErrorPartialFailure, "Some items failed");
    error.userInfo[kPartialErrorsByItemIDKey] = fnd::Value(std::move(items));
    return error;
}

std::map<std::string, fnd::Error> partialErrors(const fnd::Error& error) {
    std::map<std::string, fnd::Error> items;
    // The domain is checked as well, since the same number means something else in another domain.
    if (error.domain != kErrorDomain || error.code != kErrorPartialFailure) {
        return items;
    }
    const auto found = error.userInfo.find(kPartialErrorsByItemIDKey);
    if (found == error.userInfo.end() || !found->second.isDictionary()) {
        return items;
    }
    for (const auto& [name, entry] : *found->second.dictionary()) {
        // An entry without a domain string is taken to be of this domain.
        fnd::Error item(entry["domain"].stringOr(kErrorDomain), entry["code"].integerValue());
        // The item's whole user info is restored, so retryAfter() also works on an error taken
        // from a partial failure.
        if (const auto* info = entry["userInfo"].dictionary()) {
            item.userInfo = *info;
        }
        items.emplace(name, std::move(item));
    }
    return items;
}

// Looks only at the key, not at the domain or code; a value that is not a number counts as none.
std::optional<double> retryAfter(const fnd::Error& error) {
    const auto found = error.userInfo.find(kErrorRetryAfterKey);
    if (found == error.userInfo.end() || !found->second.isNumber()) {
        return std::nullopt;
    }
    return found->second.doubleValue();
}

}  // namespace ck
