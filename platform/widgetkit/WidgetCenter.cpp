#include "platform/widgetkit/WidgetCenter.h"

namespace wk {

WidgetCenter& WidgetCenter::shared() {
    static WidgetCenter* center = new WidgetCenter();
    return *center;
}

void WidgetCenter::reloadAllTimelines() {
    std::lock_guard lock(mutex_);
    ++reloadAllCount_;
}

void WidgetCenter::reloadTimelines(const std::string& kind) {
    std::lock_guard lock(mutex_);
    reloadedKinds_.push_back(kind);
}

void WidgetCenter::getCurrentConfigurations(const ConfigurationsHandler& handler) const {
    if (!handler) {
        return;
    }
    fnd::Result<std::vector<WidgetInfo>> answer = std::vector<WidgetInfo>{};
    {
        std::lock_guard lock(mutex_);
        answer = configurations_;
    }
    // Outside the lock: the handler may ask again.
    handler(answer);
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
    configurations_ = std::move(answer);
}

void WidgetCenter::reset() {
    std::lock_guard lock(mutex_);
    reloadAllCount_ = 0;
    reloadedKinds_.clear();
    configurations_ = std::vector<WidgetInfo>{};
}

}  // namespace wk
