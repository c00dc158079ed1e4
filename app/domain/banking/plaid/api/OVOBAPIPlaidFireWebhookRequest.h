#pragma once

#include <optional>
#include <string>

#include "app/domain/banking/plaid/api/OVOBAPIPlaidRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// "Webhook/Update": registers the relay's webhook receiver for the item, {"item_id"} with
// "Provider": "Plaid" at the top. `institutionId` carries the item id.
class OVOBAPIPlaidUpdateWebhookRequest : public OVOBAPIPlaidRequest {
public:
    explicit OVOBAPIPlaidUpdateWebhookRequest(std::string institutionId) : institutionId_(std::move(institutionId)) {}

    std::string className() const override { return "OVOBAPIPlaidUpdateWebhookRequest"; }
    std::string apiRequest() const override { return "Webhook/Update"; }
    bool carriesProvider() const override { return true; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override {
        return fnd::Value::Dictionary{{"item_id", institutionId_}};
    }
    OVAPIResponseClass responseClass() const override;

private:
    std::string institutionId_;
};

// The sandbox's "Sandbox/Item/FireWebhook": makes Plaid fire the webhook `webhookCode` (the
// text of a WebhookCode) for the item; "webhook_type" is always "ITEM".
class OVOBAPIPlaidFireWebhookRequest : public OVOBAPIPlaidRequest {
public:
    OVOBAPIPlaidFireWebhookRequest(std::string itemId, std::string webhookCode)
        : itemId_(std::move(itemId)), webhookCode_(std::move(webhookCode)) {}

    std::string className() const override { return "OVOBAPIPlaidFireWebhookRequest"; }
    std::string apiRequest() const override { return "Sandbox/Item/FireWebhook"; }
    bool carriesProvider() const override { return true; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override {
        return fnd::Value::Dictionary{{"item_id", itemId_}, {"webhook_code", webhookCode_}, {"webhook_type", "ITEM"}};
    }
    OVAPIResponseClass responseClass() const override;

private:
    std::string itemId_;
    std::string webhookCode_;
};

// The sandbox's "Sandbox/Item/ResetLogin": puts the item `connectionId` into the state in which
// its user must sign in again. The plain reply's failure is all that counts.
class OVOBAPIPlaidResetLoginRequest : public OVOBAPIPlaidRequest {
public:
    explicit OVOBAPIPlaidResetLoginRequest(std::string connectionId) : connectionId_(std::move(connectionId)) {}

    std::string className() const override { return "OVOBAPIPlaidResetLoginRequest"; }
    std::string apiRequest() const override { return "Sandbox/Item/ResetLogin"; }
    std::optional<fnd::Value::Dictionary> apiParameters() const override {
        return fnd::Value::Dictionary{{"item_id", connectionId_}};
    }

private:
    std::string connectionId_;
};

// The reply of "Webhook/Update" and of the sandbox's "Sandbox/Item/FireWebhook":
// "Response" → "webhook_fired" when it is a Boolean, read whatever the reply's status.
class OVOBAPIPlaidFireWebhookResponse : public OVAPIResponse {
public:
    void initWithError(const std::optional<fnd::Error>& error) override;
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    std::string className() const override { return "OVOBAPIPlaidFireWebhookResponse"; }
    bool webhookFired() const { return webhookFired_; }

private:
    bool webhookFired_ = false;
};

}  // namespace orv
