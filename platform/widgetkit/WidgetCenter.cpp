/*
 * Counts reload requests in two places: in memory under mutex_, and in a stamp file under a lock
 * file, so that other processes can see them. Each request updates memory first, then the stamp.
 * Questions about the installed widgets are answered from a scripted result if one is set, else
 * from a fresh read of the configuration store.
 */
#include "platform/widgetkit/WidgetCenter.h"

#include <charconv>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/widgetkit/WidgetConfigurationStore.h"

namespace wk {

WidgetCenter& WidgetCenter::shared() {
    // Allocated once and never deleted, so the center stays usable while other static objects are
    // destroyed at exit.
    static WidgetCenter* center = new WidgetCenter();
    return *center;
}

void WidgetCenter::reloadAllTimelines() {
    {
        std::lock_guard lock(mutex_);
        ++reloadAllCount_;
    }
    bumpReloadStamp();
}

void WidgetCenter::reloadTimelines(const std::string& kind) {
    {
        std::lock_guard lock(mutex_);
        reloadedKinds_.push_back(kind);
    }
    bumpReloadStamp();
}

void WidgetCenter::getCurrentConfigurations(const ConfigurationsHandler& handler) const {
    if (!handler) {
        return;
    }
    std::optional<fnd::Result<std::vector<WidgetInfo>>> answer;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock, so a concurrent reset cannot change the answer while the handler
        // reads it.
        answer = scripted_;
    }
    if (!answer) {
        std::vector<WidgetInfo> placed;
        for (const WidgetConfiguration& configuration :
             WidgetConfigurationStore().configurations()) {
            placed.push_back({configuration.kind, configuration.family});
        }
        answer = std::move(placed);
    }
    // Outside the lock: the handler may ask again.
    handler(*answer);
}

uint64_t WidgetCenter::reloadAllTimelinesCount() const {
    std::lock_guard lock(mutex_);
    return reloadAllCount_;
}

std::vector<std::string> WidgetCenter::reloadedKinds() const {
    std::lock_guard lock(mutex_);
    return reloadedKinds_;
}

void WidgetCenter::setCurrentConfigurations(fnd::Result<std::vector<WidgetInfo>> answer) {
    std::lock_guard lock(mutex_);
    scripted_ = std::move(answer);
}

// Clears this process's memory only; the stamp file keeps its count.
void WidgetCenter::reset() {
    std::lock_guard lock(mutex_);
    reloadAllCount_ = 0;
    reloadedKinds_.clear();
    scripted_.reset();
}

std::filesystem::path WidgetCenter::reloadStampPath() {
    return fnd::Sandbox::library() / "WidgetKit" / "reload.stamp";
}

uint64_t WidgetCenter::reloadStamp() {
    auto contents = fnd::FileManager::defaultManager().contentsOfFile(reloadStampPath());
    if (!contents) {
        return 0;
    }
    const std::string text = contents->toString();
    uint64_t count = 0;
    // Parsing stops at the newline, so "12\n" gives 12. Text without a leading number, or a number
    // too large for 64 bits, counts as 0.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end == text.data()) {
        return 0;
    }
    return count;
}

void WidgetCenter::bumpReloadStamp() {
    const std::filesystem::path path = reloadStampPath();
    auto& files = fnd::FileManager::defaultManager();
    if (!files.createDirectory(path.parent_path(), true)) {
        return;
    }
    // Held until return, over both the read and the write. Without it two processes could both
    // read 5 and both write 6, losing a reload.
    fnd::FileLock lock(path.parent_path() / "reload.stamp.lock");
    // Written whole through a temporary file: a watcher never reads half a number.
    (void)files.writeAtomically(path,
                                fnd::Data::fromString(std::to_string(reloadStamp() + 1) + "\n"));
}

}  // namespace wk
