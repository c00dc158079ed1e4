/*
 * Turns Salt Edge JSON into transaction records in two steps. The dictionary form only collects
 * pointers to the values and hands them to the fields form, which converts, checks and fills the
 * record, so both entries share one set of rules. The pointers refer into the caller's dictionary,
 * which must stay alive and unchanged until the call returns.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeTransaction.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

std::shared_ptr<OVSaltedgeTransaction> OVSaltedgeTransaction::initWithSeTransactionDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using saltedge_json::valueOf;
    const Fields fields{valueOf(dictionary, "id"),           valueOf(dictionary, "duplicated"),
                        valueOf(dictionary, "mode"),         valueOf(dictionary, "made_on"),
                        valueOf(dictionary, "created_at"),   valueOf(dictionary, "updated_at"),
                        valueOf(dictionary, "amount"),       valueOf(dictionary, "currency_code"),
                        valueOf(dictionary, "description"),  valueOf(dictionary, "category"),
                        valueOf(dictionary, "account_id"),   valueOf(dictionary, "status")};
    const auto* extraObject = saltedge_json::object(dictionary, "extra");
    // A missing "extra" and one that is not an object, such as the text "none", both end here: the
    // transaction is still made, without extra details.
    if (extraObject == nullptr) {
        return initWithSeTransactionFields(fields, nullptr);
    }
    const auto& extra = *extraObject;
    const OVSaltedgeTransactionExtra::Fields extraFields{
        valueOf(extra, "time"),  valueOf(extra, "categorization_confidence"),
        valueOf(extra, "additional"), valueOf(extra, "possible_duplicate"),
        valueOf(extra, "payee"), valueOf(extra, "payee_information")};
    return initWithSeTransactionFields(fields, &extraFields);
}

std::shared_ptr<OVSaltedgeTransaction> OVSaltedgeTransaction::initWithSeTransactionFields(
    const Fields& fields, const OVSaltedgeTransactionExtra::Fields* extra) {
    using namespace saltedge_json;
    auto id = text(fields.id);
    const auto duplicated = boolean(fields.duplicated);
    auto mode = text(fields.mode);
    const auto madeOn = day(fields.madeOn);
    const auto createdAt = internetDate(fields.createdAt);
    const auto updatedAt = internetDate(fields.updatedAt);
    const auto amount = number(fields.amount);
    auto currencyCode = text(fields.currencyCode);
    auto description = text(fields.description);
    auto category = text(fields.category);
    auto accountId = text(fields.accountId);
    auto status = text(fields.status);
    // The order matters: `!amount` has to come before `fields.amount->isBool()`, because a missing
    // key leaves that pointer null. The isBool test refuses an amount of true, which must not pass
    // as a number.
    if (!id || !duplicated || !mode || !madeOn || !createdAt || !updatedAt || !amount ||
        fields.amount->isBool() || !currencyCode || !description || !category || !accountId ||
        !status) {
        return nullptr;
    }
    // The default constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<OVSaltedgeTransaction> transaction(new OVSaltedgeTransaction());
    // The optionals are emptied by moving only after all of them passed the check above.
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
    // An empty "extra" object still gives a details record with its members unset, while a null
    // pointer leaves `extra_` null.
    if (extra != nullptr) {
        transaction->extra_ = std::make_shared<OVSaltedgeTransactionExtra>(*extra);
    }
    return transaction;
}

}  // namespace orv
