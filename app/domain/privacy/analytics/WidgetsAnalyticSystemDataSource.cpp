/*
 * Turns the widget centre's list of placed widgets into one "Active" or "None" string for each
 * supported key and passes the keys on to the update delegate. An update empties the map, refills
 * it by comparing composed widget names with the keys, and calls the delegate last. The map is
 * shared between threads, so each access to it goes through mutex_.
 */
#include "app/domain/privacy/analytics/WidgetsAnalyticSystemDataSource.h"

#include "app/core/foundation/log/OVLog.h"

namespace orv {

namespace widgets_source_detail {

// A medium goals widget gives "widget" + "Goal" + "Medium" = "widgetGoalMedium". Another kind or
// family adds nothing, and a shortened name such as "widgetToday" equals no supported key, so that
// widget is ignored.
std::string widgetName(const wk::WidgetInfo& widget) {
    std::string name = "widget";
    if (widget.kind == WidgetsAnalyticSystemDataSource::kGoalsWidgetKind) name += "Goal";
    if (widget.kind == WidgetsAnalyticSystemDataSource::kTodayWidgetKind) name += "Today";
    if (widget.family == wk::WidgetFamily::systemSmall) name += "Small";
    if (widget.family == wk::WidgetFamily::systemMedium) name += "Medium";
    return name;
}

}  // namespace widgets_source_detail

std::vector<std::string> WidgetsAnalyticSystemDataSource::supportedKeys() const {
    return {"widgetGoalSmall", "widgetGoalMedium", "widgetTodaySmall", "widgetTodayMedium"};
}

std::optional<std::string> WidgetsAnalyticSystemDataSource::stringForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = widgetsState_.find(key);
    return found == widgetsState_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void WidgetsAnalyticSystemDataSource::clearWidgetsState() {
    std::lock_guard lock(mutex_);
    widgetsState_.clear();
}

std::map<std::string, std::string> WidgetsAnalyticSystemDataSource::widgetsState() const {
    std::lock_guard lock(mutex_);
    return widgetsState_;
}

void WidgetsAnalyticSystemDataSource::updateWidgetsState(
    const fnd::Result<std::vector<wk::WidgetInfo>>& widgets) {
    // Runs before the result is checked, so after a failed answer stringForKey gives none instead
    // of an old state. It locks mutex_ itself and must stay outside the locked block below.
    clearWidgetsState();
    if (!widgets.ok()) {
        OV_LOG_WARN("WidgetsAnalyticDataSource: Error get widget configurations: " +
                    widgets.error().localizedDescription());
        return;
    }
    std::vector<std::string> keys;
    {
        std::lock_guard lock(mutex_);
        for (const auto& key : supportedKeys()) {
            std::string value = "None";
            for (const auto& widget : widgets.value()) {
                if (widgets_source_detail::widgetName(widget) == key) {
                    value = "Active";
                    break;
                }
            }
            widgetsState_[key] = value;
        }
        keys = supportedKeys();
    }
    // The lock is released here, so a delegate may read the values back through stringForKey
    // without a deadlock.
    if (auto delegate = updateDelegate()) {
        delegate->analyticSystemDataSource(shared_from_this(), keys);
    }
}

}  // namespace orv
