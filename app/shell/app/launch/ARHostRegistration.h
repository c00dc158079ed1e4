#pragma once

#include <memory>

namespace orv {

class UnityFrameworkManager;

// Makes the process's AR report host the shell's ARHostHook (arguments, launch options, whether
// the engine's window is up, for the orientation mask) and the report screens' AR host.
// Called once at start-up, before the launch; `host` defaults to the shared one.
void registerARHost(std::shared_ptr<UnityFrameworkManager> host = nullptr);

}  // namespace orv
