#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/core/settings/ReportType.h"

namespace orv {

// The augmented-reality reports as the report screens reach them: the host prepares the report
// data, then shows its window. The shell's AR host answers it.
class ReportARHost {
public:
    virtual ~ReportARHost() = default;
    // Prepares the data of the AR scenes, then runs `completion` on the main thread.
    virtual void preloadData(std::function<void()> completion) = 0;
    virtual void showUnityWindow() = 0;
};

// What the report screens need of the layers above them, registered at start-up. Until the
// analytics are registered no event is sent; without an AR host the screens offer no AR entry
// (whatever the device supports). Main thread only.
class ReportScreensHooks {
public:
    using OpenReport = std::function<void(ReportType reportType, const std::string& source)>;
    using ARHostProvider = std::function<std::shared_ptr<ReportARHost>()>;

    // The source of the events of reports opened from the Reports tab.
    static constexpr const char* kReportsTabSource = "ReportsTab";

    ReportScreensHooks() = delete;

    // The analytics event of an opened report.
    static void setOpenReport(OpenReport openReport);
    static void openReport(ReportType reportType, const std::string& source);

    // Whether the device supports world-tracking augmented reality (off until the program says).
    static void setWorldTrackingSupported(bool supported);
    static bool isWorldTrackingSupported();

    static void setARHostProvider(ARHostProvider provider);
    static std::shared_ptr<ReportARHost> arHost();
    // Whether the AR reports can be offered: an AR host, and a device that supports
    // world-tracking augmented reality.
    static bool isARSupported();

    // Back to nothing registered (tests).
    static void reset();
};

}  // namespace orv
