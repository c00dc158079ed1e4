#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

std::shared_ptr<OVSaltedgeTransaction> OVSaltedgeTransaction::initWithSeTransactionDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using namespace saltedge_json;
    auto id = text(dictionary, "id");
    const auto duplicated = boolean(dictionary, "duplicated");
    auto mode = text(dictionary, "mode");
    const auto madeOn = day(dictionary, "made_on");
    const auto createdAt = internetDate(dictionary, "created_at");
    const auto updatedAt = internetDate(dictionary, "updated_at");
    const auto amount = number(dictionary, "amount");
    auto currencyCode = text(dictionary, "currency_code");
    auto description = text(dictionary, "description");
    auto category = text(dictionary, "category");
    auto accountId = text(dictionary, "account_id");
    auto status = text(dictionary, "status");
    if (!id || !duplicated || !mode || !madeOn || !createdAt || !updatedAt || !amount ||
        dictionary.at("amount").isBool() || !currencyCode || !description || !category ||
        !accountId || !status) {
        return nullptr;
    }
    std::shared_ptr<OVSaltedgeTransaction> transaction(new OVSaltedgeTransaction());
    transaction->id_ = std::move(*id);
    transaction->duplicated_ = *duplicated;
    transaction->mode_ = std::move(*mode);
    transaction->madeOn_ = *madeOn;
    transaction->createdAt_ = *createdAt;
    transaction->updatedAt_ = *updatedAt;
    transaction->amount_ = *amount;
    transaction->currencyCode_ = std::move(*currencyCode);
    transaction->transactionDescription_ = std::move(*description);
    transaction->category_ = std::move(*category);
    transaction->accountId_ = std::move(*accountId);
    transaction->status_ = std::move(*status);
    if (const auto* extra = object(dictionary, "extra")) {
        transaction->extra_ = std::make_shared<OVSaltedgeTransactionExtra>(*extra);
    }
    return transaction;
}

}  // namespace orv
