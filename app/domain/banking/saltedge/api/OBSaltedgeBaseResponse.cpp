/*
 * Takes the error and paging objects out of an answer body, each read independently of the other.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeBaseResponse.h"

namespace orv {

void OBSaltedgeBaseResponse::initWithJSON(const OVJSON& json) {
    error = json.objectOfClass<OBPartnersSaltedgeError>("error");
    meta = json.objectOfClass<OBSaltedgeMeta>("meta");
}

}  // namespace orv
