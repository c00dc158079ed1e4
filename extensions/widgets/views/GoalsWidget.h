#pragma once

#include <memory>
#include <string>
#include <vector>

#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/views/GoalsTimelineProvider.h"
#include "platform/foundation/Color.h"
#include "platform/widgetkit/WidgetCenter.h"
#include "platform/widgetkit/WidgetView.h"

namespace orv::widgets {

// The goal widget as the extension declares it: configured by the goal-selection intent, in
// the small and medium families, drawn edge to edge (the views keep their own insets) on a
// clear background centred in the widget.
struct GoalsWidget {
    static constexpr const char* kKind = "Orvane_Goals_Widget";

    std::string displayName;  // "GoalsTitle" of the main bundle
    std::string description;  // "WdigetAddGoalsHint" of the main bundle
    std::string kind = kKind;

    // The texts from the main bundle.
    static GoalsWidget make();

    static std::vector<wk::WidgetFamily> supportedFamilies() {
        return {wk::WidgetFamily::systemSmall, wk::WidgetFamily::systemMedium};
    }
    static constexpr bool contentMarginsDisabled() { return true; }
    static fnd::Color containerBackground() { return fnd::Color::clear(); }

    // A timeline provider with a new reader of the suite.
    static std::shared_ptr<GoalsTimelineProvider> makeProvider();
    // The view of one entry.
    static std::shared_ptr<const wk::WidgetView> content(const GoalsEntry& entry);
};

// The extension's widgets: the goal widget alone.
struct OrvaneWidgetBundle {
    static std::vector<GoalsWidget> body() { return {GoalsWidget::make()}; }
};

}  // namespace orv::widgets
