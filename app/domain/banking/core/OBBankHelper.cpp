/*
 * Maps a bank source number to three spellings, each through its own switch, so a new source needs
 * a case in each. The short keys become part of file names and settings keys, so changing one
 * leaves data saved under the old name unfound.
 */
#include "app/domain/banking/core/OBBankHelper.h"

namespace orv {

std::string OBBankHelper::shortSourceKeyWithBankSource(OBBankSource source) {
    switch (source) {
        case kSaltedge: return "Saltedge";
        case kSaltedgePartners: return "SaltedgePartners";
        case kPlaid: return "Plaid";
        default: return {};
    }
}

std::string OBBankHelper::sourceName(OBBankSource source) {
    switch (source) {
        case kSaltedge: return "Salt Edge";
        case kSaltedgePartners: return "Salt Edge Partners";
        case kPlaid: return "Plaid";
        default: return "None";
    }
}

std::string OBBankHelper::sourceString(OBBankSource source) {
    switch (source) {
        case kSaltedge: return "Saltedge";
        case kSaltedgePartners: return "Saltedge Partner";
        case kPlaid: return "Plaid";
        default: return "None";
    }
}

}  // namespace orv
