#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "extensions/widgets/data/GoalsEntry.h"
#include "extensions/widgets/data/SelectGoalIntent.h"
#include "platform/widgetkit/WidgetCenter.h"
#include "platform/widgetkit/WidgetConfigurationStore.h"
#include "platform/widgetkit/WidgetHost.h"

namespace orv::widgets {

// orvane-widgets: places goal widgets in the data folder and draws them as the widget system
// would, from the command line.
class WidgetsCommand {
public:
    // What one run asks for.
    struct Options {
        enum class Action { render, list, window };
        Action action = Action::render;
        std::string instance;
        std::optional<wk::WidgetFamily> family;
        std::optional<std::string> goal;
        bool noGoal = false;
        std::string output;
        wk::WidgetRequest request = wk::WidgetRequest::timeline;
        // The window's: no window even where a display exists; links printed, not opened.
        bool headless = false;
        bool recordLinks = false;
    };

    // Reads the arguments (`--data DIR` is passed over: the data folder is set up before);
    // none, after the usage on `err`, for anything it does not take.
    static std::optional<Options> parse(int argc, const char* const* argv, std::ostream& err);

    // `--instance ID [--family small|medium] [--goal GOAL_ID | --no-goal] --render OUT.png
    // [--placeholder | --snapshot]`: places or updates the widget, draws it and prints
    // "entry goal <id>" ("entry info <state>", "entry placeholder") and "link <url>" ("link
    // none"). `--list`: one line a placed widget. `--window`: every placed widget in one
    // window. 0 when done, 1 when refused or failed (a line on `err`), 2 for a wrong call. The
    // data folder and the main bundle must be set up before.
    static int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

    // Places or updates the instance: a family or goal given replaces the stored one; a goal
    // must be one the goal-selection intent offers now. Answers the placement, or none after a
    // line on `err`.
    static std::optional<wk::WidgetConfiguration> place(const Options& options, std::ostream& err);
    // Draws a placed widget; none when the widget system could not.
    static std::optional<wk::WidgetHost<GoalsEntry, SelectGoalIntent>::Rendering> render(
        const wk::WidgetConfiguration& configuration, wk::WidgetRequest request);
    // What an entry shows, as the program prints it.
    static std::string describeEntry(const GoalsEntry& entry);
    // "<id> <small|medium|large> goal <goal id>" or "<id> <family> no-goal".
    static std::string describePlacement(const wk::WidgetConfiguration& configuration);
};

}  // namespace orv::widgets
