#pragma once

#include <memory>

#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/data/SelectGoalIntent.h"
#include "platform/widgetkit/IntentTimelineProvider.h"

namespace orv::widgets {

class GoalsWidgetDataProvider;

// Answers the widget system for the goal widget. A placeholder shows the sample goal at once;
// a snapshot the sample goal the application stored, or the built-in one, on the calling
// thread; a timeline runs on a user-initiated global queue, chooses what the configured widget
// shows and hands one entry, dated after the choice and never reloaded by time, to the main
// queue. Each entry carries the suite's theme (0 when none is stored) and language.
class GoalsTimelineProvider : public wk::IntentTimelineProvider<GoalsEntry, SelectGoalIntent> {
public:
    // With no reader (the suite is missing) every request shows the placeholder's content.
    explicit GoalsTimelineProvider(std::shared_ptr<GoalsWidgetDataProvider> dataProvider);

    const std::shared_ptr<GoalsWidgetDataProvider>& dataProvider() const { return dataProvider_; }

    GoalsEntry placeholder(const wk::TimelineProviderContext& context) const override;

protected:
    void getSnapshot(const SelectGoalIntent& configuration,
                     const wk::TimelineProviderContext& context,
                     SnapshotCompletion completion) const override;
    void getTimeline(const SelectGoalIntent& configuration,
                     const wk::TimelineProviderContext& context,
                     TimelineCompletion completion) const override;

private:
    GoalsEntry makeEntry(std::optional<GoalWidgetModel> goal, std::optional<InfoType> infoType,
                         fnd::Date date) const;

    std::shared_ptr<GoalsWidgetDataProvider> dataProvider_;
};

}  // namespace orv::widgets
