#pragma once

namespace orv {

// The backup screens' start-up: their classes, their layouts (named after the classes) and
// their ControllerRegistry entries ("BackupListViewController"; "TransferViewController", the
// transfer screen in a navigation controller of its own). Once, on the main thread.
class BackupScreens {
public:
    static void registerServices();
};

}  // namespace orv
