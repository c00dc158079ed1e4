#pragma once

namespace orv {

// The More menu's screens at start-up: classes, layouts and ControllerRegistry entries.
class MoreScreens {
public:
    static void registerServices();
};

}  // namespace orv
