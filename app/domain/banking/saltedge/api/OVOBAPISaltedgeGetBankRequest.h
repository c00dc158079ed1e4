#pragma once

#include <memory>
#include <string>

#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeProviderBaseResponse.h"
#include "app/domain/banking/saltedge/api/OVOBAPISaltedgeRequest.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeProvider.h"

namespace orv {

// "Providers/Show": one bank by its code.
class OVOBAPISaltedgeGetBankRequest : public OVOBAPISaltedgeRequest {
public:
    OVOBAPISaltedgeGetBankRequest(OVOnlineBankingAPIProviderType providerType, std::string bankCode)
        : OVOBAPISaltedgeRequest(std::move(providerType)), bankCode_(std::move(bankCode)) {}

    const std::string& bankCode() const { return bankCode_; }

    std::string className() const override { return "OVOBAPISaltedgeGetBankRequest"; }
    std::string resourcePath() const override { return kPathRequestToProviderOne; }
    std::string apiRequest() const override { return "Providers/Show"; }
    // {"provider_code"}
    std::optional<fnd::Value::Dictionary> apiParameters() const override;
    OVAPIResponseClass responseClass() const override;

private:
    std::string bankCode_;
};

// The reply: the bank record of "data" in the "Response" object; none when "data" is no
// object or lacks a value the record needs.
class OVOBAPISaltedgeGetBankResponse : public OVOBAPISaltedgeProviderBaseResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPISaltedgeGetBankResponse"; }
    const std::shared_ptr<OVSaltedgeProvider>& saltedgeBank() const { return saltedgeBank_; }

private:
    std::shared_ptr<OVSaltedgeProvider> saltedgeBank_;
};

}  // namespace orv
