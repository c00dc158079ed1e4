#pragma once

namespace orv {

// The start-up of the grid kit: registers the draggable tile, its layouts by
// name. Called by the application entry (and by the libraries' tests) once;
// calling again changes nothing.
class UIKitCollections {
public:
    static void registerServices();
};

}  // namespace orv
