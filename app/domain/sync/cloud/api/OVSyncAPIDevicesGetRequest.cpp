/*
 * Names the reply class for listing devices, the same one that a removal is answered with.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesGetRequest.h"

#include "app/domain/sync/cloud/api/OVSyncAPIDevicesResponse.h"

namespace orv {

OVAPIResponseClass OVSyncAPIDevicesGetRequest::responseClass() const {
    return responseClassOf<OVSyncAPIDevicesResponse>();
}

}  // namespace orv
