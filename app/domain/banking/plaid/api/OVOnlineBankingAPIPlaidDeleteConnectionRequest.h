#pragma once

#include <string>

#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"

namespace orv {

// "Item/Remove": removes the item {"item_id"}; the plain reply's failure is all that counts.
class OVOnlineBankingAPIPlaidDeleteConnectionRequest : public OVOBAPIPlaidRequest {
public:
    explicit OVOnlineBankingAPIPlaidDeleteConnectionRequest(std::string itemId) : itemId_(std::move(itemId)) {}

    std::string className() const override { return "OVOnlineBankingAPIPlaidDeleteConnectionRequest"; }
    std::string apiRequest() const override { return "Item/Remove"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override {
        return fnd::Value::Dictionary{{"item_id", itemId_}};
    }

private:
    std::string itemId_;
};

}  // namespace orv
