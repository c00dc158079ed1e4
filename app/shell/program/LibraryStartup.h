#pragma once

namespace orv {

// Calls every start-up function the libraries declare (orvane_startup in their CMakeLists.txt),
// lowest layer of app/LAYERS first. The build writes its definition (LibraryStartup.cpp in the
// build folder, cmake/Startup.cmake); AppStartup::registerServices calls it once.
void registerLibraryServices();

}  // namespace orv
