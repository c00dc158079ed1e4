/*
 * Looks up the welcome screen's two texts by key on each call, with no state of its own.
 */
#include "app/features/account/signin/OVWelcomeLoggedInStringsDataSource.h"

#include "app/core/foundation/mapping/OVLocalizedText.h"

namespace orv {

std::string OVWelcomeLoggedInStringsDataSource::hintText() const { return localizedText("AWSSyncText"); }

std::string OVWelcomeLoggedInStringsDataSource::continueButtonTitle() const {
    return localizedText("ContinueButtonTitle");
}

}  // namespace orv
