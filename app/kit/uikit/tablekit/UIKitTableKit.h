#pragma once

namespace orv {

// The start-up of the table kit: registers its view classes by name and
// the layouts of its cells, headers and generic screen. Called by the
// application entry (and by the library's tests) once; calling again
// changes nothing.
class UIKitTableKit {
public:
    static void registerServices();
};

}  // namespace orv
