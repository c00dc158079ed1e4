#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Image.h"
#include "platform/widgetkit/IntentTimelineProvider.h"
#include "platform/widgetkit/WidgetFamilySize.h"
#include "platform/widgetkit/WidgetView.h"

namespace wk {

// The three questions the widget system asks a provider.
enum class WidgetRequest { placeholder, snapshot, timeline };

// The widget system's side for one placed widget: it asks the provider for an entry, has the
// widget's view of that entry drawn at the family's size and scale, and answers the picture
// and the link a tap opens. A placeholder is drawn redacted as the placeholder, as the system
// shows it; a snapshot and a timeline's first entry as they are.
template <TimelineEntry Entry, class Intent>
class WidgetHost {
public:
    using Provider = IntentTimelineProvider<Entry, Intent>;
    using ViewMaker = std::function<std::shared_ptr<const WidgetView>(const Entry&)>;

    struct Rendering {
        Entry entry;
        std::shared_ptr<cg::Image> image;
        std::optional<std::string> widgetURL;
        // A timeline's policy; none for a placeholder or a snapshot.
        std::optional<ReloadPolicy> policy;
    };

    WidgetHost(std::shared_ptr<const Provider> provider, ViewMaker makeView)
        : provider_(std::move(provider)), makeView_(std::move(makeView)) {}

    using RenderingCompletion = std::function<void(std::optional<Rendering>)>;

    // Runs `request` for a widget of `family` configured by `configuration` and hands the
    // drawn entry to `completion`: at once for a placeholder and for a snapshot answered at
    // once, else when the provider answers (a timeline arrives on the main queue). None when
    // the timeline was empty, the family has no size or the picture could not be made.
    void request(WidgetRequest request, const Intent& configuration, WidgetFamily family,
                 fnd::UserInterfaceIdiom idiom, RenderingCompletion completion) const {
        const std::optional<FamilySize> size = familySize(family, idiom);
        if (!size) {
            completion(std::nullopt);
            return;
        }
        TimelineProviderContext context;
        context.family = family;
        context.displaySize = size->size;
        context.isPreview = request != WidgetRequest::timeline;
        const RedactionReasons reasons = request == WidgetRequest::placeholder
                                             ? RedactionReasons::placeholder()
                                             : RedactionReasons();
        switch (request) {
            case WidgetRequest::placeholder:
                completion(draw(provider_->placeholder(context), family, idiom, reasons));
                return;
            case WidgetRequest::snapshot:
                provider_->snapshot(configuration, context,
                                    [makeView = makeView_, family, idiom, completion](Entry e) {
                                        completion(drawWith(makeView, std::move(e), family, idiom,
                                                            RedactionReasons()));
                                    });
                return;
            case WidgetRequest::timeline:
                provider_->timeline(
                    configuration, context,
                    [makeView = makeView_, family, idiom, completion](Timeline<Entry> timeline) {
                        if (timeline.entries.empty()) {
                            completion(std::nullopt);
                            return;
                        }
                        auto drawn = drawWith(makeView, std::move(timeline.entries.front()),
                                              family, idiom, RedactionReasons());
                        if (drawn) {
                            drawn->policy = timeline.policy;
                        }
                        completion(std::move(drawn));
                    });
                return;
        }
    }

    // The same, waiting: call it on the main thread, which it runs until the answer is in or
    // `timeoutSeconds` have passed (then none).
    std::optional<Rendering> render(WidgetRequest request, const Intent& configuration,
                                    WidgetFamily family,
                                    fnd::UserInterfaceIdiom idiom = fnd::UserInterfaceIdiom::Phone,
                                    double timeoutSeconds = 10) const {
        auto answer = std::make_shared<std::optional<std::optional<Rendering>>>();
        this->request(request, configuration, family, idiom,
                      [answer](std::optional<Rendering> drawn) { answer->emplace(std::move(drawn)); });
        if (!answer->has_value()) {
            fnd::RunLoop::main().runUntil([&] { return answer->has_value(); }, timeoutSeconds);
        }
        return answer->has_value() ? std::move(**answer) : std::nullopt;
    }

    // Draws `entry`'s view at the family's size and scale with `reasons`.
    std::optional<Rendering> draw(Entry entry, WidgetFamily family, fnd::UserInterfaceIdiom idiom,
                                  RedactionReasons reasons) const {
        return drawWith(makeView_, std::move(entry), family, idiom, reasons);
    }

private:
    static std::optional<Rendering> drawWith(const ViewMaker& makeView, Entry entry,
                                             WidgetFamily family, fnd::UserInterfaceIdiom idiom,
                                             RedactionReasons reasons) {
        const std::optional<FamilySize> size = familySize(family, idiom);
        if (!size) {
            return std::nullopt;
        }
        ViewEnvironment environment;
        environment.family = family;
        environment.size = size->size;
        environment.redactionReasons = reasons;
        const std::shared_ptr<const WidgetView> view = makeView(entry);
        auto bitmap = cg::Context::createBitmap(size->size, size->scale);
        if (!view || !bitmap) {
            return std::nullopt;
        }
        view->draw(*bitmap, environment);
        std::shared_ptr<cg::Image> image = bitmap->makeImage();
        if (!image) {
            return std::nullopt;
        }
        return Rendering{std::move(entry), std::move(image), view->widgetURL(environment),
                         std::nullopt};
    }

    std::shared_ptr<const Provider> provider_;
    ViewMaker makeView_;
};

}  // namespace wk
