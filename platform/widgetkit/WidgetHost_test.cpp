/*
 * Drives a WidgetHost with a small provider and view whose results can be told apart by number: a
 * placeholder's entry is 1, a snapshot's 2, and a timeline's is the intent's value. The view turns
 * that number into a colour and a link, and copies the environment it was drawn with into a shared
 * optional that the test can read. The tests cover a direct render of each request, a request
 * answered later through the main run loop, and a family that yields no rendering.
 */
#include "platform/widgetkit/WidgetHost.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Context.h"

namespace wk {
namespace {

struct HostEntry {
    fnd::Date when;
    int value = 0;
    fnd::Date date() const { return when; }
};
struct HostIntent {
    int value = 0;
};

// Fills the widget with a colour chosen by the entry and tells what it was drawn with.
class HostView : public WidgetView {
public:
    // The optional is shared because the host keeps the view to itself: the test holds the other
    // pointer and reads what draw, a const method, wrote through this one.
    HostView(HostEntry entry, std::shared_ptr<std::optional<ViewEnvironment>> seen)
        : entry_(entry), seen_(std::move(seen)) {}
    void draw(cg::Context& context, const ViewEnvironment& environment) const override {
        *seen_ = environment;
        // Value 7 gives blue and every other value red, so a test can tell from one pixel's blue
        // channel (255 or 0) which entry was really drawn.
        context.setFillColor(entry_.value == 7 ? cg::Color(0, 0, 1, 1) : cg::Color(1, 0, 0, 1));
        context.fillRect({0, 0, environment.size.width, environment.size.height});
    }
    std::optional<std::string> widgetURL(const ViewEnvironment&) const override {
        return "host://entry/" + std::to_string(entry_.value);
    }

private:
    HostEntry entry_;
    std::shared_ptr<std::optional<ViewEnvironment>> seen_;
};

// Answers the timeline from a global queue and hands it over on the main queue, as widget
// providers do; the timeline's entry carries the intent's value.
class HostProvider : public IntentTimelineProvider<HostEntry, HostIntent> {
public:
    HostEntry placeholder(const TimelineProviderContext&) const override { return {{}, 1}; }

protected:
    void getSnapshot(const HostIntent&, const TimelineProviderContext&,
                     SnapshotCompletion completion) const override {
        completion({{}, 2});
    }
    void getTimeline(const HostIntent& intent, const TimelineProviderContext&,
                     TimelineCompletion completion) const override {
        // The completion is reached only after two queue hops, so a caller that waits for it on
        // the main thread must keep the main queue running meanwhile.
        fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::UserInitiated)
            .async([intent, completion] {
                Timeline<HostEntry> timeline{{HostEntry{fnd::Date(), intent.value}},
                                             ReloadPolicy::never()};
                fnd::DispatchQueue::main().async([completion, timeline] { completion(timeline); });
            });
    }
};

TEST(WidgetHostTest, EachRequestIsDrawnAtTheFamilysSizeAndScaleWithItsLink) {
    auto seen = std::make_shared<std::optional<ViewEnvironment>>();
    WidgetHost<HostEntry, HostIntent> host(
        std::make_shared<HostProvider>(),
        [seen](const HostEntry& entry) { return std::make_shared<HostView>(entry, seen); });
    struct Case {
        WidgetRequest request;
        WidgetFamily family;
        int value;
        int pixelWidth;
        bool placeholder;
        bool hasPolicy;
    };
    // The intent is 7 in each case, but only getTimeline looks at it, so the values 7, 2 and 1
    // show which provider method answered.
    const Case cases[] = {
        {WidgetRequest::timeline, WidgetFamily::systemMedium, 7, 1092, false, true},
        {WidgetRequest::snapshot, WidgetFamily::systemSmall, 2, 510, false, false},
        {WidgetRequest::placeholder, WidgetFamily::systemSmall, 1, 510, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Cleared for each case, or the environment left by the case before would satisfy the
        // check that draw ran.
        seen->reset();
        const auto rendering = host.render(c.request, HostIntent{7}, c.family);
        ASSERT_TRUE(rendering);
        EXPECT_EQ(rendering->entry.value, c.value);
        EXPECT_EQ(rendering->widgetURL, "host://entry/" + std::to_string(c.value));
        EXPECT_EQ(rendering->image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(rendering->image->pixelHeight(), 510);
        EXPECT_EQ(rendering->image->pixelAt(5, 5).blue, c.value == 7 ? 255 : 0);
        ASSERT_TRUE(seen->has_value());
        EXPECT_EQ((*seen)->family, c.family);
        EXPECT_EQ((*seen)->isPlaceholder(), c.placeholder);
        EXPECT_EQ(rendering->policy.has_value(), c.hasPolicy);
        if (c.hasPolicy) {
            EXPECT_EQ(rendering->policy->kind(), ReloadPolicy::Kind::never);
        }
    }
}

TEST(WidgetHostTest, ATimelineIsDrawnOnTheMainQueueWhenTheProviderAnswers) {
    WidgetHost<HostEntry, HostIntent> host(std::make_shared<HostProvider>(), [](const HostEntry& e) {
        return std::make_shared<HostView>(e, std::make_shared<std::optional<ViewEnvironment>>());
    });
    std::optional<std::string> link;
    bool onMain = false;
    // The callback writes to locals by reference, so the test has to wait for it before returning.
    // It sets `link` last, which lets `link` serve as the sign that `onMain` is set too; a failed
    // assertion leaves only the lambda and the wait then runs to its limit.
    host.request(WidgetRequest::timeline, HostIntent{3}, WidgetFamily::systemSmall,
                 fnd::UserInterfaceIdiom::Pad, [&](auto rendering) {
                     onMain = fnd::isMainThread();
                     ASSERT_TRUE(rendering);
                     EXPECT_EQ(rendering->image->pixelWidth(), 310);  // a pad's 155 at 2x
                     link = rendering->widgetURL;
                 });
    // The request returns before its answer: the completion is still to come through the main
    // queue, which the run loop below serves.
    EXPECT_FALSE(link);
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] { return link.has_value(); }, 10));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(link, "host://entry/3");
}

TEST(WidgetHostTest, AFamilyWithoutASizeIsNotDrawn) {
    WidgetHost<HostEntry, HostIntent> host(std::make_shared<HostProvider>(), [](const HostEntry& e) {
        return std::make_shared<HostView>(e, std::make_shared<std::optional<ViewEnvironment>>());
    });
    // The result is empty for such a family, and not an image of zero size.
    EXPECT_FALSE(host.render(WidgetRequest::timeline, HostIntent{}, WidgetFamily::systemLarge));
}

}  // namespace
}  // namespace wk
