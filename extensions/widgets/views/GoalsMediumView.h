#pragma once

#include <optional>
#include <string>

#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/views/GoalsSmallView.h"
#include "extensions/widgets/views/WKLineChartView.h"
#include "platform/widgetkit/ViewEnvironment.h"

namespace orv::widgets {

// Where the medium goal view puts its two parts, in its box.
struct GoalsMediumLayout {
    fnd::Rect smallViewFrame;
    fnd::Rect chartFrame;
};

// One goal in a medium widget: the small view on the left and the goal's chart on the right
// (60 % of the width and 70 % of the height, 16 points free after it). The entry must hold a
// goal.
class GoalsMediumView {
public:
    // The chart's share of a medium widget and the room after it; the information view's
    // chart takes the same.
    static constexpr double kChartWidthFraction = 0.6;
    static constexpr double kChartHeightFraction = 0.7;
    static constexpr double kChartTrailingPadding = 16;

    explicit GoalsMediumView(GoalsEntry entry) : entry_(std::move(entry)) {}

    const GoalsEntry& entry() const { return entry_; }

    static GoalsMediumLayout layout(fnd::Size size);
    // The goal's chart (the blank one when it has none) at its size for a widget of `size`.
    WKLineChartView chart(fnd::Size size) const;
    void draw(cg::Context& context, const fnd::Rect& bounds,
              const wk::ViewEnvironment& environment) const;
    std::optional<std::string> widgetURL() const;

private:
    GoalsEntry entry_;
};

}  // namespace orv::widgets
