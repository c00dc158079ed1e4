/*
 * Turns one command line into a listing, a window or a placed and drawn widget. `run` gives the
 * arguments to `parse`, which settles every option before anything is stored. For a render,
 * `place` merges the options into the stored placement and saves it, `render` draws from that
 * saved placement, and the picture is written before anything is printed. The chosen goal travels
 * between these steps, and from one run to the next, only as the JSON text in the placement's
 * `intentParameters`.
 */
#include "extensions/widgets/program/WidgetsCommand.h"

#include <ostream>

#include "extensions/widgets/data/GoalIntent.h"
#include "extensions/widgets/data/IntentHandler.h"
#include "extensions/widgets/program/WidgetsWindow.h"
#include "extensions/widgets/views/GoalsWidget.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Image.h"

namespace orv::widgets {

namespace widgets_command_detail {

constexpr const char* kWidgetsUsage =
    "usage: orvane-widgets [--data DIR] --instance ID [--family small|medium]\n"
    "                      [--goal GOAL_ID | --no-goal] --render OUT.png\n"
    "                      [--placeholder | --snapshot]\n"
    "       orvane-widgets [--data DIR] --list\n"
    "       orvane-widgets [--data DIR] --window [--headless] [--record-links]\n";

// Takes fewer families than `familyArgument` can print: "large" gives none here, so `parse`
// refuses it, while a stored large placement is still listed as "large".
std::optional<wk::WidgetFamily> familyOfArgument(const std::string& name) {
    if (name == "small") {
        return wk::WidgetFamily::systemSmall;
    }
    if (name == "medium") {
        return wk::WidgetFamily::systemMedium;
    }
    return std::nullopt;
}

const char* familyArgument(wk::WidgetFamily family) {
    switch (family) {
        case wk::WidgetFamily::systemSmall:
            return "small";
        case wk::WidgetFamily::systemMedium:
            return "medium";
        case wk::WidgetFamily::systemLarge:
            return "large";
    }
    return "?";
}

// The goal the intent offers under `identifier`, as the intents extension lists it.
std::shared_ptr<GoalIntent> offeredGoal(const std::string& identifier) {
    // The completion fills this local by reference, so the lookup relies on the handler calling it
    // before `provideGoalOptionsCollection` returns. A failed or empty answer leaves it null,
    // which `place` reports as a goal not offered.
    std::shared_ptr<GoalIntent> found;
    IntentHandler handler;
    handler.handlerForIntent().provideGoalOptionsCollection(
        SelectGoalIntent(),
        [&](std::shared_ptr<in::ObjectCollection<GoalIntent>> options, std::optional<fnd::Error>) {
            if (!options) {
                return;
            }
            for (const auto& section : options->sections()) {
                for (const auto& item : section.items) {
                    // The first match wins over later sections that list the same goal again.
                    if (!found && item->identifier() == identifier) {
                        found = item;
                    }
                }
            }
        });
    return found;
}

}  // namespace widgets_command_detail

using namespace widgets_command_detail;

std::optional<WidgetsCommand::Options> WidgetsCommand::parse(int argc, const char* const* argv,
                                                             std::ostream& err) {
    Options options;
    bool render = false;
    bool list = false;
    bool window = false;
    bool placeholder = false;
    bool snapshot = false;
    // Takes the argument after the option and moves the loop's index past it. With nothing after
    // the option it answers none, the option's condition fails and the chain ends in the usage: in
    // `--instance w1 --render`, `argc` is 4 and `i` is 3, so 3 + 1 >= 4. The value is not
    // inspected, so `--instance --list` names an instance "--list".
    auto value = [&](int& i) -> std::optional<std::string> {
        if (i + 1 >= argc) {
            return std::nullopt;
        }
        return std::string(argv[++i]);
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::optional<std::string> given;
        // A trailing `--data` without a folder fails this condition and is refused like an unknown
        // option.
        if (argument == "--data" && i + 1 < argc) {
            ++i;  // Taken by the data folder's set-up.
        } else if (argument == "--instance" && (given = value(i))) {
            options.instance = *given;
        } else if (argument == "--family" && (given = value(i))) {
            options.family = familyOfArgument(*given);
            if (!options.family) {
                err << kWidgetsUsage;
                return std::nullopt;
            }
        } else if (argument == "--goal" && (given = value(i))) {
            options.goal = *given;
        } else if (argument == "--no-goal") {
            options.noGoal = true;
        } else if (argument == "--render" && (given = value(i))) {
            render = true;
            options.output = *given;
        } else if (argument == "--placeholder") {
            placeholder = true;
        } else if (argument == "--snapshot") {
            snapshot = true;
        } else if (argument == "--list") {
            list = true;
        } else if (argument == "--window") {
            window = true;
        } else if (argument == "--headless") {
            options.headless = true;
        } else if (argument == "--record-links") {
            options.recordLinks = true;
        } else {
            err << kWidgetsUsage;
            return std::nullopt;
        }
    }
    // Counts kinds of action, not arguments: `--list --list` is still one, `--list --window` is
    // two and is refused.
    const int actions = int(render) + int(list) + int(window);
    // An empty `--instance ""` counts as no instance.
    const bool renderShaped = !options.instance.empty() && !(options.goal && options.noGoal) &&
                              !(placeholder && snapshot);
    // Listing and the window cover every placement, so an option about a single widget refuses the
    // call.
    const bool plain = options.instance.empty() && !options.family && !options.goal &&
                       !options.noGoal && !placeholder && !snapshot;
    const bool windowOptions = options.headless || options.recordLinks;
    if (actions != 1 || (render && !renderShaped) || ((list || window) && !plain) ||
        (windowOptions && !window)) {
        err << kWidgetsUsage;
        return std::nullopt;
    }
    options.action = render ? Options::Action::render
                     : list ? Options::Action::list
                            : Options::Action::window;
    // Both flags at once were refused above, so their order here decides nothing. Listing and the
    // window keep `timeline`, as neither flag may accompany them.
    options.request = placeholder ? wk::WidgetRequest::placeholder
                      : snapshot  ? wk::WidgetRequest::snapshot
                                  : wk::WidgetRequest::timeline;
    return options;
}

std::optional<wk::WidgetConfiguration> WidgetsCommand::place(const Options& options,
                                                             std::ostream& err) {
    const wk::WidgetConfigurationStore store;
    wk::WidgetConfiguration configuration;
    // Needed for an instance not placed before; a stored placement replaces the whole value below,
    // and the options then change only what they name.
    configuration.identifier = options.instance;
    if (auto stored = store.configuration(options.instance)) {
        configuration = *stored;
    }
    // Set after the stored copy is taken, so the saved kind is this one whatever the store held.
    configuration.kind = GoalsWidget::kKind;
    if (options.family) {
        configuration.family = *options.family;
    }
    if (options.goal) {
        // Checked before the save, so a refusal leaves the stored placement whole. With w2 stored
        // as medium with G2, `--family small --goal G9` changes the family only in the local copy,
        // and w2 stays medium with G2.
        const std::shared_ptr<GoalIntent> goal = offeredGoal(*options.goal);
        if (!goal) {
            err << "orvane-widgets: the goal " << *options.goal << " is not offered\n";
            return std::nullopt;
        }
        SelectGoalIntent intent;
        intent.setGoal(goal);
        configuration.intentParameters = intent.parametersJSON();
    } else if (options.noGoal) {
        // An empty object drops a goal chosen earlier. With neither goal option the stored
        // parameters stay, so a later render shows the same goal.
        configuration.intentParameters = "{}";
    }
    // The placement is saved before drawing, so it remains even when the drawing or the picture
    // file fails afterwards.
    if (const fnd::Status saved = store.save(configuration); !saved) {
        err << "orvane-widgets: the widget could not be placed: "
            << saved.error().localizedDescription() << "\n";
        return std::nullopt;
    }
    return configuration;
}

std::optional<wk::WidgetHost<GoalsEntry, SelectGoalIntent>::Rendering> WidgetsCommand::render(
    const wk::WidgetConfiguration& configuration, wk::WidgetRequest request) {
    // Parameters that no longer decode change nothing: the widget shows what an unconfigured
    // one shows.
    SelectGoalIntent intent;
    (void)intent.setParametersJSON(configuration.intentParameters);
    const wk::WidgetHost<GoalsEntry, SelectGoalIntent> host(GoalsWidget::makeProvider(),
                                                           GoalsWidget::content);
    return host.render(request, intent, configuration.family);
}

std::string WidgetsCommand::describeEntry(const GoalsEntry& entry) {
    // A goal takes precedence over an info state; an entry with neither is the placeholder.
    if (entry.goalModel()) {
        return "entry goal " + entry.goalModel()->identifier;
    }
    if (!entry.infoType()) {
        return "entry placeholder";
    }
    switch (*entry.infoType()) {
        case InfoType::noGoals:
            return "entry info noGoals";
        case InfoType::selectGoal:
            return "entry info selectGoal";
        case InfoType::grantAccess:
            return "entry info grantAccess";
    }
    return "entry placeholder";
}

std::string WidgetsCommand::describePlacement(const wk::WidgetConfiguration& configuration) {
    std::string line = configuration.identifier + " " + familyArgument(configuration.family);
    SelectGoalIntent intent;
    // Parameters that do not decode, a missing goal and a goal without an identifier all end as
    // "no-goal". The checks run in this order because the later ones read what the decoding set.
    if (intent.setParametersJSON(configuration.intentParameters) && intent.goal() &&
        intent.goal()->identifier()) {
        return line + " goal " + *intent.goal()->identifier();
    }
    return line + " no-goal";
}

int WidgetsCommand::run(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    const std::optional<Options> options = parse(argc, argv, err);
    if (!options) {
        // `parse` has already printed the usage.
        return 2;
    }
    switch (options->action) {
        case Options::Action::list:
            for (const auto& configuration : wk::WidgetConfigurationStore().configurations()) {
                out << describePlacement(configuration) << "\n";
            }
            return 0;
        case Options::Action::window:
            // `argc` may be 0, and then `argv[0]` names no program.
            return WidgetsWindow::run(options->headless, options->recordLinks,
                                      argc > 0 ? argv[0] : "orvane-widgets");
        case Options::Action::render:
            break;
    }
    const std::optional<wk::WidgetConfiguration> configuration = place(*options, err);
    if (!configuration) {
        return 1;
    }
    const auto rendering = render(*configuration, options->request);
    if (!rendering) {
        err << "orvane-widgets: the widget could not be drawn\n";
        return 1;
    }
    // Comes before the two output lines, so standard output stays empty when the file cannot be
    // written.
    if (const fnd::Status written = fnd::FileManager::defaultManager().writeAtomically(
            options->output, rendering->image->pngData());
        !written) {
        err << "orvane-widgets: " << options->output
            << " could not be written: " << written.error().localizedDescription() << "\n";
        return 1;
    }
    out << describeEntry(rendering->entry) << "\n";
    out << "link " << rendering->widgetURL.value_or("none") << "\n";
    return 0;
}

}  // namespace orv::widgets
