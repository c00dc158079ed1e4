#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace wk {

// The sizes a home-screen widget comes in.
enum class WidgetFamily : int64_t { systemSmall = 0, systemMedium = 1, systemLarge = 2 };

// One widget the user placed: the kind its extension declares and its size.
struct WidgetInfo {
    std::string kind;
    WidgetFamily family = WidgetFamily::systemSmall;

    friend bool operator==(const WidgetInfo&, const WidgetInfo&) = default;
};

// The device's widget service as the application sees it. A reload request is counted (tests
// and the host read the counts) and bumps the counter in "Library/WidgetKit/reload.stamp" of
// the data folder, which a running widget host watches. The installed widgets are those of the
// data folder's `WidgetConfigurationStore`, unless a test or the host scripted another answer.
// Thread-safe.
class WidgetCenter {
public:
    using ConfigurationsHandler = std::function<void(const fnd::Result<std::vector<WidgetInfo>>&)>;

    static WidgetCenter& shared();

    // Asks every widget of the application to rebuild its timeline.
    void reloadAllTimelines();
    // Asks the widgets of one kind to rebuild their timelines.
    void reloadTimelines(const std::string& kind);
    // Hands the installed widgets (or the scripted answer) to `handler`, on the calling thread.
    void getCurrentConfigurations(const ConfigurationsHandler& handler) const;

    // How many reloads were asked since the last reset.
    uint64_t reloadAllTimelinesCount() const;
    std::vector<std::string> reloadedKinds() const;
    // What getCurrentConfigurations answers from now on, in place of the placed widgets.
    void setCurrentConfigurations(fnd::Result<std::vector<WidgetInfo>> answer);
    // No reloads counted, nothing scripted.
    void reset();

    // The counter file of the current data folder and the count it holds (0 when missing or
    // unreadable).
    static std::filesystem::path reloadStampPath();
    static uint64_t reloadStamp();

private:
    WidgetCenter() = default;
    // Adds one to the stamp, under its lock file, so reloads from two processes both count.
    static void bumpReloadStamp();

    mutable std::mutex mutex_;
    uint64_t reloadAllCount_ = 0;
    std::vector<std::string> reloadedKinds_;
    std::optional<fnd::Result<std::vector<WidgetInfo>>> scripted_;
};

}  // namespace wk
