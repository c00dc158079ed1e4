/*
 * Supplies the texts, provider and view behind the widget's declaration. Each provider made here
 * gets its own reader of the suite, and content turns an entry from that provider into the view
 * that draws it.
 */
#include "extensions/widgets/views/GoalsWidget.h"

#include "extensions/widgets/data/GoalsWidgetDataProvider.h"
#include "extensions/widgets/views/GoalsWidgetView.h"
#include "platform/foundation/Bundle.h"

namespace orv::widgets {

GoalsWidget GoalsWidget::make() {
    const fnd::Bundle& bundle = fnd::Bundle::mainBundle();
    GoalsWidget widget;
    widget.displayName = bundle.localizedString("GoalsTitle", "");
    widget.description = bundle.localizedString("WdigetAddGoalsHint", "");
    return widget;
}

std::shared_ptr<GoalsTimelineProvider> GoalsWidget::makeProvider() {
    return std::make_shared<GoalsTimelineProvider>(GoalsWidgetDataProvider::make());
}

std::shared_ptr<const wk::WidgetView> GoalsWidget::content(const GoalsEntry& entry) {
    return std::make_shared<GoalsWidgetView>(entry);
}

}  // namespace orv::widgets
