/*
 * Turns the cases of the provider error into texts for the user and into fnd::Error values, and
 * reads such values back. A description comes from a fixed text, a looked-up text or a general
 * text with the code. error() puts it into the user info together with the message of `unknown`,
 * and fromError relies on the domain, the code and that message to rebuild the case. A new case
 * needs a look at both switches and at the case count.
 */
#include "app/domain/banking/saltedge/api/OBPartnersProviderError.h"

#include "app/core/services/LocalizationServiceFacade.h"

namespace orv {
namespace provider_error_detail {

// The table's key of a case described by a looked-up text alone; empty for the others.
const char* descriptionKey(OBPartnersProviderError::Case errorCase) {
    using C = OBPartnersProviderError::Case;
    // Cases that fall to the default either have their text built in errorDescription or get the
    // general text with their code.
    switch (errorCase) {
        case C::customerNotFound:
            return "OBCustomerNotFoundErrorText";
        case C::cantLoadAccounts:
            return "OBCanNotLoadAccountsErrorText";
        case C::accountNotFound:
            return "OBAccountNotFoundErrorText";
        case C::connectionNotFound:
            return "ErrorDialogTitle";
        case C::connectionDoesNotReceived:
            return "OBConnectionDoesNotReceivedErrorText";
        case C::aispConsentExpired:
            return "OBConsentExpiredErrorText";
        case C::aispConsentRevoked:
            return "OBConsentRevokedErrorText";
        // Both cases show the same partial-fetch text, so only the code tells them apart.
        case C::cantLoadBalanceForAccount:
        case C::partialFetchConnection:
            return "OBPartialFetchConnectionMessage";
        case C::interactiveStageRequired:
            return "OBInteractiveStageRequiredMessage";
        default:
            return "";
    }
}

}  // namespace provider_error_detail

OBPartnersProviderError OBPartnersProviderError::unknown(std::optional<std::string> message) {
    OBPartnersProviderError error(Case::unknown);
    error.message_ = std::move(message);
    return error;
}

OBPartnersProviderError OBPartnersProviderError::needsMigrateToBank(fnd::ObjectPtr migrationItem) {
    OBPartnersProviderError error(Case::needsMigrateToBank);
    error.migrationItem_ = std::move(migrationItem);
    return error;
}

std::optional<std::string> OBPartnersProviderError::errorDescription() const {
    switch (case_) {
        case Case::unknown:
            return message_;
        case Case::bankDisabled:
            return std::string("Bank disabled!");
        case Case::connectionInactive:
            return LocalizationServiceFacade::localizedStringForKey("OBConnectionDoesNotFoundErrorText") +
                   " (inactive)";
        default:
            break;
    }
    // An empty key means no text of its own: responseParsingError, for instance, ends in " (error
    // code 13)".
    if (const char* key = provider_error_detail::descriptionKey(case_); *key != '\0') {
        return LocalizationServiceFacade::localizedStringForKey(key);
    }
    return LocalizationServiceFacade::localizedStringForKey("OBUnknownBankingErrorHasOccuredErrorText") +
           " (error code " + std::to_string(code()) + ")";
}

fnd::Error OBPartnersProviderError::error() const {
    fnd::Value::Dictionary userInfo;
    // For `unknown` without a message the description key is left out, not set to an empty text.
    // An empty message still counts as one.
    if (auto text = errorDescription()) {
        userInfo[fnd::kLocalizedDescriptionKey] = *text;
    }
    // The message gets its own key so that fromError can read it back without relying on the
    // description.
    if (case_ == Case::unknown && message_) {
        userInfo[kMessageKey] = *message_;
    }
    return fnd::Error(kDomain, code(), std::move(userInfo));
}

bool OBPartnersProviderError::isProviderError(const fnd::Error& error) {
    return error.domain.find(kDomainMark) != std::string::npos;
}

std::optional<OBPartnersProviderError> OBPartnersProviderError::fromError(const fnd::Error& error) {
    // The range is checked before the cast, so codes such as -1 and 18 never become a Case.
    if (!isProviderError(error) || error.code < 0 || error.code >= kCaseCount) {
        return std::nullopt;
    }
    const auto errorCase = static_cast<Case>(error.code);
    // The other cases are rebuilt from the code alone, so a needsMigrateToBank read back has no
    // migration item.
    if (errorCase != Case::unknown) {
        return OBPartnersProviderError(errorCase);
    }
    const auto found = error.userInfo.find(kMessageKey);
    if (found != error.userInfo.end() && found->second.isString()) {
        return unknown(*found->second.string());
    }
    return unknown(std::nullopt);
}

}  // namespace orv
