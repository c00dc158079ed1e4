/*
 * Reads the optional details of a transaction and joins their texts for display. The dictionary
 * constructor delegates to the one taking Fields, so both read alike. A value of the wrong type
 * leaves just its own member unset and never fails the whole record.
 */
#include "app/domain/banking/saltedge/api/OVSaltedgeTransactionExtra.h"

#include "app/domain/banking/saltedge/api/OVSaltedgeJSONReading.h"

namespace orv {

OVSaltedgeTransactionExtra::OVSaltedgeTransactionExtra(const fnd::Value::Dictionary& extra)
    : OVSaltedgeTransactionExtra(Fields{saltedge_json::valueOf(extra, "time"),
                                        saltedge_json::valueOf(extra, "categorization_confidence"),
                                        saltedge_json::valueOf(extra, "additional"),
                                        saltedge_json::valueOf(extra, "possible_duplicate"),
                                        saltedge_json::valueOf(extra, "payee"),
                                        saltedge_json::valueOf(extra, "payee_information")}) {}

OVSaltedgeTransactionExtra::OVSaltedgeTransactionExtra(const Fields& extra) {
    using namespace saltedge_json;
    time = timeOfDay(extra.time);
    categorizationConfidence = number(extra.categorizationConfidence);
    additional = text(extra.additional);
    // Unlike its neighbours this member is no optional, so a missing or non-boolean value counts
    // as false.
    possibleDuplicate = boolean(extra.possibleDuplicate).value_or(false);
    payee = text(extra.payee);
    payeeInformation = text(extra.payeeInformation);
}

std::string OVSaltedgeTransactionExtra::additionalDescription() const {
    std::string description = additional.value_or("");
    for (const auto* part : {&payeeInformation, &payee}) {
        if (!*part) {
            continue;
        }
        // The test looks at the text so far, not at the part: "A" with an empty payee information
        // gives "A\n", but an empty payee information before "ACME" gives just "ACME".
        if (!description.empty()) {
            description += "\n";
        }
        description += **part;
    }
    return description;
}

}  // namespace orv
