#pragma once

namespace orv {

// Start-up of the picker tabs: the class and its registry identifier.
class EditorTabs {
public:
    static void registerServices();
};

}  // namespace orv
