#pragma once

namespace orv {

// The program's start-up before the application launches.
class AppStartup {
public:
    // The device the program stands for: a phone unless ORVANE_DEVICE_IDIOM says "pad";
    // ORVANE_DEVICE_NAME names it.
    static void configureDevice();
    // Registers the platform's view classes and calls every library's start-up functions
    // (registerLibraryServices, LibraryStartup.h), then finishes or undoes what an interrupted
    // restore, backup or write left in the data folder. Once per process, on the main thread,
    // after the data folder is set.
    static void registerServices();
    // With cloud services configured (settings or information list), registers the device with
    // their push service when it has no registration yet and holds its stream open, handing
    // pushes to the application; nothing without them.
    static void startPushDelivery();
};

}  // namespace orv
