#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace ck {

inline constexpr const char* kErrorDomain = "CKErrorDomain";
// A partial failure's user info: the items' errors, keyed by the item's name (record name,
// subscription id or zone name), each as {"domain","code","userInfo"}; read with partialErrors().
inline constexpr const char* kPartialErrorsByItemIDKey = "CKPartialErrors";
// Seconds the service asks the caller to wait before trying again (a number).
inline constexpr const char* kErrorRetryAfterKey = "CKRetryAfter";
// The server's own name of the failure ("THROTTLED", "NOT_FOUND", ...).
inline constexpr const char* kServerErrorCodeKey = "CKServerErrorCode";

// The error codes this client reports.
enum ErrorCode : int64_t {
    kErrorInternalError = 1,
    kErrorPartialFailure = 2,
    kErrorNetworkUnavailable = 3,
    kErrorNetworkFailure = 4,
    kErrorBadContainer = 5,
    kErrorServiceUnavailable = 6,
    kErrorRequestRateLimited = 7,
    kErrorMissingEntitlement = 8,
    kErrorNotAuthenticated = 9,
    kErrorPermissionFailure = 10,
    kErrorUnknownItem = 11,
    kErrorInvalidArguments = 12,
    kErrorResultsTruncated = 13,
    kErrorServerRecordChanged = 14,
    kErrorServerRejectedRequest = 15,
    kErrorAssetFileNotFound = 16,
    kErrorAssetFileModified = 17,
    kErrorIncompatibleVersion = 18,
    kErrorConstraintViolation = 19,
    kErrorOperationCancelled = 20,
    kErrorChangeTokenExpired = 21,
    kErrorBatchRequestFailed = 22,
    kErrorZoneBusy = 23,
    kErrorBadDatabase = 24,
    kErrorQuotaExceeded = 25,
    kErrorZoneNotFound = 26,
    kErrorLimitExceeded = 27,
};

// An error of this domain with a description (and, when given, the server's code and a
// retry-after interval in seconds).
fnd::Error makeError(int64_t code, const std::string& description,
                     const std::string& serverErrorCode = {},
                     std::optional<double> retryAfter = std::nullopt);

// The code a server error name stands for ("NOT_FOUND" → kErrorUnknownItem, ...); unknown names
// are kErrorServerRejectedRequest.
int64_t codeForServerError(const std::string& serverErrorCode);

// A partial failure over the given items' errors.
fnd::Error partialFailure(const std::map<std::string, fnd::Error>& itemErrors);
// The items' errors of a partial failure (empty for any other error).
std::map<std::string, fnd::Error> partialErrors(const fnd::Error& error);
// The retry-after interval an error carries, when it carries one.
std::optional<double> retryAfter(const fnd::Error& error);

}  // namespace ck
