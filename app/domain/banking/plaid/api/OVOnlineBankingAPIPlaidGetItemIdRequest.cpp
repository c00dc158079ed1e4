/*
 * Names the reply type of the token exchange and reads the item from it; both init methods clear
 * the item before the base class runs, so a reused response cannot show an earlier one.
 */
#include "app/domain/banking/plaid/api/OVOnlineBankingAPIPlaidGetItemIdRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

OVAPIResponseClass OVOnlineBankingAPIPlaidGetItemIdRequest::responseClass() const {
    return responseClassOf<OVOnlineBankingAPIPlaidGetItemIdResponse>();
}

void OVOnlineBankingAPIPlaidGetItemIdResponse::initWithError(const std::optional<fnd::Error>& error) {
    itemId_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOnlineBankingAPIPlaidGetItemIdResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    itemId_.reset();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || error() || !responseJSON()) {
        return;
    }
    // Stays absent when the reply succeeded but holds no text under "item_id".
    itemId_ = responseJSON()->stringForKey("item_id");
}

}  // namespace orv
