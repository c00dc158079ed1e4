#pragma once

#include <optional>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// POST "/notifications/subscribe": sets the mailing-list flags when both are given, else only
// reads them ({} as body).
class OVAPIMailingSubscribeRequest : public OVAPIRequest {
public:
    OVAPIMailingSubscribeRequest() = default;
    OVAPIMailingSubscribeRequest(bool tipsAndRecommendations, bool salesAndPromotions)
        : tipsAndRecommendations_(tipsAndRecommendations),
          salesAndPromotions_(salesAndPromotions) {}

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/notifications/subscribe"; }
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::optional<bool>& tipsAndRecommendations() const { return tipsAndRecommendations_; }
    const std::optional<bool>& salesAndPromotions() const { return salesAndPromotions_; }

private:
    std::optional<bool> tipsAndRecommendations_;
    std::optional<bool> salesAndPromotions_;
};

// The flags the service holds: tips on and promotions off unless the reply says otherwise
// (also for a failed reply and for the older envelope, whose payload is empty).
class OVAPIMailingSubscribeResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    bool tipsAndRecommendations = true;
    bool salesAndPromotions = false;
};

}  // namespace orv
