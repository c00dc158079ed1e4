#pragma once

namespace orv {

// The start-up of the photo picker: registers its view class by name.
// Called by the application entry (and by the library's tests) once;
// calling again changes nothing.
class UIKitPhotos {
public:
    static void registerServices();
};

}  // namespace orv
