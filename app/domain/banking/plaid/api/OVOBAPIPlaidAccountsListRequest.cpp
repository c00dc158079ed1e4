/*
 * Builds the bodies of the accounts and balances requests and reads the reply they share. The
 * balances body is the accounts body plus a time bound. A reply clears its own fields, lets the
 * base class take in the JSON, then picks out the provider error and, from the response part, the
 * accounts and the institution. The provider error is read first, so it is available even when
 * there are no accounts.
 */
#include "app/domain/banking/plaid/api/OVOBAPIPlaidAccountsListRequest.h"

#include <mutex>

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"
#include "platform/foundation/Calendar.h"

namespace orv {

std::optional<fnd::Value::Dictionary> OVOBAPIPlaidAccountsListRequest::apiParameters() const {
    return fnd::Value::Dictionary{{"item_id", itemId_}, {"account_ids", plaidTextArray(accountIDs_)}};
}

OVAPIResponseClass OVOBAPIPlaidAccountsListRequest::responseClass() const {
    return responseClassOf<OVOBAPIPlaidAccountsListResponse>();
}

std::optional<fnd::Value::Dictionary> OVOBAPIPlaidBalancesListRequest::apiParameters() const {
    // The base method always returns a dictionary, so it can be dereferenced below without a test.
    auto parameters = OVOBAPIPlaidAccountsListRequest::apiParameters();
    fnd::Date startOfToday;
    {
        // The cached calendar is used under the lock OVCalendar hands out, and the block releases
        // it before the text is built.
        const auto calendar = OVCalendar::cachedCurrentCalendar();
        const auto lock = OVCalendar::lock();
        std::unique_lock guard(*lock);
        // At UTC-5, any time on a local day gives that day's 00:00, which is 05:00 in UTC.
        startOfToday = calendar->startOfDayForDate(fnd::Date::now());
    }
    (*parameters)["min_last_updated_datetime"] = plaid_json::plaidDatetimeString(startOfToday);
    return parameters;
}

// Reads the JSON stored in the reply, so the base class must have taken it in first. A missing
// level on the way down gives no error.
std::optional<OVPlaidProviderError> plaidProviderErrorOfReply(const OVAPIResponse& reply) {
    if (!reply.json()) {
        return std::nullopt;
    }
    const auto error = reply.json()->jsonForKey("Error");
    const auto provider = error ? error->jsonForKey("ProviderError") : nullptr;
    return provider ? OVPlaidProviderError::fromErrorDictionary(*provider->internalStorage()) : std::nullopt;
}

void OVOBAPIPlaidAccountsListResponse::initWithError(const std::optional<fnd::Error>& error) {
    accountsList_.reset();
    institutionId_.reset();
    providerError_.reset();
    OVAPIResponse::initWithError(error);
}

void OVOBAPIPlaidAccountsListResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Cleared first, so a reply object that is filled again keeps nothing from the earlier
    // content.
    accountsList_.reset();
    institutionId_.reset();
    providerError_.reset();
    OVAPIResponse::initWithJSON(json);
    providerError_ = plaidProviderErrorOfReply(*this);
    if (!responseJSON()) {
        return;
    }
    const auto& response = *responseJSON()->internalStorage();
    accountsList_ = OVPlaidAccount::listFromResponse(response, className());
    // Leaving here means that a set institution id implies a set accounts list.
    if (!accountsList_) {
        return;
    }
    if (const auto* item = plaid_json::object(response, "item")) {
        institutionId_ = plaid_json::text(*item, "institution_id");
    }
}

std::optional<fnd::Value> OVOBAPIPlaidAccountsListResponse::loggingWhiteList() const {
    return fnd::Value(fnd::Value::Dictionary{{"accounts", fnd::Value::array({"account_id"})},
                                             {"item", fnd::Value::array({"item_id"})}});
}

}  // namespace orv
