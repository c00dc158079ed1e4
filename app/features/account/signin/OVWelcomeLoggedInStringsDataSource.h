#pragma once

#include <string>

namespace orv {

// The texts of the welcome screen after sign-in: the hint under the rows and the Continue
// button's title, from the table "Localizable".
class OVWelcomeLoggedInStringsDataSource {
public:
    virtual ~OVWelcomeLoggedInStringsDataSource() = default;
    virtual std::string hintText() const;
    virtual std::string continueButtonTitle() const;
};

}  // namespace orv
