#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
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

// The device's widget service as the application sees it. There are no widget processes on
// this platform: a reload request is counted (tests and the host read the counts), and the
// installed widgets are what a test or the host scripted (none until then). Thread-safe.
class WidgetCenter {
public:
    using ConfigurationsHandler = std::function<void(const fnd::Result<std::vector<WidgetInfo>>&)>;

    static WidgetCenter& shared();

    // Asks every widget of the application to rebuild its timeline.
    void reloadAllTimelines();
    // Asks the widgets of one kind to rebuild their timelines.
    void reloadTimelines(const std::string& kind);
    // Hands the installed widgets (or the scripted error) to `handler`, on the calling thread.
    void getCurrentConfigurations(const ConfigurationsHandler& handler) const;

    // How many reloads were asked since the last reset.
    uint64_t reloadAllTimelinesCount() const;
    std::vector<std::string> reloadedKinds() const;
    // What getCurrentConfigurations answers from now on.
    void setCurrentConfigurations(fnd::Result<std::vector<WidgetInfo>> answer);
    // No reloads counted, no widgets installed.
    void reset();

private:
    WidgetCenter() = default;

    mutable std::mutex mutex_;
    uint64_t reloadAllCount_ = 0;
    std::vector<std::string> reloadedKinds_;
    fnd::Result<std::vector<WidgetInfo>> configurations_ = std::vector<WidgetInfo>{};
};

}  // namespace wk
