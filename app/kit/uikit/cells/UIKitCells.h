#pragma once

namespace orv {

// The start-up of the table cells: registers the cell classes by name and
// the layouts of the cells and headers. Called by the application entry
// (and by the library's tests) once; calling again changes nothing.
class UIKitCells {
public:
    static void registerServices();
};

}  // namespace orv
