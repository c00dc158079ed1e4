/*
 * Turns a parsed reply, or the error that took its place, into the state callers read. A numeric
 * "Status" selects the current envelope; without it the older form is read, which sets no
 * responseJSON.
 */
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIRequest.h"

namespace orv {

// The status stays 0 here, so callers must look at isFailed() to notice these failures.
void OVAPIResponse::initWithError(const std::optional<fnd::Error>& error) {
    failed_ = true;
    error_ = error;
    status_ = 0;
    apiError_.reset();
    responseJSON_.reset();
    json_.reset();
}

void OVAPIResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    failed_ = false;
    json_ = json;
    if (!json) {
        return;
    }
    if (const auto status = json->numberForKey("Status")) {
        status_ = status->integerValue();
        apiError_ = json->objectOfClass<OVAPIError>("Error");
        error_ = GeneralErrors::ovErrorWithApiError(apiError_.get());
        // The reply's own "Response", not a copy: a page of records is read in place.
        responseJSON_ = json->sharedJSONForKey("Response");
        // Without a "Response" object the payload is the whole reply, so readers find a non-null
        // object in this envelope.
        if (!responseJSON_) {
            responseJSON_ = json;
        }
        failed_ = status_ != 0;
        return;
    }
    // The older envelope: the failure shows in status, apiError and error only.
    const auto flag = json->numberForKey("Error");
    // Any non-zero number becomes status 1: {"Error":5} gives 1, while 0 or a missing "Error"
    // gives 0.
    status_ = flag && flag->integerValue() != 0 ? 1 : 0;
    if (status_ != 0) {
        apiError_ = std::make_shared<OVAPIError>(
            json->stringForKey("ErrorType").value_or(OVAPIError::kTypeUnknown),
            json->stringForKey("Message"), json->numberForKey("ErrorLine"));
        error_ = GeneralErrors::ovErrorWithApiError(apiError_.get());
    }
}

fnd::Result<std::shared_ptr<OVJSON>> OVAPIResponse::parseJSONData(const fnd::Data& body,
                                                                 bool /*logged*/) {
    return OVJSON::jsonWithJSONData(body);
}

std::string OVAPIResponse::debugDescription() const {
    // After initWithError there is no JSON to show, and the text ends in "(null)".
    return "<" + className() + ": " + addressText(this) + "> " +
           (json_ ? fnd::Value(json_->jsonObject()).description() : std::string("(null)"));
}

}  // namespace orv
