#pragma once

namespace orv {

// Registers the newer reset's two steps (their layouts under their class names, their
// controllers as "OVAAuthentication/<class>") and the older recovery sheet with its e-mail,
// grouped-code and new-password pages and the change of password ("AWS/<class>") with the
// account forms' rows. Once, from the program's start-up (and tests).
void registerPasswordScreens();

}  // namespace orv
