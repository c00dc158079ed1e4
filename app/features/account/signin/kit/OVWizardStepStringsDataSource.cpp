/*
 * Looks up the step screens' common back and next titles by key on each call and keeps no copy.
 */
#include "app/features/account/signin/kit/OVWizardStepStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVWizardStepStringsDataSource::backButtonTitle() const { return localizedText("BackButtonTitle"); }

std::string OVWizardStepStringsDataSource::nextButtonTitle() const { return localizedText("NextButtonTitle"); }

}  // namespace orv
