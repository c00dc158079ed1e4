/*
 * Takes the request id, and in the general reply the data as well, out of a reply that the base
 * class has read and that counts as successful.
 */
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIResponse.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIData.h"

namespace orv {

bool isSuccessfulDataSubjectRightsReply(const OVAPIResponse& response) {
    return !response.isFailed() && response.status() == 0;
}

void OVDataSubjectRightsAPICopyPrepareResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Must come first, because the check below relies on the base's failure state, status and
    // JSON.
    OVAPIResponse::initWithJSON(json);
    if (!isSuccessfulDataSubjectRightsReply(*this) || !responseJSON()) {
        return;
    }
    requestId_ = responseJSON()->stringForKey("RequestId");
}

void OVDataSubjectRightsAPIResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    OVAPIResponse::initWithJSON(json);
    // Returning here leaves data_ and requestId_ untouched, which on a new object means empty.
    if (!isSuccessfulDataSubjectRightsReply(*this) || !responseJSON()) {
        return;
    }
    data_ = responseJSON()->objectOfClass<OVDataSubjectRightsAPIData>("Data");
    requestId_ = responseJSON()->stringForKey("RequestId");
}

}  // namespace orv
