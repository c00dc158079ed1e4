/*
 * Builds the parameters for one page of banks and reads the reply in two layers. The outer
 * response checks that the call itself succeeded, then has the body parsed by
 * `OBSaltedgeBanksListResponse`, which fills the list of banks. Both clear their earlier results
 * before parsing, so a reused object does not show old banks.
 */
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeBankListRequest.h"

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeListReading.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPISaltedgeBankListRequest::apiParameters() const {
    fnd::Value::Dictionary parameters{{"include_fake_providers", false},
                                      {"per_page", fnd::Value::integer(kPageSize)}};
    if (nextId_) {
        parameters["from_id"] = *nextId_;
    }
    if (fromDate_) {
        parameters["from_date"] = OVDateFormatters::yyyyMMdd()->stringFromDate(*fromDate_);
    }
    return parameters;
}

OVAPIResponseClass OVOBAPISaltedgeBankListRequest::responseClass() const {
    return responseClassOf<OVOBAPISaltedgeBankListResponse>();
}

void OBSaltedgeBanksListResponse::initWithJSON(const OVJSON& json) {
    OBSaltedgeBaseResponse::initWithJSON(json);
    banksList.clear();
    isUnreadable = false;
    // A body with an error leaves the list empty but not unreadable, which keeps the two failures
    // apart.
    if (error) {
        return;
    }
    isUnreadable = !saltedge_lists::readDataList<OVSaltedgeProvider>(
        json, &OVSaltedgeProvider::initWithJson, banksList);
}

void OVOBAPISaltedgeBankListResponse::initWithError(const std::optional<fnd::Error>& error) {
    banksListResponse_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPISaltedgeBankListResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    banksListResponse_.reset();
    OVAPIResponse::initWithJSON(json);
    // After a failure, a non-zero status or a missing body, `banksListResponse()` stays null, so
    // callers have to test it.
    if (isFailed() || status() != 0 || !this->json()) {
        return;
    }
    banksListResponse_ = saltedge_lists::responseBody<OBSaltedgeBanksListResponse>(this->json(), responseJSON());
}

}  // namespace orv
