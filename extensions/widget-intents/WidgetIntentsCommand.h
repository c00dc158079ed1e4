#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include "extensions/widgets/data/GoalIntent.h"
#include "platform/intents/ObjectCollection.h"

namespace orv::widgets {

// orvane-widget-intents: answers the goal-selection intent's requests from the command line,
// on the data folder's widgets suite.
class WidgetIntentsCommand {
public:
    // `[--data DIR] --list-goals`: prints the options the intent handler gives as one line of
    // JSON and returns 0; prints the usage to `err` and returns 2 for anything else. The data
    // folder and the main bundle must be set up before.
    static int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

    // {"sections":[{"title":null,"items":[{"identifier","displayString","profileId"}]}]}, or
    // null for no collection.
    static std::string optionsJSON(const std::shared_ptr<in::ObjectCollection<GoalIntent>>& options);
};

}  // namespace orv::widgets
