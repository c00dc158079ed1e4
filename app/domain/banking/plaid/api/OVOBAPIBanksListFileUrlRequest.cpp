/*
 * Has the reply to this Plaid request parsed by the Saltedge list-file response class.
 */
#include "app/domain/banking/plaid/api/OVOBAPIBanksListFileUrlRequest.h"

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBanksListFileUrlRequest.h"

namespace orv {

OVAPIResponseClass OVOBAPIBanksListFileUrlRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeBanksListFileUrlResponse>();
}

}  // namespace orv
