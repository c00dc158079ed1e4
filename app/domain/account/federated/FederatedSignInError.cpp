/*
 * Reads the pool's refusal out of an error's text and turns it back into an error with a readable
 * description. fromError yields a valueError when an address and a provider are both there, an
 * unknown when only the message is, and nothing otherwise. localizedDescription and error() then
 * build what the completions carry.
 */
#include "app/domain/account/federated/FederatedSignInError.h"

#include <vector>

#include "app/core/foundation/text/OVStringFormat.h"
#include "app/core/services/LocalizationServiceFacade.h"
#include "platform/foundation/JSONText.h"

namespace orv {

FederatedSignInError FederatedSignInError::valueError(std::string email, std::string provider) {
    return FederatedSignInError(Case::valueError, std::move(email), std::move(provider), {});
}

FederatedSignInError FederatedSignInError::unknown(std::string message) {
    return FederatedSignInError(Case::unknown, {}, {}, std::move(message));
}

std::optional<FederatedSignInError> FederatedSignInError::fromError(const fnd::Error& error) {
    const auto found = error.userInfo.find("error");
    if (found == error.userInfo.end() || !found->second.isString()) return std::nullopt;
    // Cut at every brace; the piece after the first one is the object (a nested object has
    // been cut apart and no longer parses).
    std::vector<std::string> pieces(1);
    for (const char c : *found->second.string()) {
        if (c == '{' || c == '}') pieces.emplace_back();
        else pieces.back() += c;
    }
    // No brace leaves one piece and so no object. `x {"message":"m"}.` gives `x `, `"message":"m"`
    // and `.`; the second is parsed with its braces put back.
    if (pieces.size() < 2) return std::nullopt;
    const auto object = fnd::valueFromJSONText("{" + pieces[1] + "}");
    if (!object || !object->isDictionary()) return std::nullopt;
    const auto* message = object->find("message");
    // The message is required even for a valueError, which then does not keep it.
    if (!message || !message->isString()) return std::nullopt;
    const auto* email = object->find("email");
    const auto* provider = object->find("provider");
    if (email && email->isString() && provider && provider->isString()) {
        return valueError(*email->string(), *provider->string());
    }
    return unknown(*message->string());
}

std::string FederatedSignInError::localizedDescription() const {
    // Returned as it is, never used as a format, so a "%@" in the pool's text stays.
    if (case_ == Case::unknown) return message_;
    return OVStringFormat::stringWithFormat(
        LocalizationServiceFacade::localizedStringForKey("AWSErrorEmailExistsWithProvider"),
        {email_, provider_});
}

fnd::Error FederatedSignInError::error() const {
    // The e-mail and provider entries are present for the unknown case too, as empty texts.
    return fnd::Error(kErrorDomain, static_cast<int64_t>(case_),
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(localizedDescription())},
                       {"email", fnd::Value(email_)},
                       {"provider", fnd::Value(provider_)}});
}

}  // namespace orv
