#pragma once

#include <string>

namespace orv {

// The localised texts of the newer screens: the interface language's "Localizable" table.
class LocalizationServiceFacade {
public:
    // The text of `key`; the key itself when the table lacks it.
    static std::string localizedStringForKey(const std::string& key);
};

}  // namespace orv
