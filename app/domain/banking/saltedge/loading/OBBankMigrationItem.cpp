/*
 * Renders a migration item as one line of text and maps a provider word to a bank source; a word
 * other than the two exact lowercase ones gives kNone.
 */
#include "app/domain/banking/saltedge/loading/OBBankMigrationItem.h"

namespace orv {

std::string OBBankMigrationItem::debugDescription() const {
    return "{" + description() + ": " + bankCodeFrom_ + " -> " + bankCodeTo_ + ", " + providerFrom_ + " -> " +
           providerTo_ + "}";
}

OBBankSource OBBankMigrationItem::bankSourceWithProviderWord(const std::string& word) {
    if (word == "v5") {
        return OBBankHelper::kSaltedge;
    }
    if (word == "partners") {
        return OBBankHelper::kSaltedgePartners;
    }
    return OBBankHelper::kNone;
}

}  // namespace orv
