#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "platform/widgetkit/Timeline.h"

namespace wk {

// The widget system's three questions to a widget configured by an intent: a placeholder
// entry, answered at once; a snapshot for the gallery and a timeline for the home screen, each
// answered through a completion. The system takes one answer per question: `snapshot` and
// `timeline` hand the provider a completion that passes on its first call only, so a provider
// that answers twice cannot show two contents for one request.
template <TimelineEntry Entry, class Intent>
class IntentTimelineProvider {
public:
    using SnapshotCompletion = std::function<void(Entry)>;
    using TimelineCompletion = std::function<void(Timeline<Entry>)>;

    virtual ~IntentTimelineProvider() = default;

    virtual Entry placeholder(const TimelineProviderContext& context) const = 0;

    // What the widget system calls.
    void snapshot(const Intent& configuration, const TimelineProviderContext& context,
                  SnapshotCompletion completion) const {
        getSnapshot(configuration, context, once(std::move(completion)));
    }
    void timeline(const Intent& configuration, const TimelineProviderContext& context,
                  TimelineCompletion completion) const {
        getTimeline(configuration, context, once(std::move(completion)));
    }

protected:
    // What a provider implements; it may answer on any thread, now or later.
    virtual void getSnapshot(const Intent& configuration, const TimelineProviderContext& context,
                             SnapshotCompletion completion) const = 0;
    virtual void getTimeline(const Intent& configuration, const TimelineProviderContext& context,
                             TimelineCompletion completion) const = 0;

private:
    template <class Value>
    static std::function<void(Value)> once(std::function<void(Value)> completion) {
        auto called = std::make_shared<std::atomic<bool>>(false);
        return [called, completion = std::move(completion)](Value value) {
            if (called->exchange(true) || !completion) {
                return;
            }
            completion(std::move(value));
        };
    }
};

}  // namespace wk
