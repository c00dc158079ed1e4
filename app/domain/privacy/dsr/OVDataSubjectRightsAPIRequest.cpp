/*
 * Builds the bodies of the data subject rights requests and chooses the class that each reply is
 * read into.
 */
#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIRequest.h"

#include "app/domain/privacy/dsr/OVDataSubjectRightsAPIResponse.h"

namespace orv {

fnd::Value::Dictionary OVDataSubjectRightsAPIRequest::parameters() const {
    return {{"Action", fnd::Value(action_)}};
}

OVAPIResponseClass OVDataSubjectRightsAPIRequest::responseClass() const {
    // Any other string, known or not, falls through to the general reply class.
    if (action_ == kActionCopyPrepare) {
        return responseClassOf<OVDataSubjectRightsAPICopyPrepareResponse>();
    }
    return responseClassOf<OVDataSubjectRightsAPIResponse>();
}

fnd::Value::Dictionary OVDataSubjectRightsAPICopyGetRequest::parameters() const {
    // The action is fixed here, so a caller supplies only the id and cannot pair it with another
    // action.
    return {{"Action", fnd::Value(std::string(OVDataSubjectRightsAPIRequest::kActionCopyGet))},
            {"RequestId", fnd::Value(requestId_)}};
}

OVAPIResponseClass OVDataSubjectRightsAPICopyGetRequest::responseClass() const {
    return responseClassOf<OVDataSubjectRightsAPIResponse>();
}

}  // namespace orv
