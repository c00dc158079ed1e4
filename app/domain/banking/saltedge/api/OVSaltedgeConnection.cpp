/*
 * Builds a connection from its Salt Edge dictionary in two passes. The nine required values are
 * gathered first, and a gap in them ends the work with null before a connection is created; the
 * optional values are then read straight into the new object, where an unusable one just stays
 * empty. The last attempt is read in the second pass and decides the in-progress flag.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeConnection.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

std::shared_ptr<OVSaltedgeConnection> OVSaltedgeConnection::initWithDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using namespace saltedge_json;
    auto id = text(dictionary, "id");
    auto countryCode = text(dictionary, "country_code");
    auto dailyRefresh = boolean(dictionary, "daily_refresh");
    auto providerId = text(dictionary, "provider_id");
    auto providerCode = text(dictionary, "provider_code");
    auto providerName = text(dictionary, "provider_name");
    auto status = text(dictionary, "status");
    auto storeCredentials = boolean(dictionary, "store_credentials");
    auto customerId = text(dictionary, "customer_id");
    if (!id || !countryCode || !dailyRefresh || !providerId || !providerCode || !providerName ||
        !status || !storeCredentials || !customerId) {
        return nullptr;
    }
    // The constructor is private and std::make_shared cannot reach it, hence the plain new.
    std::shared_ptr<OVSaltedgeConnection> connection(new OVSaltedgeConnection());
    connection->id_ = std::move(*id);
    connection->countryCode_ = std::move(*countryCode);
    connection->dailyRefresh_ = *dailyRefresh;
    // Kept as a number so that a missing key (empty) differs from false (0.0).
    connection->showConsentConfirmation_ = number(dictionary, "show_consent_confirmation");
    connection->consentTypes_ = textList(dictionary, "consent_types");
    connection->providerId_ = std::move(*providerId);
    connection->providerCode_ = std::move(*providerCode);
    connection->providerName_ = std::move(*providerName);
    connection->status_ = std::move(*status);
    connection->storeCredentials_ = *storeCredentials;
    connection->customerId_ = std::move(*customerId);
    if (const auto* attempt = object(dictionary, "last_attempt")) {
        connection->lastAttempt_ = std::make_shared<OVSaltedgeAttempt>(*attempt);
        // Only readable dates count: a fail_at of "yesterday" reads as none, so without a
        // success_at the connection is still in progress.
        connection->inProgress_ =
            !connection->lastAttempt_->failAt() && !connection->lastAttempt_->successAt();
    } else {
        // The empty attempt lets callers dereference lastAttempt() unchecked; inProgress_ keeps
        // its default of false, although this attempt has neither date.
        connection->lastAttempt_ = std::make_shared<OVSaltedgeAttempt>();
    }
    connection->createdAt_ = internetDate(dictionary, "created_at");
    connection->updatedAt_ = internetDate(dictionary, "updated_at");
    connection->consentGivenAt_ = internetDate(dictionary, "consent_given_at");
    connection->lastSuccessAt_ = internetDate(dictionary, "last_success_at");
    connection->nextRefreshPossibleAt_ = internetDate(dictionary, "next_refresh_possible_at");
    return connection;
}

}  // namespace orv
