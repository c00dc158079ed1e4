#pragma once

#include <cstdint>
#include <string>

namespace orv {

// A bank source: 0 none, 1 Salt Edge, 2 Salt Edge Partners, 3 Plaid.
using OBBankSource = int64_t;

// Names of the bank sources.
class OBBankHelper {
public:
    static constexpr OBBankSource kNone = 0;
    static constexpr OBBankSource kSaltedge = 1;
    static constexpr OBBankSource kSaltedgePartners = 2;
    static constexpr OBBankSource kPlaid = 3;

    // The source's part of stored keys and file names: "Saltedge", "SaltedgePartners", "Plaid";
    // empty for any other source.
    static std::string shortSourceKeyWithBankSource(OBBankSource source);
    // Shown in bank lists and log lines: "Salt Edge", "Salt Edge Partners", "Plaid", else "None".
    static std::string sourceName(OBBankSource source);
    // The key of stored errors: "Saltedge", "Saltedge Partner", "Plaid", else "None".
    static std::string sourceString(OBBankSource source);
};

}  // namespace orv
