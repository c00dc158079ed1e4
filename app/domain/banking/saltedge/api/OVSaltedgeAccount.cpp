/*
 * Turns one Salt Edge account dictionary into an OVSaltedgeAccount and writes that account out as
 * one line of text. The required values are read into locals and checked together before an object
 * exists, so a caller gets a complete account or null. The optional extra object is read last and
 * does not decide whether the account is made.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeAccount.h"

#include "app/domain/banking/core/OBTransactionFactory.h"
#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

std::shared_ptr<OVSaltedgeAccount> OVSaltedgeAccount::initWithSeAccountDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using namespace saltedge_json;
    auto id = text(dictionary, "id");
    auto name = text(dictionary, "name");
    auto nature = text(dictionary, "nature");
    const auto balance = number(dictionary, "balance");
    auto currencyCode = text(dictionary, "currency_code");
    const auto found = dictionary.find("balance");
    // A JSON true or false also reads as a number, so isBool turns away a balance of true that
    // would otherwise become 1. The order matters: found is dereferenced only after !balance has
    // shown that the key exists.
    if (!id || !name || !nature || !balance || found->second.isBool() || !currencyCode) {
        return nullptr;
    }
    std::shared_ptr<OVSaltedgeAccount> account(new OVSaltedgeAccount());
    account->id_ = std::move(*id);
    account->name_ = std::move(*name);
    account->nature_ = std::move(*nature);
    account->balance_ = *balance;
    account->currencyCode_ = std::move(*currencyCode);
    if (const auto* extra = object(dictionary, "extra")) {
        account->extra_ = std::make_shared<OVSaltedgeAccountExtra>(*extra);
    }
    return account;
}

std::string OVSaltedgeAccount::orvaneDescription() const {
    return "OVSaltedgeAccount id = " + id_ + ", name = " + name_ + ", nature = " + nature_ +
           ", balance = " + OBTransactionFactory::amountText(balance_) +
           ", currencyCode = " + currencyCode_ + " extra = (" +
           (extra_ ? extra_->extraDescription : std::string("nil")) + ")";
}

}  // namespace orv
