#include "app/domain/banking/saltedge/api/OVSaltedgeTransactionExtra.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

OVSaltedgeTransactionExtra::OVSaltedgeTransactionExtra(const fnd::Value::Dictionary& extra) {
    using namespace saltedge_json;
    time = timeOfDay(extra, "time");
    categorizationConfidence = number(extra, "categorization_confidence");
    additional = text(extra, "additional");
    possibleDuplicate = boolean(extra, "possible_duplicate").value_or(false);
    payee = text(extra, "payee");
    payeeInformation = text(extra, "payee_information");
}

std::string OVSaltedgeTransactionExtra::additionalDescription() const {
    std::string description = additional.value_or("");
    for (const auto* part : {&payeeInformation, &payee}) {
        if (!*part) {
            continue;
        }
        if (!description.empty()) {
            description += "\n";
        }
        description += **part;
    }
    return description;
}

}  // namespace orv
