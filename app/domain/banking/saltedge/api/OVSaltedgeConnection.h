#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/saltedge/api/OVSaltedgeAttempt.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// A Salt Edge connection (the link between the user's Salt Edge customer and one bank), from
// the "data" of a "Connection/Show" reply or the "Connection" of the relay's connection list.
class OVSaltedgeConnection : public fnd::Object {
public:
    // None when a required key ("id", "country_code", "daily_refresh", "provider_id",
    // "provider_code", "provider_name", "status", "store_credentials", "customer_id") is missing
    // or of another type; the two yes-or-no keys must hold booleans.
    static std::shared_ptr<OVSaltedgeConnection> initWithDictionary(
        const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "OVSaltedgeConnection"; }

    const std::string& id() const { return id_; }
    const std::string& countryCode() const { return countryCode_; }
    bool dailyRefresh() const { return dailyRefresh_; }
    const std::optional<double>& showConsentConfirmation() const {
        return showConsentConfirmation_;
    }
    const std::optional<std::vector<std::string>>& consentTypes() const { return consentTypes_; }
    const std::string& providerId() const { return providerId_; }
    // The bank's code (the bank's `bankCode`).
    const std::string& providerCode() const { return providerCode_; }
    const std::string& providerName() const { return providerName_; }
    // Salt Edge's status text; "active" when the connection works.
    const std::string& status() const { return status_; }
    bool storeCredentials() const { return storeCredentials_; }
    const std::string& customerId() const { return customerId_; }
    // Never null: an empty attempt when the connection has none.
    const std::shared_ptr<OVSaltedgeAttempt>& lastAttempt() const { return lastAttempt_; }
    // The last attempt has neither failed nor succeeded yet.
    bool inProgress() const { return inProgress_; }
    const std::optional<fnd::Date>& createdAt() const { return createdAt_; }
    const std::optional<fnd::Date>& updatedAt() const { return updatedAt_; }
    const std::optional<fnd::Date>& consentGivenAt() const { return consentGivenAt_; }
    const std::optional<fnd::Date>& lastSuccessAt() const { return lastSuccessAt_; }
    const std::optional<fnd::Date>& nextRefreshPossibleAt() const { return nextRefreshPossibleAt_; }

private:
    OVSaltedgeConnection() = default;

    std::string id_;
    std::string countryCode_;
    bool dailyRefresh_ = false;
    std::optional<double> showConsentConfirmation_;
    std::optional<std::vector<std::string>> consentTypes_;
    std::string providerId_;
    std::string providerCode_;
    std::string providerName_;
    std::string status_;
    bool storeCredentials_ = false;
    std::string customerId_;
    std::shared_ptr<OVSaltedgeAttempt> lastAttempt_;
    bool inProgress_ = false;
    std::optional<fnd::Date> createdAt_;
    std::optional<fnd::Date> updatedAt_;
    std::optional<fnd::Date> consentGivenAt_;
    std::optional<fnd::Date> lastSuccessAt_;
    std::optional<fnd::Date> nextRefreshPossibleAt_;
};

}  // namespace orv
