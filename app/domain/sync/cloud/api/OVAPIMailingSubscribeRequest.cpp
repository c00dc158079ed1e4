/*
 * Sends two mailing flags as a pair and reads them back from the reply. The response starts from
 * defaults, lets the base class process the reply, and then overwrites whichever flags the payload
 * carries.
 */
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"

namespace orv {

fnd::Value::Dictionary OVAPIMailingSubscribeRequest::parameters() const {
    if (!tipsAndRecommendations_ || !salesAndPromotions_) {
        return {};
    }
    return {{"TipsAndRecommendations", fnd::Value(*tipsAndRecommendations_)},
            {"SalesAndPromotions", fnd::Value(*salesAndPromotions_)}};
}

OVAPIResponseClass OVAPIMailingSubscribeRequest::responseClass() const {
    return responseClassOf<OVAPIMailingSubscribeResponse>();
}

void OVAPIMailingSubscribeResponse::initWithError(const std::optional<fnd::Error>& error) {
    // Set again on each call so that a reused response keeps no flags from an earlier reply.
    tipsAndRecommendations = true;
    salesAndPromotions = false;
    OVAPIResponse::initWithError(error);
}

void OVAPIMailingSubscribeResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    tipsAndRecommendations = true;
    salesAndPromotions = false;
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || !responseJSON()) {
        return;
    }
    // Each flag is read on its own: {"SalesAndPromotions":1} turns promotions on and leaves tips
    // at its default.
    if (const auto tips = responseJSON()->numberForKey("TipsAndRecommendations")) {
        tipsAndRecommendations = tips->boolValue();
    }
    if (const auto promotions = responseJSON()->numberForKey("SalesAndPromotions")) {
        salesAndPromotions = promotions->boolValue();
    }
}

}  // namespace orv
