/*
 * Reads the paging fields as optional texts and prints them on one line, where an absent field
 * shows as "(null)" and so differs from an empty one.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeMeta.h"

namespace orv {

void OBSaltedgeMeta::initWithJSON(const OVJSON& json) {
    nextId = json.stringForKey("next_id");
    nextPage = json.stringForKey("next_page");
    issuedOn = json.stringForKey("issued_on");
}

std::string OBSaltedgeMeta::description() const {
    const auto shown = [](const std::optional<std::string>& text) {
        return text.value_or("(null)");
    };
    return "next_id: " + shown(nextId) + ", next_page: " + shown(nextPage) +
           ", issued_on: " + shown(issuedOn);
}

}  // namespace orv
