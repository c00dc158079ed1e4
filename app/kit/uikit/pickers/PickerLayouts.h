#pragma once

namespace orv {

// The layouts of the pickers' views and cells, each registered under its
// class name.
class PickerLayouts {
public:
    static void registerLayouts();
};

}  // namespace orv
