#pragma once

#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"

namespace orv {

class OBPartnersSaltedgeError;

// Salt Edge's error record (by its exact class) as the providers' error enumeration.
class OBProviderErrorsConverter {
public:
    // "ConnectionNotFound", "CustomerNotFound", "ConnectionCannotBeRefreshed",
    // "AccountNotFound", "AispConsentExpired", "AispConsentRevoked"; anything else is `unknown`
    // with the record's message.
    static OBPartnersProviderError providerErrorFromSaltedgeError(const OBPartnersSaltedgeError& error);
};

}  // namespace orv
