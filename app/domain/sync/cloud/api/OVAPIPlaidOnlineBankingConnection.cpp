#include "app/domain/sync/cloud/api/OVAPIPlaidOnlineBankingConnection.h"

namespace orv {

void OVAPIPlaidOnlineBankingConnection::initWithJSON(const OVJSON& json) {
    const auto item = json.jsonForKey("item");
    if (!item) {
        return;
    }
    providerCode = item->stringForKey("institution_id");
    identifier = item->stringForKey("item_id");
    webhook = item->stringForKey("webhook");
    const auto error = item->jsonForKey("error");
    if (!error) {
        status = kStatusActive;
        return;
    }
    const auto code = error->stringForKey("error_code");
    // The codes that ask the user to act on the connection are kept as its status.
    if (code && (*code == "ACCESS_NOT_GRANTED" || *code == "INSUFFICIENT_CREDENTIALS" ||
                 *code == "ITEM_LOGIN_REQUIRED")) {
        status = *code;
    } else {
        status = kStatusInactive;
    }
}

}  // namespace orv
