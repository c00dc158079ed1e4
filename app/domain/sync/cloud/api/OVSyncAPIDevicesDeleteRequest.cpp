/*
 * Names the class that the reply to a device's removal is read into, keeping its include out of
 * the header.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIDevicesDeleteRequest.h"

#include "app/domain/sync/cloud/api/OVSyncAPIDevicesResponse.h"

namespace orv {

OVAPIResponseClass OVSyncAPIDevicesDeleteRequest::responseClass() const {
    return responseClassOf<OVSyncAPIDevicesResponse>();
}

}  // namespace orv
