#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/saltedge/api/OBSaltedgeBaseResponse.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "platform/foundation/Date.h"

namespace orv {

// "Providers/List": one page of the bank list (500 banks), from a cursor and for banks updated
// on or after a day. The application loads the bank-list file instead; nothing sends this.
class OVOBAPISaltedgeBankListRequest : public OVOBAPISaltedgeRequest {
public:
    static constexpr int64_t kPageSize = 500;

    OVOBAPISaltedgeBankListRequest(OVOnlineBankingAPIProviderType providerType,
                                   std::optional<fnd::Date> fromDate)
        : OVOBAPISaltedgeRequest(std::move(providerType)), fromDate_(fromDate) {}

    const std::optional<fnd::Date>& fromDate() const { return fromDate_; }
    const std::optional<std::string>& nextId() const { return nextId_; }
    void setNextId(std::optional<std::string> nextId) { nextId_ = std::move(nextId); }

    std::string className() const override { return "OVOBAPISaltedgeBankListRequest"; }
    std::string resourcePath() const override { return kPathRequestToProvider; }
    std::string apiRequest() const override { return "Providers/List"; }
    // "include_fake_providers" false, "per_page" 500, "from_id" when set, "from_date" as the UTC
    // day when set.
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

private:
    std::optional<fnd::Date> fromDate_;
    std::optional<std::string> nextId_;
};

// A page of banks: "data" read only when the body carries no "error".
class OBSaltedgeBanksListResponse : public OBSaltedgeBaseResponse {
public:
    void initWithJSON(const OVJSON& json) override;
    std::string className() const override { return "OBSaltedgeBanksListResponse"; }

    std::vector<std::shared_ptr<OVSaltedgeProvider>> banksList;
    // An element of "data" made no bank record; `banksList` is empty.
    bool isUnreadable = false;
};

// The reply; its body is never written to the log.
class OVOBAPISaltedgeBankListResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPISaltedgeBankListResponse"; }
    bool isLoggingAllowed() const override { return false; }
    const std::shared_ptr<OBSaltedgeBanksListResponse>& banksListResponse() const {
        return banksListResponse_;
    }

private:
    std::shared_ptr<OBSaltedgeBanksListResponse> banksListResponse_;
};

}  // namespace orv
