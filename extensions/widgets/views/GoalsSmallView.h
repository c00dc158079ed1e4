#pragma once

#include <optional>
#include <string>

#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/views/WKCircularProgressView.h"
#include "platform/foundation/Font.h"
#include "platform/widgetkit/ViewEnvironment.h"
#include "platform/widgetkit/ViewLayout.h"

namespace orv::widgets {

// Where the small goal view puts its parts, in its box.
struct GoalsSmallLayout {
    fnd::Rect ringFrame;
    wk::TextLayout name;
    fnd::Point nameOrigin;
    wk::TextLayout currentSum;
    fnd::Point currentSumOrigin;
    wk::TextLayout totalSum;
    fnd::Point totalSumOrigin;
    double totalSumOpacity = 1;
};

// One goal in a small widget: its ring at the top left and, at the bottom, its name, current
// sum and total sum, each on one line. The entry must hold a goal.
class GoalsSmallView {
public:
    GoalsSmallView(GoalsEntry entry, fnd::Font titleFont, fnd::Font currentSumFont,
                   fnd::Font subtitleFont, double rootPadding);
    // The fonts and padding the widget gives it: 17 medium, 17 semibold, 14 regular, 16.
    explicit GoalsSmallView(GoalsEntry entry);

    const GoalsEntry& entry() const { return entry_; }
    const fnd::Font& titleFont() const { return titleFont_; }
    const fnd::Font& currentSumFont() const { return currentSumFont_; }
    const fnd::Font& subtitleFont() const { return subtitleFont_; }
    double rootPadding() const { return rootPadding_; }

    GoalsSmallLayout layout(fnd::Size size) const;
    WKCircularProgressView ring(fnd::Size size) const;
    void draw(cg::Context& context, const fnd::Rect& bounds,
              const wk::ViewEnvironment& environment) const;
    // The goal's report; none when the links have no scheme.
    std::optional<std::string> widgetURL() const;

private:
    const GoalWidgetModel& goal() const { return *entry_.goalModel(); }

    GoalsEntry entry_;
    fnd::Font titleFont_;
    fnd::Font currentSumFont_;
    fnd::Font subtitleFont_;
    double rootPadding_;
};

}  // namespace orv::widgets
