#pragma once

#include <string>

#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"

namespace orv {

// "Providers/ListFile": the address of the institutions zip, body {"APIRequest"} alone, on the
// path that needs no signed-in user. Its reply is OVOBAPISaltedgeBanksListFileUrlResponse.
class OVOBAPIBanksListFileUrlRequest : public OVOBAPIPlaidRequest {
public:
    std::string className() const override { return "OVOBAPIBanksListFileUrlRequest"; }
    std::string resourcePath() const override { return kPathRequestToProvider; }
    std::string apiRequest() const override { return "Providers/ListFile"; }
    OVAPIResponseClass responseClass() const override;
};

}  // namespace orv
