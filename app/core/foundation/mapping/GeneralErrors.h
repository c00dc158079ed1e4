#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVAPIErrorProtocol.h"
#include "app/core/foundation/mapping/OVHTTPResponse.h"
#include "platform/foundation/Error.h"

namespace orv {

inline constexpr const char* kGeneralErrorDomain = "com.kestrix.GeneralErrorDomain";
inline constexpr int64_t kGeneralErrorInvalidParameter = 1;
inline constexpr int64_t kGeneralErrorCaughtException = 2;
inline constexpr const char* kOrvaneErrorDomain = "com.kestrix.Orvane.ErrorDomain";
inline constexpr const char* kOrvaneSyncErrorDomain = "com.kestrix.OrvaneSync.ErrorDomain";
inline constexpr const char* kOrvaneMessageErrorDomain = "OrvaneErrorDomain";
inline constexpr const char* kOrvaneAccountErrorDomain = "com.kestrix.OrvaneAccount.ErrorDomain";
inline constexpr const char* kGunzipErrorDomain = "com.kestrix.Gunzip";
// Domains of the platform that the application tests.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* kCloudKitErrorDomain = "CKErrorDomain";
// User-info keys.
inline constexpr const char* kUnderlyingExceptionKey = "OVUnderlyingExceptionKey";
inline constexpr const char* kLocalizedFailureReasonKey = "NSLocalizedFailureReason";

// The application's error domains and the operations that build and classify
// errors. Nothing here fails or throws.
class GeneralErrors {
public:
    static fnd::Error ov_invalidParameterErrorWithDescription(const std::string& text);
    // The exception's name: an OVException's own, else its C++ type name.
    static fnd::Error ov_errorWithException(const std::exception& exception);
    static fnd::Error ovErrorWithCode(int64_t code, fnd::Value::Dictionary userInfo);
    static fnd::Error ovsErrorWithCode(int64_t code, fnd::Value::Dictionary userInfo);
    static fnd::Error ovErrorWithMessage(const std::string& message);
    // The message (the empty text for none) replaces any description of the
    // copied user information.
    static fnd::Error ovErrorWithMessage(const std::optional<std::string>& message, int64_t code,
                                         const std::optional<fnd::Value::Dictionary>& userInfo);
    static std::optional<fnd::Error> ovErrorWithApiError(const OVAPIErrorProtocol* apiError);
    static fnd::Error ovErrorWithAWSError(const fnd::Error& error);
    static fnd::Error ov_deprecatedAPIError();

    // 300 to 599 inclusive.
    static bool isErrorStatusCode(int64_t statusCode);
    // "Content-Type" exactly "application/xml" (parameters after it do not count).
    static bool isXMLResponse(const OVHTTPResponse* response);
    // The error of the file store's XML error body at `location`, or none.
    static std::optional<fnd::Error> parseErrorResponse(const OVHTTPResponse* response,
                                                        const std::filesystem::path& location);
    // Whether the response failed; hands out its error when `error` is given.
    static bool isErrorResponse(const OVHTTPResponse* response,
                                const std::filesystem::path& location, fnd::Error* error);

    static bool isPartialFailureError(const fnd::Error* error);
    static bool isUnknownItemError(const fnd::Error* error);
    static bool isServerRejectedRequestError(const fnd::Error* error);
    static bool isAssetFileNotFoundError(const fnd::Error* error);
    static bool isAssetFileModifiedError(const fnd::Error* error);
    static bool isOperationCancelledError(const fnd::Error* error);
    static bool isChangeTokenExpiredError(const fnd::Error* error);
    static bool isQuotaExceededError(const fnd::Error* error);

    // The platform's standard text of an HTTP status code.
    static std::string localizedStringForStatusCode(int64_t statusCode);
    // "Error Domain=<domain> Code=<code> \"<description>\"", for logs.
    static std::string descriptionOfError(const fnd::Error& error);
};

}  // namespace orv
