#pragma once

#include <string>

#include "app/domain/banking/core/OBBankHelper.h"

namespace orv {

// The relay's "Provider" of a request: the short source keys of the three providers.
using OVOnlineBankingAPIProviderType = std::string;

inline constexpr const char* kOVOnlineBankingAPIProviderTypeSaltedge = "Saltedge";
inline constexpr const char* kOVOnlineBankingAPIProviderTypeSaltedgePartners = "SaltedgePartners";
inline constexpr const char* kOVOnlineBankingAPIProviderTypePlaid = "Plaid";

// The provider type of a Salt Edge request: "SaltedgePartners" for source 2, "Saltedge" for any
// other source.
inline OVOnlineBankingAPIProviderType saltedgeProviderTypeForBankSource(OBBankSource source) {
    return source == OBBankHelper::kSaltedgePartners ? kOVOnlineBankingAPIProviderTypeSaltedgePartners
                                                     : kOVOnlineBankingAPIProviderTypeSaltedge;
}

}  // namespace orv
