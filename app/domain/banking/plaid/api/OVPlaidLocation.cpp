/*
 * Copies a transaction's place into a record. Nothing is required, so an empty dictionary gives a
 * record with every field absent, not null.
 */
#include "app/domain/banking/plaid/api/OVPlaidLocation.h"

#include "app/domain/banking/plaid/api/OVPlaidJSONReading.h"

namespace orv {

std::shared_ptr<OVPlaidLocation> OVPlaidLocation::initWithPlaidDictionary(
    const fnd::Value::Dictionary& dictionary) {
    using namespace plaid_json;
    std::shared_ptr<OVPlaidLocation> location(new OVPlaidLocation());
    location->address_ = text(dictionary, "address");
    location->city_ = text(dictionary, "city");
    location->region_ = text(dictionary, "region");
    location->postalCode_ = text(dictionary, "postal_code");
    location->country_ = text(dictionary, "country");
    // Coordinates keep their JSON number instead of becoming a double, so an integer stays an
    // integer.
    location->lat_ = numberObject(dictionary, "lat");
    location->lon_ = numberObject(dictionary, "lon");
    location->storeNumber_ = text(dictionary, "store_number");
    return location;
}

}  // namespace orv
