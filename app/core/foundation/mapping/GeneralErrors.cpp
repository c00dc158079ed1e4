/*
 * Builds fnd::Error values from the failures the program meets: exceptions, API and AWS errors,
 * and HTTP responses. It also recognises certain CloudKit errors by domain and code. For HTTP,
 * isErrorResponse decides by status code, then parseErrorResponse looks for an XML body with more
 * detail, which becomes the underlying error. No state is kept between calls beyond constant
 * lookup tables.
 */
#include "app/core/foundation/mapping/GeneralErrors.h"

#include <map>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVException.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/mapping/OVXMLDictionaryReader.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

namespace {

// Starts a userInfo with the description already set; callers add further keys to the result.
fnd::Value::Dictionary describedBy(std::string description) {
    return {{fnd::kLocalizedDescriptionKey, fnd::Value(std::move(description))}};
}

// The domain must match as well as the code, because the same number means something else in
// another domain. A null error matches nothing.
bool isCloudKitError(const fnd::Error* error, int64_t code) {
    return error != nullptr && error->domain == kCloudKitErrorDomain && error->code == code;
}

// Reads an entry that may be text or a number: "7" and 7 both give "7". A missing key or any other
// kind of value gives an empty string, so callers need only one test for emptiness.
std::string textOf(const fnd::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end()) {
        return {};
    }
    if (const std::string* text = it->second.string()) {
        return *text;
    }
    return it->second.isNumber() ? std::to_string(it->second.integerValue()) : std::string();
}

// Maps an API error type to a message and sets code as a second result. Most types keep -1; the
// three limit types get -2, -3 and -4, so that callers can tell them apart without comparing text.
std::string apiErrorMessage(const std::string& type, const fnd::Value::Dictionary& json,
                            int64_t& code) {
    code = -1;
    if (type == "Sync/UserNotFound") {
        return localizedText("AWSErrorUserNotFound");
    }
    if (type == "Auth/UserExist") {
        std::string email = textOf(json, "Email");
        std::string provider = textOf(json, "Provider");
        // The detailed message has a place for both values, so if either is missing the general
        // one below is used.
        if (!email.empty() && !provider.empty()) {
            return formatLocalized(localizedText("AWSErrorEmailExistsWithProvider"),
                                   {email, provider});
        }
        return localizedText("AWSErrorAliasExists");
    }
    if (type == "Sync/ShareCodeNotFound") {
        return localizedText("OVCInvalidInvitationCode");
    }
    if (type == "Sync/ShareLimitUsersPerProfile") {
        // This code and -4 below come with an empty message, so the code alone tells which limit
        // was reached.
        code = -3;
        return {};
    }
    if (type == "MFA/LimitTryPerHour") {
        code = -4;
        return {};
    }
    if (type == "Auth/LimitDevicesPerUser") {
        code = -2;
        auto it = json.find("DevicesLimit");
        // A missing "DevicesLimit" is shown as 0 in the message.
        int64_t limit = it != json.end() ? it->second.integerValue() : 0;
        return formatLocalized(localizedText("LimitDevicesPerUserErrorMessage"),
                               {std::to_string(limit)});
    }
    // Types not handled above still appear in the message, after the general header and in
    // brackets.
    return formatLocalized("%@ (%@)", {localizedText("ErrorDirectConnectHeader"), type});
}

}  // namespace

fnd::Error GeneralErrors::ov_invalidParameterErrorWithDescription(const std::string& text) {
    return fnd::Error(kGeneralErrorDomain, kGeneralErrorInvalidParameter,
                      describedBy("Invalid parameter: " + text));
}

// Uses the name and reason an OVException carries. For other exceptions the class name and what()
// take their place, so the error has the same layout either way.
fnd::Error GeneralErrors::ov_errorWithException(const std::exception& exception) {
    std::string name;
    std::string reason;
    if (const auto* named = dynamic_cast<const OVException*>(&exception)) {
        name = named->name();
        reason = named->reason();
    } else {
        // Applied to a reference to a polymorphic class, typeid gives the actual type, so a
        // std::runtime_error is reported under its own name and not as std::exception.
        name = fnd::demangledTypeName(typeid(exception));
        reason = exception.what();
    }
    fnd::Value::Dictionary info = describedBy("Exception: " + name);
    info[kUnderlyingExceptionKey] =
        fnd::Value::Dictionary{{"name", fnd::Value(name)}, {"reason", fnd::Value(reason)}};
    // An empty reason leaves this key out altogether, although the exception's own entry above
    // still holds the empty text.
    if (!reason.empty()) {
        info[kLocalizedFailureReasonKey] = reason;
    }
    return fnd::Error(kGeneralErrorDomain, kGeneralErrorCaughtException, std::move(info));
}

// Differs from ovsErrorWithCode only in the domain. isErrorResponse uses both with the same status
// code: this one for the outer error, the other for the detail found in the body.
fnd::Error GeneralErrors::ovErrorWithCode(int64_t code, fnd::Value::Dictionary userInfo) {
    return fnd::Error(kOrvaneErrorDomain, code, std::move(userInfo));
}

fnd::Error GeneralErrors::ovsErrorWithCode(int64_t code, fnd::Value::Dictionary userInfo) {
    return fnd::Error(kOrvaneSyncErrorDomain, code, std::move(userInfo));
}

// The short form, with code -1 and no further userInfo.
fnd::Error GeneralErrors::ovErrorWithMessage(const std::string& message) {
    return ovErrorWithMessage(message, -1, std::nullopt);
}

fnd::Error GeneralErrors::ovErrorWithMessage(
    const std::optional<std::string>& message, int64_t code,
    const std::optional<fnd::Value::Dictionary>& userInfo) {
    fnd::Value::Dictionary info = userInfo.value_or(fnd::Value::Dictionary{});
    // Written after userInfo is copied, so the message replaces any description already there
    // while the other entries stay. No message at all is stored as an empty string.
    info[fnd::kLocalizedDescriptionKey] = message.value_or(std::string());
    return fnd::Error(kOrvaneMessageErrorDomain, code, std::move(info));
}

// The API's whole JSON object becomes the userInfo, so its fields stay available to whoever
// handles the error. Without an API error there is nothing to report, and the result is empty.
std::optional<fnd::Error> GeneralErrors::ovErrorWithApiError(const OVAPIErrorProtocol* apiError) {
    if (apiError == nullptr) {
        return std::nullopt;
    }
    fnd::Value::Dictionary json = apiError->jsonObject();
    int64_t code = -1;
    std::string message = apiErrorMessage(apiError->type(), json, code);
    return ovErrorWithMessage(message, code, json);
}

// Replaces the domain with the message domain but keeps the original code. The log line comes
// first, because the original domain and userInfo are not carried into the result.
fnd::Error GeneralErrors::ovErrorWithAWSError(const fnd::Error& error) {
    OV_LOG_INFO("AWS error: domain = " + error.domain + ", code = " + std::to_string(error.code) +
                ", userInfo = " + fnd::Value(error.fullUserInfo()).description());
    // Maps error codes to keys of localized texts, not to the texts themselves, which are looked
    // up when needed.
    static const std::map<int64_t, const char*> kMessages = {
        {1, "AWSErrorAliasExists"},      {7, "AWSErrorExpiredCode"},
        {20, "AWSErrorNotAuthorized"},   {33, "AWSErrorUserNotConfirmed"},
        {34, "AWSRestorePasswordError"}, {37, "AWSErrorUsernameExists"},
    };
    std::string message;
    // Tested before the table, because URL errors have codes of their own and already carry a
    // description.
    if (error.domain == kURLErrorDomain) {
        message = error.localizedDescription();
    } else if (auto it = kMessages.find(error.code); it != kMessages.end()) {
        message = localizedText(it->second);
    } else {
        // The code is passed as text even though the pattern has %ld. An unlisted code such as 5
        // gives the header followed by (5).
        message = formatLocalized(
            "%@ (%ld)", {localizedText("ErrorDirectConnectHeader"), std::to_string(error.code)});
    }
    return ovErrorWithMessage(message, error.code, std::nullopt);
}

fnd::Error GeneralErrors::ov_deprecatedAPIError() {
    return fnd::Error(kOrvaneAccountErrorDomain, 0,
                      describedBy(localizedText("AppVersionIsOutOfDateMessage")));
}

// Both ends are included, so 300 and 599 are errors while 299 and 600 are not. Redirects therefore
// count as errors here.
bool GeneralErrors::isErrorStatusCode(int64_t statusCode) {
    return statusCode >= 300 && statusCode <= 599;
}

// Without a response or a content type the answer is no, which also spares parseErrorResponse a
// null check of its own.
bool GeneralErrors::isXMLResponse(const OVHTTPResponse* response) {
    if (response == nullptr) {
        return false;
    }
    auto type = response->valueForHTTPHeaderField("Content-Type");
    return type && *type == "application/xml";
}

// Gives an error only if the body is XML with an "Error" element that holds a text "Message";
// anything else gives an empty result. Callers treat that as having no further detail, not as
// success.
std::optional<fnd::Error> GeneralErrors::parseErrorResponse(const OVHTTPResponse* response,
                                                            const std::filesystem::path& location) {
    // Also covers a null response, so response can be dereferenced at the end.
    if (!isXMLResponse(response)) {
        return std::nullopt;
    }
    // The reader may fill this in. An empty domain afterwards means it gave no details, and the
    // shorter log line is used.
    fnd::Error parseError;
    parseError.code = 0;
    auto document = OVXMLDictionaryReader::dictionaryWithContentOfURL(location, &parseError);
    if (!document) {
        if (!parseError.domain.empty()) {
            OV_LOG_DEBUG("Fail to parse response xml with error: " +
                         descriptionOfError(parseError));
        } else {
            OV_LOG_DEBUG(std::string("Fail to parse response xml"));
        }
        return std::nullopt;
    }
    const fnd::Value* body = document->find("Error");
    if (body == nullptr || !body->isDictionary()) {
        return std::nullopt;
    }
    const fnd::Value* message = body->find("Message");
    if (message == nullptr || !message->isString()) {
        return std::nullopt;
    }
    fnd::Value::Dictionary info = describedBy(*message->string());
    // Keeps the whole element, so fields other than the message remain available to the caller.
    info["Error"] = *body;
    return ovsErrorWithCode(response->statusCode, std::move(info));
}

// The status code alone decides the answer; the body only adds detail. When the result is false,
// error is left untouched.
bool GeneralErrors::isErrorResponse(const OVHTTPResponse* response,
                                    const std::filesystem::path& location, fnd::Error* error) {
    if (response == nullptr || !isErrorStatusCode(response->statusCode)) {
        return false;
    }
    // Runs even when error is null, in which case only its log output has any effect.
    auto underlying = parseErrorResponse(response, location);
    if (error != nullptr) {
        *error = ovErrorWithCode(response->statusCode,
                                 describedBy(localizedStringForStatusCode(response->statusCode)));
        // Attached after the outer error is assigned, since the assignment replaces the whole
        // object.
        if (underlying) {
            error->setUnderlyingError(std::move(*underlying));
        }
    }
    return true;
}

// This and the seven tests after it each check one CloudKit error code and accept a null pointer,
// so they can be called without first asking whether there was an error.
bool GeneralErrors::isPartialFailureError(const fnd::Error* error) {
    return isCloudKitError(error, 2);
}
bool GeneralErrors::isUnknownItemError(const fnd::Error* error) {
    return isCloudKitError(error, 11);
}
bool GeneralErrors::isServerRejectedRequestError(const fnd::Error* error) {
    return isCloudKitError(error, 15);
}
bool GeneralErrors::isAssetFileNotFoundError(const fnd::Error* error) {
    return isCloudKitError(error, 16);
}
bool GeneralErrors::isAssetFileModifiedError(const fnd::Error* error) {
    return isCloudKitError(error, 17);
}
bool GeneralErrors::isOperationCancelledError(const fnd::Error* error) {
    return isCloudKitError(error, 20);
}
bool GeneralErrors::isChangeTokenExpiredError(const fnd::Error* error) {
    return isCloudKitError(error, 21);
}
bool GeneralErrors::isQuotaExceededError(const fnd::Error* error) {
    return isCloudKitError(error, 25);
}

// Looks for an exact entry first and then falls back to the hundreds range: 404 gives "not found",
// while 418 has no entry and gives "client error". The texts are fixed English, not looked up
// through localizedText.
std::string GeneralErrors::localizedStringForStatusCode(int64_t statusCode) {
    static const std::map<int64_t, const char*> kTexts = {
        {100, "continue"},
        {101, "switching protocols"},
        {200, "no error"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "needs proxy"},
        {307, "temporarily redirected"},
        {308, "permanent redirect"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "unacceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {416, "requested range not satisfiable"},
        {417, "expectation failed"},
        {422, "unprocessable entity"},
        {429, "too many requests"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "unsupported version"},
    };
    auto it = kTexts.find(statusCode);
    if (it != kTexts.end()) {
        return it->second;
    }
    if (statusCode >= 100 && statusCode < 200) {
        return "informational";
    }
    if (statusCode >= 200 && statusCode < 300) {
        return "success";
    }
    if (statusCode >= 300 && statusCode < 400) {
        return "redirected";
    }
    if (statusCode >= 400 && statusCode < 500) {
        return "client error";
    }
    if (statusCode >= 500 && statusCode < 600) {
        return "server error";
    }
    // Reached for codes outside 100 to 599, such as 0 or 600, so that the result is not empty for
    // them either.
    return "server error";
}

// One line for logs, such as: Error Domain=D Code=5 "text". The userInfo is left out, so details
// such as an underlying error do not appear.
std::string GeneralErrors::descriptionOfError(const fnd::Error& error) {
    return "Error Domain=" + error.domain + " Code=" + std::to_string(error.code) + " \"" +
           error.localizedDescription() + "\"";
}

}  // namespace orv
