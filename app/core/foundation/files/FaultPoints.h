#pragma once

#include <functional>
#include <string>

namespace orv {

// Named places in the write paths (backups, restores, imports, copies of opened files), just
// before or after each write, commit, sync and rename, where a test may stop the process (or
// fail the step) to see what a crash there leaves behind. Without a handler a point costs one
// load of a pointer.
class FaultPoints {
public:
    FaultPoints() = delete;

    // Called with the point's name; answers false to make the step fail as if the system had
    // refused it. A restore reaches "restore.check" on the thread that tests its database while
    // its own thread reaches "restore.entry", and a background removal reaches "removal.start":
    // a handler may be called on several threads at once.
    using Handler = std::function<bool(const std::string& point)>;

    // Passes the point: true unless the handler makes it fail.
    static bool reach(const char* point);
    // Installs a handler (an empty one removes it).
    static void setHandler(Handler handler);
};

}  // namespace orv
