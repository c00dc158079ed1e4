/*
 * Reads the three texts of an error object and joins them into one line: with only the class "X"
 * given, "Class: X, Message, (null), Documentation url: (null)".
 */
#include "app/domain/banking/saltedge/api/OBPartnersSaltedgeError.h"

namespace orv {

void OBPartnersSaltedgeError::initWithJSON(const OVJSON& json) {
    errorClass = json.stringForKey("class");
    errorMessage = json.stringForKey("message");
    documentationUrl = json.stringForKey("documentation_url");
}

std::string OBPartnersSaltedgeError::description() const {
    const auto shown = [](const std::optional<std::string>& text) {
        return text.value_or("(null)");
    };
    return "Class: " + shown(errorClass) + ", Message, " + shown(errorMessage) +
           ", Documentation url: " + shown(documentationUrl);
}

}  // namespace orv
