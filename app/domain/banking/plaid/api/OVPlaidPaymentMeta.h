#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// The payment details of a Plaid transaction ("payment_meta"): eight optional texts.
class OVPlaidPaymentMeta : public fnd::Object {
public:
    static std::shared_ptr<OVPlaidPaymentMeta> initWithPlaidDictionary(
        const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "OVPlaidPaymentMeta"; }

    const std::optional<std::string>& byOrderOf() const { return byOrderOf_; }
    const std::optional<std::string>& payee() const { return payee_; }
    const std::optional<std::string>& payer() const { return payer_; }
    const std::optional<std::string>& paymentMethod() const { return paymentMethod_; }
    const std::optional<std::string>& paymentProcessor() const { return paymentProcessor_; }
    const std::optional<std::string>& ppdId() const { return ppdId_; }
    const std::optional<std::string>& reason() const { return reason_; }
    const std::optional<std::string>& referenceNumber() const { return referenceNumber_; }

    // At least one of the eight is present: the transaction is a transfer.
    bool isNotNull() const;

private:
    OVPlaidPaymentMeta() = default;

    // The keys and fields, in declared order; both the reading and isNotNull go through it.
    struct Field {
        const char* key;
        std::optional<std::string> OVPlaidPaymentMeta::*member;
    };
    static const Field kFields[8];

    std::optional<std::string> byOrderOf_;
    std::optional<std::string> payee_;
    std::optional<std::string> payer_;
    std::optional<std::string> paymentMethod_;
    std::optional<std::string> paymentProcessor_;
    std::optional<std::string> ppdId_;
    std::optional<std::string> reason_;
    std::optional<std::string> referenceNumber_;
};

}  // namespace orv
