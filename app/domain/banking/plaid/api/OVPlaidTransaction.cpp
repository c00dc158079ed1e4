/*
 * Builds transaction records from the dictionaries of a sync reply. Only a missing id or an
 * unreadable "date" refuses a record; other fields fall back to absent, empty, 0 or false. The
 * list reader is strict: one refused element voids the list, which in turn leaves the sync
 * response incomplete.
 */
#include "app/domain/banking/plaid/api/OVPlaidTransaction.h"

#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

namespace plaid_transaction_detail {

// Returns a reference either into `dictionary` or to a static empty one, so it is valid in both
// cases while `dictionary` lives. The nested readers therefore run even when the key is missing.
const fnd::Value::Dictionary& nestedOrEmpty(const fnd::Value::Dictionary& dictionary, const char* key) {
    static const fnd::Value::Dictionary kEmpty;
    const auto* nested = plaid_json::object(dictionary, key);
    return nested ? *nested : kEmpty;
}

// A text that `parse` cannot read ends up the same as a missing key, unlike "date", where it
// refuses the record.
std::optional<fnd::Date> optionalDate(const fnd::Value::Dictionary& dictionary, const char* key,
                                      std::optional<fnd::Date> (*parse)(const std::string&)) {
    const auto written = plaid_json::text(dictionary, key);
    return written ? parse(*written) : std::nullopt;
}

}  // namespace plaid_transaction_detail

std::shared_ptr<OVPlaidTransaction> OVPlaidTransaction::fromDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using namespace plaid_json;
    using namespace plaid_transaction_detail;
    auto transactionId = text(dictionary, "transaction_id");
    if (!transactionId) {
        return nullptr;
    }
    // The current time stands in when "date" is missing or not a text, as may happen for a removed
    // entry, so the date of such a record says nothing about the transaction. "2024-03-05" gives
    // 00:00:00 UTC of that day, while "03/05/2024" refuses the record.
    fnd::Date date = fnd::Date::now();
    if (const auto written = text(dictionary, "date")) {
        const auto parsed = plaidDate(*written);
        if (!parsed) {
            return nullptr;
        }
        date = *parsed;
    }
    std::shared_ptr<OVPlaidTransaction> transaction(new OVPlaidTransaction());
    transaction->transactionId_ = std::move(*transactionId);
    transaction->date_ = date;
    transaction->accountId_ = text(dictionary, "account_id").value_or("");
    // A missing amount becomes 0 with no flag beside it, so it cannot be told from a true zero.
    transaction->amount_ = number(dictionary, "amount").value_or(0);
    transaction->isoCurrencyCode_ = text(dictionary, "iso_currency_code");
    transaction->unofficialCurrencyCode_ = text(dictionary, "unofficial_currency_code");
    transaction->category_ = textList(dictionary, "category");
    transaction->categoryId_ = text(dictionary, "category_id");
    transaction->checkNumber_ = text(dictionary, "check_number");
    transaction->datetime_ = optionalDate(dictionary, "datetime", &plaidDatetime);
    transaction->authorizedDate_ = optionalDate(dictionary, "authorized_date", &plaidDate);
    transaction->authorizedDatetime_ = optionalDate(dictionary, "authorized_datetime", &plaidDatetime);
    // Location, category and payment details are each read from an empty dictionary when absent.
    // For payment details, ask `isNotNull` whether anything was given instead of testing the
    // pointer.
    transaction->location_ = OVPlaidLocation::initWithPlaidDictionary(nestedOrEmpty(dictionary, "location"));
    transaction->name_ = text(dictionary, "name").value_or("");
    transaction->merchantName_ = text(dictionary, "merchant_name");
    transaction->personalFinanceCategory_ = PlaidPersonalFinanceCategory::initWithPlaidDictionary(
        nestedOrEmpty(dictionary, "personal_finance_category"));
    transaction->paymentMeta_ =
        OVPlaidPaymentMeta::initWithPlaidDictionary(nestedOrEmpty(dictionary, "payment_meta"));
    transaction->paymentChannel_ = text(dictionary, "payment_channel").value_or("");
    // A transaction without a Boolean "pending" counts as settled.
    transaction->pending_ = boolean(dictionary, "pending").value_or(false);
    transaction->pendingTransactionId_ = text(dictionary, "pending_transaction_id");
    transaction->accountOwner_ = text(dictionary, "account_owner");
    transaction->transactionCode_ = text(dictionary, "transaction_code");
    transaction->transactionType_ = text(dictionary, "transaction_type");
    transaction->originalDescription_ = text(dictionary, "original_description");
    return transaction;
}

// An empty array gives an empty list, not none. With three elements whose second has no
// "transaction_id", the result is none and the first record is discarded, unlike the account list,
// which skips such elements.
std::optional<std::vector<std::shared_ptr<OVPlaidTransaction>>> OVPlaidTransaction::listFromArray(
    const fnd::Value::Array& array) {
    std::vector<std::shared_ptr<OVPlaidTransaction>> transactions;
    transactions.reserve(array.size());
    for (const auto& element : array) {
        // Elements are checked here too, so the method does not depend on the caller having used
        // `objectArray`.
        const auto* object = element.dictionary();
        auto transaction = object ? fromDictionary(*object) : nullptr;
        if (!transaction) {
            return std::nullopt;
        }
        transactions.push_back(std::move(transaction));
    }
    return transactions;
}

}  // namespace orv
