#pragma once

// The base of the step screens' texts: their common back and next titles, and an empty step
// title that each step overrides.

#include <string>

namespace orv {

class OVWizardStepStringsDataSource {
public:
    virtual ~OVWizardStepStringsDataSource() = default;
    virtual std::string stepTitle() const { return ""; }
    // "BackButtonTitle"
    virtual std::string backButtonTitle() const;
    // "NextButtonTitle"
    virtual std::string nextButtonTitle() const;
};

}  // namespace orv
