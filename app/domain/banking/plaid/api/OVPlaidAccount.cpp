/*
 * Makes account records from a reply's "accounts" array. The list reader passes each element to
 * the single-record reader and drops those it refuses, so one bad account does not cost the
 * others. An array that is missing or malformed gives no list at all, which callers can tell from
 * an empty one.
 */
#include "app/domain/banking/plaid/api/OVPlaidAccount.h"

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

std::shared_ptr<OVPlaidAccount> OVPlaidAccount::initWithPlaidDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using namespace plaid_json;
    // The required texts are read before anything is allocated; the remaining fields may be absent
    // without refusing the account.
    auto accountId = text(dictionary, "account_id");
    auto name = text(dictionary, "name");
    auto type = text(dictionary, "type");
    if (!accountId || !name || !type) {
        return nullptr;
    }
    // The constructor is private, so `std::make_shared` could not call it.
    std::shared_ptr<OVPlaidAccount> account(new OVPlaidAccount());
    account->accountId_ = std::move(*accountId);
    if (const auto* balances = object(dictionary, "balances")) {
        account->balances_ = OVPlaidBalance::initWithPlaidDictionary(*balances);
    }
    account->mask_ = text(dictionary, "mask");
    account->name_ = std::move(*name);
    account->officialName_ = text(dictionary, "official_name");
    account->type_ = std::move(*type);
    account->subtype_ = text(dictionary, "subtype");
    return account;
}

std::optional<std::vector<std::shared_ptr<OVPlaidAccount>>> OVPlaidAccount::listFromResponse(
    const fnd::Value::Dictionary& response, const std::string& readerName) {
    const auto* array = plaid_json::objectArray(response, "accounts");
    if (!array) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<OVPlaidAccount>> accounts;
    accounts.reserve(array->size());
    for (size_t index = 0; index < array->size(); ++index) {
        // The dictionary is dereferenced unchecked because `objectArray` returns an array only
        // when every element is an object. With three elements whose second lacks "name", the
        // result holds two accounts and the log names index 1.
        if (auto account = initWithPlaidDictionary(*(*array)[index].dictionary())) {
            accounts.push_back(std::move(account));
            continue;
        }
        OVLogServiceFacade::obLogErrorWithMethodName(
            "initWithJSON:", __LINE__,
            readerName + ": Account at index " + std::to_string(index) +
                " has no text account_id, name or type and is left out");
    }
    return accounts;
}

}  // namespace orv
