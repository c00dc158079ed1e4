#pragma once

namespace orv {

// Registers the consents: the More menu's and the help guide's agreement questions and the
// guide's consent page (its purposes handled by a data-protection flow), the settings screen's
// analytics and mailing-list models with their segues, and the start-up request for sales and
// promotions.
void registerConsentShellHooks();

}  // namespace orv
