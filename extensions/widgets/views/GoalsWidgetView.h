#pragma once

#include <optional>
#include <string>

#include "extensions/widgets/data/GoalsEntry.h"
#include "platform/widgetkit/WidgetView.h"

namespace orv::widgets {

// The goal widget's root view: by the family and what the entry holds, a goal view, an
// information view, or the goal view over the sample goal redacted as the placeholder.
class GoalsWidgetView : public wk::WidgetView {
public:
    // What the root view draws for a family and an entry.
    enum class Choice {
        smallGoal,
        smallInfo,
        smallPlaceholder,
        mediumGoal,
        mediumInfo,
        mediumPlaceholder,
        unsupportedFamily,
    };

    explicit GoalsWidgetView(GoalsEntry entry) : entry_(std::move(entry)) {}

    const GoalsEntry& entry() const { return entry_; }

    static Choice choose(wk::WidgetFamily family, const GoalsEntry& entry);
    // The entry the placeholder look draws: the sample goal now, with the drawn entry's suite
    // reader and palette and the suite's language.
    static GoalsEntry placeholderEntry(const GoalsEntry& entry);

    void draw(cg::Context& context, const wk::ViewEnvironment& environment) const override;
    std::optional<std::string> widgetURL(const wk::ViewEnvironment& environment) const override;

private:
    GoalsEntry entry_;
};

}  // namespace orv::widgets
