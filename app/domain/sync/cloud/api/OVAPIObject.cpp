/*
 * Makes both JSON directions throw by default, with className() in the message, so a subclass
 * overrides only the directions it takes.
 */
#include "app/domain/sync/cloud/api/OVAPIObject.h"

#include "app/core/foundation/mapping/OVException.h"

namespace orv {

void OVAPIObject::initWithJSON(const OVJSON&) {
    throw OVException("NSInvalidArgumentException",
                      className() + " does not read itself from JSON");
}

std::shared_ptr<OVJSON> OVAPIObject::json() const {
    throw OVException("NSInvalidArgumentException", className() + " does not write itself as JSON");
}

}  // namespace orv
