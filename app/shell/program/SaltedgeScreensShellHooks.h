#pragma once

#include <memory>

namespace orv {

// The Salt Edge screens in the program: their scenes and segues and the account list's
// requester of loads. Once, at start-up, on the main thread.
void registerSaltedgeScreensShellHooks();

}  // namespace orv
