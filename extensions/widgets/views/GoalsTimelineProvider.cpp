/*
 * Builds the entries that the goal widgets draw, for placeholders, snapshots and timelines. All
 * three paths end in one helper that adds the current theme and language to a goal or an
 * information state. Placeholders and snapshots are made at once on the caller's thread, while a
 * timeline is loaded on a background queue and delivered on the main queue. The data provider may
 * be null, and each path then falls back to samples or default content.
 */
#include "extensions/widgets/views/GoalsTimelineProvider.h"

#include "extensions/widgets/data/GoalIntent.h"
#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv::widgets {

GoalsTimelineProvider::GoalsTimelineProvider(std::shared_ptr<GoalsWidgetDataProvider> dataProvider)
    : dataProvider_(std::move(dataProvider)) {}

GoalsEntry GoalsTimelineProvider::makeEntry(std::optional<GoalWidgetModel> goal,
                                            std::optional<InfoType> infoType,
                                            fnd::Date date) const {
    // Without a data provider the entry gets theme 0 and no language.
    int64_t theme = 0;
    std::optional<std::string> language;
    if (dataProvider_) {
        theme = dataProvider_->currentColorTheme();
        language = dataProvider_->currentLanguage();
    }
    return GoalsEntry(date, std::move(goal), dataProvider_, infoType, WKColorFactory{theme},
                      WKLocalizationService(std::move(language)));
}

GoalsEntry GoalsTimelineProvider::placeholder(const wk::TimelineProviderContext&) const {
    return makeEntry(makeSampleGoal(), std::nullopt, fnd::Date::now());
}

void GoalsTimelineProvider::getSnapshot(const SelectGoalIntent&, const wk::TimelineProviderContext&,
                                        SnapshotCompletion completion) const {
    const fnd::Date date = fnd::Date::now();
    std::optional<GoalWidgetModel> goal;
    if (dataProvider_) {
        goal = dataProvider_->loadDummyGoal();
    }
    // The stored dummy goal is preferred; the built-in sample fills in when there is no provider
    // or it returns none.
    completion(makeEntry(goal ? std::move(goal) : makeSampleGoal(), std::nullopt, date));
}

void GoalsTimelineProvider::getTimeline(const SelectGoalIntent& configuration,
                                        const wk::TimelineProviderContext&,
                                        TimelineCompletion completion) const {
    // The shared pointer keeps the chosen goal alive until the background work has run, after the
    // intent itself may be gone. It may be null, in which case a null pointer is passed on.
    const std::shared_ptr<GoalIntent> configured = configuration.goal();
    // The provider is copied into the work: the widget system may let go of it meanwhile.
    auto provider = std::make_shared<GoalsTimelineProvider>(dataProvider_);
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
        .async([provider, configured, completion = std::move(completion)] {
            GoalsWidgetContent content;
            if (provider->dataProvider_) {
                content = provider->dataProvider_->chooseContent(configured.get());
            }
            // The timeline has a single entry and asks for no reload, so newer data shows only
            // after another request.
            wk::Timeline<GoalsEntry> timeline{
                {provider->makeEntry(std::move(content.goalModel), content.infoType,
                                     fnd::Date::now())},
                wk::ReloadPolicy::never()};
            // The completion goes back to the main queue, so callers such as the widgets window
            // can touch their buttons in it.
            fnd::DispatchQueue::main().async(
                [completion, timeline = std::move(timeline)] { completion(timeline); });
        });
}

}  // namespace orv::widgets
