#pragma once

namespace orv {

// How the program reaches the two-factor screens while the account screen and the registration
// container that lead to them are not built:
// - the More menu's cloud-profile hook (the account row, and the application's "open the
//   two-factor settings", as the what's-new link asks): asked for the two-factor settings, it
//   pushes the set-up onto the menu's navigation stack when the signed-in user has two-factor
//   sign-in off, else the settings (`OVCMFACoordinator`, in the theme's colours), as the account
//   screen does once it is shown; asked for the account screen alone it opens nothing yet;
// - the host commands "cloud welcome" (the welcome screen after a registration, presented over
//   the screen on top; its two-factor row starts `OVCMFAWelcomeCoordinator` with the set-up or
//   the settings, and the row follows the result) and "cloud mfa" (the More tab comes forward
//   and the application opens its two-factor settings through the hook above).
// Once; the commands answer "error: the cloud service is not configured" without the cloud
// services and "error: No user is signed in" before a sign-in. Main thread, at start-up.
void registerTwoFactorShellHooks();

}  // namespace orv
