#pragma once

namespace orv {

// The older sign-in flow and the e-mail reminder in the program: registers the older account
// screens (the sign-in and registration containers, their switcher, the recovery sheet), makes
// the More menu's sign-in coordinator an `AWSAuthCoordinator` on the menu's navigation
// controller (the account row, the help guide's sign-in and sign-up links; its success runs the
// menu's callback), and answers the start-up prompts' reminder from the account session with
// `OVCVerifyEmailReminder`; registers the account screens and opens them from the menu's
// account row for a signed-in user (`OVCProfileCoordinator`, a popover from the row on a pad,
// at the two-factor settings when asked), its online-banking section listing the connections of
// every provider through the program's banking router. Once, at start-up on the main thread.
void registerAccountFlowShellHooks();

}  // namespace orv
