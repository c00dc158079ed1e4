/*
 * Writes the parameters of a connection attempt and picks the language for its page. The app's
 * language is matched against the supported codes, first exactly and then without regard to case.
 */
#include "app/domain/banking/saltedge/api/OBSaltedgeAttemptParams.h"

#include <algorithm>

#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeParamsWriting.h"

namespace orv {

namespace attempt_params_detail {

// Changes only A to Z, whatever the C locale, and leaves all other bytes as they are.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

}  // namespace attempt_params_detail

// Writes both fields through putOptional, under the keys the request expects.
fnd::Value::Dictionary OBSaltedgeAttemptParams::dictionary() const {
    fnd::Value::Dictionary result;
    saltedge_params::putOptional(result, "return_to", returnTo_);
    saltedge_params::putOptional(result, "locale", locale_);
    return result;
}

std::string OBSaltedgeAttemptParams::pageLocale(const std::string& languageKey,
                                                const std::vector<std::string>& supportedLocales) {
    using attempt_params_detail::lowerAscii;
    const std::string key = lowerAscii(languageKey);
    for (const auto& code : supportedLocales) {
        if (code == key) {
            return code;
        }
    }
    // Codes with capitals ("pt-BR") never equal a lower-cased key: compared without case, and
    // sent as the list spells them.
    for (const auto& code : supportedLocales) {
        // "PT-br" becomes "pt-br", equals the lowered "pt-BR", and "pt-BR" is returned.
        if (lowerAscii(code) == key) {
            return code;
        }
    }
    // The fallback is returned even when the list does not contain it.
    return "en";
}

std::string OBSaltedgeAttemptParams::pageLocale(const std::vector<std::string>& supportedLocales) {
    const auto services = OVTextServices::shared();
    // Without text services the language counts as "en".
    return pageLocale(services ? services->currentLanguageKey() : std::string("en"),
                      supportedLocales);
}

}  // namespace orv
