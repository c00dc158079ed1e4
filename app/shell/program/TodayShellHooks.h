#pragma once

namespace orv {

// The Today widget's bridge in the program: the bridge's own start-up (the widget data writer,
// the profiles' widget services, the occurrence to edit), the profile screens' Today row and
// its switch screen (handed its profile as the profile screen hands one), and the shell's
// links: a link no other subsystem takes goes through the bridge, which clears the widget's
// pending link and has the application delegate match the hosts. With ORVANE_KILL_AT_FAULT_POINT
// naming one of the bridge's fault points the process kills itself there (SIGKILL), as a crash
// would stop it (the crash tests). Once, at start-up, on the main thread.
void registerTodayShellHooks();

}  // namespace orv
