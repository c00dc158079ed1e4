/*
 * Reads the "used" flag out of a reply after the base class has parsed the envelope. Every path
 * that finds no usable number leaves the flag false.
 */
#include "app/domain/banking/providers/OVOnlineBankingAPIUsedRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

OVAPIResponseClass OVOnlineBankingAPIUsedRequest::responseClass() const {
    return responseClassOf<OVOnlineBankingAPIUsedResponse>();
}

void OVOnlineBankingAPIUsedResponse::initWithError(const std::optional<fnd::Error>& error) {
    used_ = false;
    OVAPIResponse::initWithError(error);
}

void OVOnlineBankingAPIUsedResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Reset first, so a failed second fill cannot keep an earlier true.
    used_ = false;
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    if (const auto used = responseJSON()->numberForKey("used")) {
        used_ = used->boolValue();
    }
}

}  // namespace orv
