/*
 * Turns an API request into a gateway call, sends it, and reads the reply or the failure into a
 * response object for the caller's completion. sendRequest builds and logs the call, lets the
 * delegate and the gateway's configuration refuse it, then hands it over; the gateway's callback
 * leads to finish, which has handleGatewayResponse parse the body and sort out HTTP errors. The
 * mutex guards the delegate and the list of masked keys, the two fields that can change after
 * construction. The client must be owned by a shared_ptr before requests are built, since both
 * building and sending use shared_from_this.
 */
#include "app/domain/sync/cloud/api/OVAPIClient.h"

#include <chrono>
#include <cstdio>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/services/AppInfo.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace api_client_detail {

// The steady clock is not moved by changes of the system time, so a difference of two readings is
// a true duration. A single reading has no meaning as a date.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rounds to milliseconds, so 1.23456 becomes "1.235"; snprintf cuts the text at the buffer's size
// rather than overrunning it.
std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// A parameter as the query carries it.
std::string queryText(const fnd::Value& value) {
    // Strings go out bare; through the JSON writer below they would carry quotes and escapes.
    if (const std::string* text = value.string()) {
        return *text;
    }
    if (value.isBool()) {
        return value.boolValue() ? "true" : "false";
    }
    if (value.isInteger() || value.isUnsigned()) {
        return std::to_string(value.integerValue());
    }
    // The writer takes only containers: the value's text is the one element's.
    auto json = OVJSONSerialization::stringWithJSONObject(fnd::Value(fnd::Value::Array{value}));
    // Removes the brackets of the one-element array: "[1.5]" has five characters, so the three
    // from index 1 remain, "1.5". The size check keeps size() - 2 from wrapping around, and a
    // value the writer refuses falls back to its description.
    return json.ok() && json->size() >= 2 ? json->substr(1, json->size() - 2) : value.description();
}

std::string errorText(const std::optional<fnd::Error>& error) {
    return error ? GeneralErrors::descriptionOfError(*error) : std::string("(null)");
}

}  // namespace api_client_detail

namespace acd = api_client_detail;

// The list is built once, on the first call, and the reference stays valid afterwards. Matching is
// exact, which is why spellings such as "name" and "Name" are both listed.
const std::vector<std::string>& OVAPIClient::defaultExceptLoggedKeys() {
    static const std::vector<std::string> keys = {
        "Object",   "LastModifiedUserName", "EncryptionKeys", "name",         "email",
        "phone_number", "Name",             "Code",           "Email",        "Debug",
        "RecoveryCode", "SaltedgeSecret",   "AvatarDownloadURL", "BackupDownloadURL",
        "DataDownloadURL", "KeyId",         "KeyData",        "KeyMD5",       "AvatarData",
        "EncryptedBackupDownloadURL", "EncryptedDataDownloadURL", "EncryptedFiles", "secret",
        "Secret", "Session", "public_token", "link_token"};
    return keys;
}

// The key list starts as a copy of the defaults, so changing it later affects this client alone.
// The gateway, the identity manager and the filter may be null: the methods that use them check
// first.
OVAPIClient::OVAPIClient(std::shared_ptr<aws::APIGatewayClient> gatewayClient,
                         std::shared_ptr<OVIdentityProviderManager> identityProviderManager,
                         std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider,
                         std::shared_ptr<OVAPILoggingFilter> loggingFilter)
    : gateway_(std::move(gatewayClient)),
      identityProviderManager_(std::move(identityProviderManager)),
      credentialsProvider_(std::move(credentialsProvider)),
      loggingFilter_(std::move(loggingFilter)),
      exceptLoggedKeys_(defaultExceptLoggedKeys()) {}

// Gives a strong pointer that keeps the delegate alive while the caller uses it, or null if none
// is set or it is gone. The lock ends on return, so callbacks made through the result run without
// the mutex held.
std::shared_ptr<OVAPIClientDelegate> OVAPIClient::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

// The client holds the delegate weakly: whoever sets it must keep it alive.
void OVAPIClient::setDelegate(const std::shared_ptr<OVAPIClientDelegate>& delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

// Returns a copy, so the caller can go through the keys while another thread replaces them.
std::vector<std::string> OVAPIClient::exceptLoggedKeys() const {
    std::lock_guard lock(mutex_);
    return exceptLoggedKeys_;
}

// Replaces the whole list. Default keys missing from the new one are no longer masked.
void OVAPIClient::setExceptLoggedKeys(std::vector<std::string> keys) {
    std::lock_guard lock(mutex_);
    exceptLoggedKeys_ = std::move(keys);
}

bool OVAPIClient::isAuthorized() const {
    return identityProviderManager_ && identityProviderManager_->isSignedIn();
}

OVAPIClient::GatewayRequest OVAPIClient::gatewayRequestWithAPIRequest(
    const std::shared_ptr<OVAPIRequestProtocol>& request) {
    fnd::Value parameters;
    return gatewayRequestWithAPIRequest(request, parameters);
}

// POST carries the parameters as a JSON body, other methods as query items. The request must not
// be null.
OVAPIClient::GatewayRequest OVAPIClient::gatewayRequestWithAPIRequest(
    const std::shared_ptr<OVAPIRequestProtocol>& request, fnd::Value& parameters) {
    // The provider is set before the path and parameters are read, so a request that consults it
    // while producing them finds it in place.
    if (auto* authorizable = dynamic_cast<OVAPIAuthorizableRequestProtocol*>(request.get())) {
        authorizable->setAuthorizationProvider(
            std::dynamic_pointer_cast<OVAPIClient>(shared_from_this()));
    }
    GatewayRequest out;
    out.method = request->method();
    out.urlString = request->resourcePath();
    out.headerParameters = {
        {"Content-Type", "application/json"},
        {"Accept", "application/json"},
        {"X-App-Version", AppInfo::appVersion()},
        {"X-App-Platform", fnd::Device::isPad() ? "iPadOS" : "iOS"},
    };
    parameters = fnd::Value(request->parameters());
    if (out.method == "POST") {
        // Parameters that cannot be written as JSON are replaced by an empty object, so the body
        // is still valid JSON.
        auto body = OVJSONSerialization::dataWithJSONObject(parameters);
        out.body = body.ok() ? *body : fnd::Data::fromString("{}");
    } else {
        // A query needs named values, so the parameters must be a dictionary here. For example,
        // {"limit": 10, "all": true} gives limit=10 and all=true.
        for (const auto& [key, value] : *parameters.dictionary()) {
            out.queryParameters.emplace_back(key, acd::queryText(value));
        }
    }
    return out;
}

void OVAPIClient::sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                              OVAPICompletion completion) {
    // The parameters are made once, for the body and the log line (a push's are its items).
    fnd::Value parameters;
    GatewayRequest call = gatewayRequestWithAPIRequest(request, parameters);
    // This id ties together the log lines of one call. The call is already built and does not
    // carry it.
    const std::string requestId = fnd::makeUUIDString();
    OV_LOG_INFO("APIClient: Send a request: " +
                logStringForRequest(*request, requestId, parameters));

    // The reply object is made before any check, so a refused call also has one to complete with.
    // A missing factory, or one whose product is not an OVAPIResponse, leads to the plain class.
    std::shared_ptr<OVAPIResponse> response;
    if (const OVAPIResponseClass make = request->responseClass()) {
        response = std::dynamic_pointer_cast<OVAPIResponse>(make());
    }
    if (!response) {
        response = std::make_shared<OVAPIResponse>();
    }

    std::optional<fnd::Error> refusal;
    // Without a delegate the request goes ahead. A refusal completes before sendRequest returns,
    // so the caller must not hold a lock that its completion also takes.
    if (auto current = delegate(); current && !current->apiClientShouldSendRequest(*this, *request, refusal)) {
        OV_LOG_WARN("APIClient: Skipping sending request '" + requestId +
                    "' due to availability error: " + acd::errorText(refusal));
        response->initWithError(refusal);
        completion(response);
        return;
    }
    if (!gateway_ || !gateway_->isConfigured()) {
        const fnd::Error notConfigured(
            kURLErrorDomain, kErrorNotConfigured,
            {{fnd::kLocalizedDescriptionKey, fnd::Value(localizedText("CloudServiceNotConfigured"))}});
        OV_LOG_WARN("APIClient: Skipping sending request '" + requestId +
                    "' due to availability error: " + acd::errorText(notConfigured));
        response->initWithError(notConfigured);
        completion(response);
        return;
    }

    // Timing starts after the checks and covers the gateway call, not the building of the request.
    const double started = acd::monotonicSeconds();
    // The callback's strong pointer keeps the client alive until the call has finished, even if
    // its owner lets go of it meanwhile.
    auto self = std::dynamic_pointer_cast<OVAPIClient>(shared_from_this());
    gateway_->invoke(call.method, call.urlString, call.queryParameters, call.headerParameters,
                     call.body,
                     [self, response, requestId, started, completion = std::move(completion)](
                         const std::optional<aws::APIGatewayResponse>& reply,
                         const std::optional<fnd::Error>& error) {
                         if (reply) {
                             self->finish(response, requestId, started, reply, error, completion);
                             return;
                         }
                         // A failure may come on the credentials provider's own queue, which a
                         // renewal of credentials by the delegate waits for: go on elsewhere.
                         fnd::DispatchQueue::global().async([=] {
                             self->finish(response, requestId, started, reply, error, completion);
                         });
                     });
}

// Each path fills the response first, then informs the delegate where it has to, and runs the
// completion last.
void OVAPIClient::finish(const std::shared_ptr<OVAPIResponse>& response,
                         const std::string& requestId, double started,
                         const std::optional<aws::APIGatewayResponse>& reply,
                         const std::optional<fnd::Error>& error,
                         const OVAPICompletion& completion) {
    const std::string elapsed = acd::secondsText(acd::monotonicSeconds() - started);
    if (!reply) {
        // A failure that brings no error gets a generic one, so the log, the response and the
        // delegate have something to report.
        const fnd::Error taskError =
            error.value_or(fnd::Error(kURLErrorDomain, -1, {}));
        OV_LOG_WARN("APIClient: Request '" + requestId + "' failed in " + elapsed +
                    " s with error: " + acd::errorText(taskError));
        // The response holds the converted error, while the delegate below receives the original.
        response->initWithError(GeneralErrors::ovErrorWithAWSError(taskError));
        if (auto current = delegate()) {
            current->apiClientDidFailSendRequestWithError(*this, taskError);
        }
        completion(response);
        return;
    }
    std::optional<fnd::Error> readError;
    // A null result can also come without an error: a 204 with an empty body takes the else branch
    // with readError unset.
    if (auto json = handleGatewayResponse(*reply, readError, response.get())) {
        response->initWithJSON(json);
        // This status belongs to the response object, not to HTTP; replies with HTTP 400 to 599
        // come back as null and go to the else branch.
        if (response->status() != 0) {
            OV_LOG_WARN("APIClient: Receive an error response in " + elapsed +
                        " s: " + logStringForResponse(*response, requestId));
            // The delegate hears of status 1 alone; other non-zero values are logged and still
            // reach the completion.
            if (response->status() == 1) {
                if (auto current = delegate()) {
                    current->apiClientDidReceiveAPIError(*this, response->apiError());
                }
            }
        } else {
            OV_LOG_INFO("APIClient: Receive a successful response in " + elapsed +
                        " s: " + logStringForResponse(*response, requestId));
        }
    } else {
        // The delegate is not called for these failures; they reach the caller through the
        // response.
        response->initWithError(readError);
        OV_LOG_WARN("APIClient: Request failed in " + elapsed +
                    " s with error: " + acd::errorText(response->error()) +
                    "\nresponse: " + logStringForResponse(*response, requestId));
    }
    completion(response);
}

std::shared_ptr<OVJSON> OVAPIClient::handleGatewayResponse(const aws::APIGatewayResponse& response,
                                                          std::optional<fnd::Error>& error,
                                                          OVAPIResponse* into) const {
    // Clears what an earlier call may have left, so a null result with no error can be told apart
    // from a failure.
    error.reset();
    const int64_t status = response.statusCode;
    const bool errorStatus = status >= 400 && status <= 599;
    // An empty body is no body, except where an error status expects one to read.
    const bool hasBody = !response.body.empty();
    std::shared_ptr<OVJSON> parsed;
    if (hasBody || errorStatus) {
        // An error body goes to the general parser, as it need not have the shape the reply class
        // expects. The flag is true under the same conditions in which logStringForResponse reads
        // the payload.
        auto read = into != nullptr && !errorStatus
                        ? into->parseJSONData(response.body,
                                              loggingFilter_ != nullptr && into->isLoggingAllowed())
                        : OVJSON::jsonWithJSONData(response.body);
        // A parse failure wins over the status: a 502 whose body cannot be read yields the
        // parser's error, not a server status error.
        if (!read.ok()) {
            error = read.error();
            return nullptr;
        }
        parsed = *read;
    }
    if (!errorStatus) {
        return parsed;
    }
    fnd::Value::Dictionary info;
    if (!response.headers.empty()) {
        fnd::Value::Dictionary fields;
        for (const auto& [field, value] : response.headers) {
            fields.emplace(field, fnd::Value(value));
        }
        info.emplace(aws::APIGatewayClient::kHTTPHeaderFieldsKey, fnd::Value(std::move(fields)));
    }
    info.emplace(aws::APIGatewayClient::kHTTPBodyKey, fnd::Value(parsed->jsonObject()));
    // The lower-case key is tried first and "Message" when it is absent; with neither, the entry
    // is left out.
    if (auto message = parsed->stringForKey("message")) {
        info.emplace("NSDebugDescription", fnd::Value(*message));
    } else if (auto upper = parsed->stringForKey("Message")) {
        info.emplace("NSDebugDescription", fnd::Value(*upper));
    }
    // A status without a text of its own gets the general header followed by the number, as in
    // "... (418)".
    std::string description = GeneralErrors::localizedStringForStatusCode(status);
    if (description.empty()) {
        description = formatLocalized("%@ (%ld)", {localizedText("ErrorDirectConnectHeader"),
                                                   std::to_string(status)});
    }
    info.emplace(fnd::kLocalizedDescriptionKey, fnd::Value(description));
    // The range was settled above, so one comparison is enough: 404 becomes kErrorClientStatus and
    // 503 kErrorServerStatus.
    error = fnd::Error(kErrorDomain, status < 500 ? kErrorClientStatus : kErrorServerStatus,
                       std::move(info));
    return nullptr;
}

std::string OVAPIClient::logStringForRequest(const OVAPIRequestProtocol& request,
                                             const std::string& requestId) const {
    // The parameters are read from the request only if a filter is there to mask them; otherwise
    // an empty value is passed and goes unused.
    return logStringForRequest(request, requestId,
                               loggingFilter_ ? fnd::Value(request.parameters()) : fnd::Value());
}

std::string OVAPIClient::logStringForRequest(const OVAPIRequestProtocol& request,
                                             const std::string& requestId,
                                             const fnd::Value& requestParameters) const {
    // Without a filter the parameters (passwords, codes) are not logged at all, as the reply's
    // payload is not.
    std::string parameters = "(null)";
    if (loggingFilter_) {
        parameters = loggingFilter_->filteredLogDescription(requestParameters, exceptLoggedKeys());
    }
    return "<" + request.className() + ": " + addressText(&request) + "> {\n\tRequestId = " +
           requestId + ";\n\tMethod = " + request.method() +
           ";\n\tResourcePath = " + request.resourcePath() +
           ";\n\tParameters = " + parameters + ";\n}";
}

std::string OVAPIClient::logStringForResponse(const OVAPIResponse& response,
                                              const std::string& requestId) const {
    const std::string head =
        "<" + response.className() + ": " + addressText(&response) + "> {\n\tRequestId = " + requestId;
    // The response's own refusal comes before the filter, so its payload is not even read here.
    if (!response.isLoggingAllowed()) {
        return head + ";\n\tResponse = *** Logging disabled! ***;\n}";
    }
    // Without a filter the payload is not logged at all.
    std::string payload = "(null)";
    if (loggingFilter_) {
        // Stays empty when the response has no JSON, as after a failed call; the filter is then
        // handed the empty optional.
        std::optional<fnd::Value> object;
        if (response.responseJSON()) {
            object = fnd::Value(response.responseJSON()->jsonObject());
        }
        // With a white list the response names what may be shown, and exceptLoggedKeys is not
        // consulted; otherwise the payload is shown with those keys filtered.
        if (response.isLoggingByWhiteList()) {
            const std::optional<fnd::Value> filtered =
                loggingFilter_->filteredLogInfo(object, response.loggingWhiteList());
            payload = filtered ? filtered->description() : "(null)";
        } else {
            payload = loggingFilter_->filteredLogDescription(object, exceptLoggedKeys());
        }
    }
    return head + ";\n\tResponse = " + payload + ";\n}";
}

}  // namespace orv
