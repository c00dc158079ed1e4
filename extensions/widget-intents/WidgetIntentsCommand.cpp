/*
 * Turns a command line into one request to the goal-selection intent's handler and prints the
 * answer as a line of JSON. The arguments are checked in full before the handler is made, so a
 * usage error writes nothing to `out`. The handler answers through a callback, which leaves the
 * text printed at the end.
 */
#include "extensions/widget-intents/WidgetIntentsCommand.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "extensions/widgets/data/IntentHandler.h"

namespace orv::widgets {

namespace widget_intents_detail {

constexpr const char* kWidgetIntentsUsage =
    "usage: orvane-widget-intents [--data DIR] --list-goals\n";

// A missing text becomes JSON null, so its key stays in the object.
nlohmann::json optionalText(const std::optional<std::string>& text) {
    return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

}  // namespace widget_intents_detail

using namespace widget_intents_detail;

std::string WidgetIntentsCommand::optionsJSON(
    const std::shared_ptr<in::ObjectCollection<GoalIntent>>& options) {
    if (!options) {
        return "null";
    }
    nlohmann::json sections = nlohmann::json::array();
    for (const auto& section : options->sections()) {
        nlohmann::json items = nlohmann::json::array();
        for (const auto& item : section.items) {
            items.push_back({{"identifier", optionalText(item->identifier())},
                             {"displayString", item->displayString()},
                             {"profileId", optionalText(item->profileId())}});
        }
        sections.push_back({{"title", optionalText(section.title)}, {"items", items}});
    }
    return nlohmann::json{{"sections", sections}}.dump();
}

int WidgetIntentsCommand::run(int argc, const char* const* argv, std::ostream& out,
                              std::ostream& err) {
    bool listGoals = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A `--data` with no folder after it fails this test and ends in the usage with 2.
        if (argument == "--data" && i + 1 < argc) {
            ++i;  // Taken by the data folder's set-up.
        } else if (argument == "--list-goals") {
            listGoals = true;
        } else {
            err << kWidgetIntentsUsage;
            return 2;
        }
    }
    if (!listGoals) {
        err << kWidgetIntentsUsage;
        return 2;
    }
    IntentHandler handler;
    // The callback fills this by reference and it is printed straight after the call, so the
    // answer must arrive before provideGoalOptionsCollection returns.
    std::string answer = "null";
    handler.handlerForIntent().provideGoalOptionsCollection(
        SelectGoalIntent(),
        [&](std::shared_ptr<in::ObjectCollection<GoalIntent>> options, std::optional<fnd::Error>) {
            answer = optionsJSON(options);
        });
    out << answer << "\n";
    return 0;
}

}  // namespace orv::widgets
