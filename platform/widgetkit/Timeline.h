#pragma once

#include <concepts>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Geometry.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace wk {

// What a timeline's entries carry at the least: the moment from which the widget shows them.
template <class Entry>
concept TimelineEntry = requires(const Entry& entry) {
    { entry.date() } -> std::convertible_to<fnd::Date>;
};

// When the widget system asks for the next timeline of its own accord.
class ReloadPolicy {
public:
    enum class Kind { never, atEnd, after };

    // Only when the application asks for a reload.
    static ReloadPolicy never() { return ReloadPolicy(Kind::never, {}); }
    // Once the last entry's date has passed.
    static ReloadPolicy atEnd() { return ReloadPolicy(Kind::atEnd, {}); }
    // Once `date` has passed.
    static ReloadPolicy after(fnd::Date date) { return ReloadPolicy(Kind::after, date); }

    Kind kind() const { return kind_; }
    // The date of an `after` policy; the start of 1970 for the others.
    fnd::Date date() const { return date_; }

    friend bool operator==(const ReloadPolicy&, const ReloadPolicy&) = default;

private:
    ReloadPolicy(Kind kind, fnd::Date date) : kind_(kind), date_(date) {}

    Kind kind_;
    fnd::Date date_;
};

// The entries a widget shows, each from its date on, and when to ask for the next timeline.
template <TimelineEntry Entry>
struct Timeline {
    std::vector<Entry> entries;
    ReloadPolicy policy = ReloadPolicy::atEnd();
};

// What the widget system tells a timeline provider about the widget it asks for.
struct TimelineProviderContext {
    WidgetFamily family = WidgetFamily::systemSmall;
    fnd::Size displaySize;
    // The widget is shown in the gallery, not on the home screen.
    bool isPreview = false;
};

}  // namespace wk
