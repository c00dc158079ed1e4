#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/banking/plaid/api/OVPlaidLocation.h"
#include "app/domain/banking/plaid/api/OVPlaidPaymentMeta.h"
#include "app/domain/banking/plaid/api/PlaidPersonalFinanceCategory.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// One Plaid transaction of "transactions", "added", "modified" or "removed". `amount` keeps
// Plaid's sign: positive is money that left the account.
class OVPlaidTransaction : public fnd::Object {
public:
    // None for an element that cannot stand for a transaction: no text "transaction_id", or a
    // text "date" that is not a plaid date. A missing (or null, or not text) "date" is the
    // moment of reading; every other key falls back to its default.
    static std::shared_ptr<OVPlaidTransaction> fromDictionary(const fnd::Value::Dictionary& dictionary);

    // One record per object of `array`, in order; none when any element makes no record (a
    // page with such an element is unreadable as a whole, so that no cursor passes it).
    static std::optional<std::vector<std::shared_ptr<OVPlaidTransaction>>> listFromArray(
        const fnd::Value::Array& array);

    std::string className() const override { return "OVPlaidTransaction"; }

    const std::string& accountId() const { return accountId_; }
    double amount() const { return amount_; }
    const std::optional<std::string>& isoCurrencyCode() const { return isoCurrencyCode_; }
    const std::optional<std::string>& unofficialCurrencyCode() const { return unofficialCurrencyCode_; }
    // Present only when every element is a text.
    const std::optional<std::vector<std::string>>& category() const { return category_; }
    const std::optional<std::string>& categoryId() const { return categoryId_; }
    const std::optional<std::string>& checkNumber() const { return checkNumber_; }
    // 00:00:00 UTC of the plaid date.
    fnd::Date date() const { return date_; }
    const std::optional<fnd::Date>& datetime() const { return datetime_; }
    const std::optional<fnd::Date>& authorizedDate() const { return authorizedDate_; }
    const std::optional<fnd::Date>& authorizedDatetime() const { return authorizedDatetime_; }
    const std::shared_ptr<OVPlaidLocation>& location() const { return location_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& merchantName() const { return merchantName_; }
    const std::shared_ptr<PlaidPersonalFinanceCategory>& personalFinanceCategory() const {
        return personalFinanceCategory_;
    }
    const std::shared_ptr<OVPlaidPaymentMeta>& paymentMeta() const { return paymentMeta_; }
    const std::string& paymentChannel() const { return paymentChannel_; }
    bool pending() const { return pending_; }
    const std::optional<std::string>& pendingTransactionId() const { return pendingTransactionId_; }
    const std::optional<std::string>& accountOwner() const { return accountOwner_; }
    const std::string& transactionId() const { return transactionId_; }
    const std::optional<std::string>& transactionCode() const { return transactionCode_; }
    const std::optional<std::string>& transactionType() const { return transactionType_; }
    const std::optional<std::string>& originalDescription() const { return originalDescription_; }

private:
    OVPlaidTransaction() = default;

    std::string accountId_;
    double amount_ = 0;
    std::optional<std::string> isoCurrencyCode_;
    std::optional<std::string> unofficialCurrencyCode_;
    std::optional<std::vector<std::string>> category_;
    std::optional<std::string> categoryId_;
    std::optional<std::string> checkNumber_;
    fnd::Date date_;
    std::optional<fnd::Date> datetime_;
    std::optional<fnd::Date> authorizedDate_;
    std::optional<fnd::Date> authorizedDatetime_;
    std::shared_ptr<OVPlaidLocation> location_;
    std::string name_;
    std::optional<std::string> merchantName_;
    std::shared_ptr<PlaidPersonalFinanceCategory> personalFinanceCategory_;
    std::shared_ptr<OVPlaidPaymentMeta> paymentMeta_;
    std::string paymentChannel_;
    bool pending_ = false;
    std::optional<std::string> pendingTransactionId_;
    std::optional<std::string> accountOwner_;
    std::string transactionId_;
    std::optional<std::string> transactionCode_;
    std::optional<std::string> transactionType_;
    std::optional<std::string> originalDescription_;
};

}  // namespace orv
