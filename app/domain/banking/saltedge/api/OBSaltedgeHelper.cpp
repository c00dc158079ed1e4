/*
 * Holds the fixed language list and picks, from the bank source, the name that logText puts before
 * a message.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeHelper.h"

namespace orv {

std::vector<std::string> OBSaltedgeHelper::defaultSupportedLocales() {
    return {"uk", "bg", "de", "pl", "en", "ru", "ro", "nl", "it", "he", "es", "pt-BR"};
}

std::string OBSaltedgeHelper::logName() const {
    switch (bankSource) {
        case OBBankHelper::kSaltedge:
            return "SaltedgeProvider";
        case OBBankHelper::kSaltedgePartners:
            return "SaltedgePartnersProvider";
        // A helper still holding the default kNone source ends here.
        default:
            return "Provider type does not set";
    }
}

}  // namespace orv
