/*
 * Turns a Salt Edge error record into the providers' own error by looking its class up in a small
 * fixed table. A match returns that row's case and drops the record's message. A record with no
 * class, or with one the table lacks, falls through to the unknown error, which carries the
 * message.
 */
#include "app/domain/banking/providers/OBProviderErrorsConverter.h"

#include <array>
#include <utility>

#include "app/domain/banking/saltedge/api/OBPartnersSaltedgeError.h"

namespace orv {

OBPartnersProviderError OBProviderErrorsConverter::providerErrorFromSaltedgeError(
    const OBPartnersSaltedgeError& error) {
    using C = OBPartnersProviderError::Case;
    static constexpr std::array<std::pair<const char*, C>, 6> kClasses = {{
        {"ConnectionNotFound", C::connectionNotFound},
        {"CustomerNotFound", C::customerNotFound},
        {"ConnectionCannotBeRefreshed", C::connectionCannotBeRefreshed},
        {"AccountNotFound", C::accountNotFound},
        {"AispConsentExpired", C::aispConsentExpired},
        {"AispConsentRevoked", C::aispConsentRevoked},
    }};
    if (error.errorClass) {
        for (const auto& [errorClass, errorCase] : kClasses) {
            if (*error.errorClass == errorClass) {
                return OBPartnersProviderError(errorCase);
            }
        }
    }
    return OBPartnersProviderError::unknown(error.errorMessage);
}

}  // namespace orv
