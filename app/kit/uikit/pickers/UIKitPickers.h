#pragma once

namespace orv {

// The start-up of the pickers: registers their classes by name and their
// layouts. Called by the application entry (and by the library's tests)
// once; calling again changes nothing.
class UIKitPickers {
public:
    static void registerServices();
};

}  // namespace orv
