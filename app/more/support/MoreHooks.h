#pragma once

#include <functional>
#include <string>

namespace orv {

// What the More menu's support code asks of subsystems that come later: the iCloud sync's
// technical line for support and the reset of its check date, the cloud service client's
// device line, and the name of the sync service switched on. Each is registered by its owner's
// start-up function; until then the lines are empty, the reset does nothing and the sync
// service reads as the localised "DisabledTitle". Tests register fakes.
struct MoreHooks {
    // One line of device and iCloud sync state for support.
    std::function<std::string()> iCloudTechnicalInformation;
    // Forgets when the iCloud state was last checked, so the next check runs at once.
    std::function<void()> resetiCloudCheckDate;
    // The device description the online-banking log gets before diagnostic data is sent.
    std::function<std::string()> deviceInfo;
    // "iCloud", the product name for the cloud service, or none when no sync service is on.
    std::function<std::string()> activeSyncServiceTypeName;

    // Registration happens at start-up on the main thread, before the launch.
    static MoreHooks& shared();
    // Forgets every registration (between tests).
    static void reset();

    // The registered answers, or their null forms.
    static std::string iCloudTechnicalLine();
    static std::string deviceLine();
    static std::string syncServiceName();
    static void resetiCloudDate();
};

}  // namespace orv
