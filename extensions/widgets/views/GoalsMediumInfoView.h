#pragma once

#include <optional>
#include <string>

#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/data/InfoType.h"
#include "extensions/widgets/views/WKLineChartView.h"
#include "platform/widgetkit/ViewEnvironment.h"

namespace orv::widgets {

// Where the medium information view puts its two parts, in its box.
struct GoalsMediumInfoLayout {
    fnd::Rect smallViewFrame;
    fnd::Rect chartFrame;
};

// Why a medium widget shows no goal: the small information view beside an empty chart frame.
class GoalsMediumInfoView {
public:
    GoalsMediumInfoView(InfoType infoType, GoalsEntry entry)
        : infoType_(infoType), entry_(std::move(entry)) {}

    InfoType infoType() const { return infoType_; }
    const GoalsEntry& entry() const { return entry_; }

    static GoalsMediumInfoLayout layout(fnd::Size size);
    // The blank chart, with a line of no width.
    WKLineChartView chart(fnd::Size size) const;
    void draw(cg::Context& context, const fnd::Rect& bounds,
              const wk::ViewEnvironment& environment) const;
    std::optional<std::string> widgetURL() const;

private:
    InfoType infoType_;
    GoalsEntry entry_;
};

}  // namespace orv::widgets
