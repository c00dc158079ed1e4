/*
 * Fills an error from separate parts or from a received JSON object, which is then also kept
 * whole.
 */
#include "app/domain/sync/cloud/api/OVAPIError.h"

namespace orv {

OVAPIError::OVAPIError(std::string type, std::optional<std::string> message,
                       std::optional<fnd::Value> errorLine)
    : type_(std::move(type)), message_(std::move(message)), errorLine_(std::move(errorLine)) {}

void OVAPIError::initWithJSON(const OVJSON& json) {
    // A missing type becomes the empty string, not kTypeUnknown.
    type_ = json.stringForKey("ErrorType").value_or("");
    message_ = json.stringForKey("Message");
    errorLine_ = json.numberForKey("Line");
    jsonObject_ = json.jsonObject();
    hasJSONObject_ = true;
}

}  // namespace orv
