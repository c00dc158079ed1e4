#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace orv {

// Where the Connect page returns to and the language it is shown in.
class OBSaltedgeAttemptParams {
public:
    OBSaltedgeAttemptParams(std::optional<std::string> returnTo, std::optional<std::string> locale)
        : returnTo_(std::move(returnTo)), locale_(std::move(locale)) {}

    const std::optional<std::string>& returnTo() const { return returnTo_; }
    const std::optional<std::string>& locale() const { return locale_; }

    // "return_to", "locale".
    fnd::Value::Dictionary dictionary() const;

    // The language of the Connect page: the interface language key lower-cased when the
    // supported codes hold it, else "en". A supported code with capitals ("pt-BR") matches
    // regardless of case and is answered as the list spells it.
    static std::string pageLocale(const std::string& languageKey,
                                  const std::vector<std::string>& supportedLocales);
    // The same for the interface language in use.
    static std::string pageLocale(const std::vector<std::string>& supportedLocales);

private:
    std::optional<std::string> returnTo_;
    std::optional<std::string> locale_;
};

}  // namespace orv
