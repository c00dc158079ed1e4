/*
 * Reduces the widget's family and its entry to one Choice and lets that decide both the picture
 * and the link. Drawing and link building each call choose on the same entry, so for a given
 * family they agree on which view stands for it. The placeholder choices swap in a derived sample
 * entry, and drawing also swaps the environment for a redacted copy. The stored entry is left
 * unchanged, and the child views are temporaries built for a single call.
 */
#include "extensions/widgets/views/GoalsWidgetView.h"

#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/data/GoalsWidgetSamples.h"
#include "extensions/widgets/views/GoalsMediumInfoView.h"
#include "extensions/widgets/views/GoalsMediumView.h"
#include "extensions/widgets/views/GoalsSmallInfoView.h"
#include "extensions/widgets/views/GoalsSmallView.h"
#include "platform/foundation/Bundle.h"
#include "platform/graphics/Context.h"

namespace orv::widgets {

namespace {

constexpr const char* kUnsupportedFamilyKey = "Error: Not supported widget family!";

// Works on a copy, since the environment reaches draw as const. The assignment replaces any
// earlier redaction reasons instead of adding to them, which matters because the ring and the
// chart compare the whole value with placeholder().
wk::ViewEnvironment redactedAsPlaceholder(wk::ViewEnvironment environment) {
    environment.redactionReasons = wk::RedactionReasons::placeholder();
    return environment;
}

}  // namespace

// A goal wins over an information type when the entry holds both; with neither, the placeholder is
// chosen. An info choice therefore implies that infoType() has a value, and draw and widgetURL
// rely on this when they dereference it.
GoalsWidgetView::Choice GoalsWidgetView::choose(wk::WidgetFamily family,
                                                const GoalsEntry& entry) {
    const bool small = family == wk::WidgetFamily::systemSmall;
    // Tested before the entry is looked at, so from here on "not small" can be read as medium.
    if (!small && family != wk::WidgetFamily::systemMedium) {
        return Choice::unsupportedFamily;
    }
    if (entry.goalModel()) {
        return small ? Choice::smallGoal : Choice::mediumGoal;
    }
    if (entry.infoType()) {
        return small ? Choice::smallInfo : Choice::mediumInfo;
    }
    return small ? Choice::smallPlaceholder : Choice::mediumPlaceholder;
}

GoalsEntry GoalsWidgetView::placeholderEntry(const GoalsEntry& entry) {
    // Stays empty when the entry has no data provider, and is passed on to the localization
    // service in that state.
    std::optional<std::string> language;
    if (entry.dataProvider()) {
        language = entry.dataProvider()->currentLanguage();
    }
    // The date is taken at each call, so two placeholder entries made from the same entry can
    // differ in it.
    return GoalsEntry(fnd::Date::now(), makeSampleGoal(), entry.dataProvider(), std::nullopt,
                      entry.colorFactory(), WKLocalizationService(language));
}

void GoalsWidgetView::draw(cg::Context& context, const wk::ViewEnvironment& environment) const {
    const fnd::Rect bounds(0, 0, environment.size.width, environment.size.height);
    switch (choose(environment.family, entry_)) {
        case Choice::smallGoal:
            GoalsSmallView(entry_).draw(context, bounds, environment);
            return;
        case Choice::smallInfo:
            GoalsSmallInfoView(*entry_.infoType(), entry_).draw(context, bounds, environment);
            return;
        case Choice::smallPlaceholder:
            GoalsSmallView(placeholderEntry(entry_))
                .draw(context, bounds, redactedAsPlaceholder(environment));
            return;
        case Choice::mediumGoal:
            GoalsMediumView(entry_).draw(context, bounds, environment);
            return;
        case Choice::mediumInfo:
            GoalsMediumInfoView(*entry_.infoType(), entry_).draw(context, bounds, environment);
            return;
        case Choice::mediumPlaceholder:
            GoalsMediumView(placeholderEntry(entry_))
                .draw(context, bounds, redactedAsPlaceholder(environment));
            return;
        case Choice::unsupportedFamily: {
            // A guard only: the widget offers the small and medium families alone.
            fnd::TextAttributes attributes;
            attributes.font = fnd::Font::systemFont();
            attributes.foregroundColor = fnd::Color::black();
            context.drawText(fnd::Bundle::mainBundle().localizedString(kUnsupportedFamilyKey),
                             bounds, attributes);
            return;
        }
    }
}

std::optional<std::string> GoalsWidgetView::widgetURL(
    const wk::ViewEnvironment& environment) const {
    // Both sizes of a kind share one link, which is why the small views are asked even for the
    // medium family.
    switch (choose(environment.family, entry_)) {
        case Choice::smallGoal:
        case Choice::mediumGoal:
            return GoalsSmallView(entry_).widgetURL();
        case Choice::smallInfo:
        case Choice::mediumInfo:
            return GoalsSmallInfoView::infoLink(*entry_.infoType(), entry_);
        case Choice::smallPlaceholder:
        case Choice::mediumPlaceholder:
            // Built from the sample entry, as the drawing is, because the real entry has no goal
            // to link to here.
            return GoalsSmallView(placeholderEntry(entry_)).widgetURL();
        case Choice::unsupportedFamily:
            return std::nullopt;
    }
    // The cases above all return; this covers a value outside the enumerators, which the language
    // allows an enum class to hold.
    return std::nullopt;
}

}  // namespace orv::widgets
