#pragma once

#include <optional>
#include <string>

#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/data/InfoType.h"
#include "platform/widgetkit/ViewEnvironment.h"
#include "platform/widgetkit/ViewLayout.h"

namespace orv::widgets {

// Where the small information view puts its parts, in its box.
struct GoalsSmallInfoLayout {
    wk::TextLayout title;
    fnd::Point titleOrigin;
    fnd::Rect iconFrame;
    wk::TextLayout info;
    fnd::Point infoOrigin;
    double infoOpacity = 0.6;
};

// Why a widget shows no goal: the title, and under it the goals icon beside the state's text.
class GoalsSmallInfoView {
public:
    GoalsSmallInfoView(InfoType infoType, GoalsEntry entry)
        : infoType_(infoType), entry_(std::move(entry)) {}

    InfoType infoType() const { return infoType_; }
    const GoalsEntry& entry() const { return entry_; }

    GoalsSmallInfoLayout layout(fnd::Size size) const;
    void draw(cg::Context& context, const fnd::Rect& bounds,
              const wk::ViewEnvironment& environment) const;
    // Adding a goal or granting access, for the stored current profile; none for choosing a
    // goal, or when the links have no scheme.
    std::optional<std::string> widgetURL() const;

    // The link of an information state for the entry's suite.
    static std::optional<std::string> infoLink(InfoType infoType, const GoalsEntry& entry);

private:
    InfoType infoType_;
    GoalsEntry entry_;
};

}  // namespace orv::widgets
