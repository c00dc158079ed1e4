/*
 * Reads what the application leaves for the widgets in a shared defaults suite and decides from it
 * what a goal widget shows. The loading methods synchronise the suite first; decodeGoals,
 * isAccessGrantedInSuite and storedCurrentProfileId use the values already in memory, so their
 * callers must have synchronised. Missing or undecodable entries become empty results. The one
 * value written back is the default goal, which keeps an unconfigured widget on the same goal from
 * one choice to the next.
 */
#include "extensions/widgets/data/GoalsWidgetDataProvider.h"

#include <cstdio>

#include "app/shared/goals/GoalWidgetJSON.h"
#include "app/shared/goals/GoalsWidgetSuiteKeys.h"
#include "extensions/widgets/data/GoalIntent.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/UserDefaults.h"

namespace orv::widgets {

namespace goals_provider_detail {

// The widgets' diagnostics go to the console, one line each.
void writeDiagnostic(const std::string& message, const std::string& error) {
    std::fprintf(stderr, "%s\n", (message + error).c_str());
    std::fflush(stderr);
}

// Why a stored text did not decode, for the diagnostic line.
std::string decodeFailure(const std::string& text) {
    // The text is parsed again, only after a failure, to tell broken JSON from sound JSON of
    // another shape.
    return fnd::valueFromJSONText(text) ? "the data is not a goal snapshot of this form"
                                        : "the data is not valid JSON";
}

// An entry that is not data counts as missing and leaves no diagnostic.
std::optional<std::string> storedData(fnd::UserDefaults& suite, const char* key) {
    const fnd::Value value = suite.objectForKey(key);
    if (const fnd::Data* data = value.data()) {
        return data->toString();
    }
    return std::nullopt;
}

}  // namespace goals_provider_detail

using namespace goals_provider_detail;
using Keys = GoalsWidgetSuiteKeys;

GoalsWidgetDataProvider::GoalsWidgetDataProvider(
    std::shared_ptr<fnd::UserDefaults> commonUserDefaults)
    : commonUserDefaults_(std::move(commonUserDefaults)) {}

std::shared_ptr<GoalsWidgetDataProvider> GoalsWidgetDataProvider::make() {
    const fnd::Value& name =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey(Keys::kSuiteNameInfoKey);
    // A missing or non-text name and a suite that cannot be had both end in a null provider, which
    // callers must check for.
    auto suite = name.isString() ? fnd::UserDefaults::suiteNamed(name.stringOr({})) : nullptr;
    if (!suite) {
        writeDiagnostic("The widgets' app group is not configured: ", Keys::kSuiteNameInfoKey);
        return nullptr;
    }
    return std::make_shared<GoalsWidgetDataProvider>(std::move(suite));
}

void GoalsWidgetDataProvider::takeInOtherWrites() const {
    // A suite object keeps its values in memory; the application's writes reach it only here.
    (void)commonUserDefaults_->synchronize();
}

// A missing list and one that does not decode both come back empty, so chooseContent shows noGoals
// for either; only the second leaves a diagnostic.
std::vector<GoalWidgetModel> GoalsWidgetDataProvider::decodeGoals() const {
    auto text = storedData(*commonUserDefaults_, Keys::kGoalsArrayKey);
    if (!text) {
        return {};
    }
    auto goals = GoalWidgetJSON::decodeGoalWidgetModels(*text);
    if (!goals) {
        writeDiagnostic("Decode goals array error: ", decodeFailure(*text));
        return {};
    }
    return std::move(*goals);
}

std::vector<GoalWidgetModel> GoalsWidgetDataProvider::loadGoals() const {
    takeInOtherWrites();
    return decodeGoals();
}

std::optional<GoalWidgetModel> GoalsWidgetDataProvider::loadStoredGoal(const char* key,
                                                                       const char* message) const {
    takeInOtherWrites();
    auto text = storedData(*commonUserDefaults_, key);
    if (!text) {
        return std::nullopt;
    }
    auto goal = GoalWidgetJSON::decodeGoalWidgetModel(*text);
    if (!goal) {
        writeDiagnostic(message, decodeFailure(*text));
    }
    // After a failed decode this is empty, the same answer as for a goal that was never stored.
    return goal;
}

std::optional<GoalWidgetModel> GoalsWidgetDataProvider::loadDefaultGoal() const {
    return loadStoredGoal(Keys::kDefaultGoalKey, "Decode default goal error: ");
}

std::optional<GoalWidgetModel> GoalsWidgetDataProvider::loadDummyGoal() const {
    return loadStoredGoal(Keys::kDummyGoalModelKey, "Decode dummy goal error: ");
}

// If the goal cannot be encoded, the default stored earlier stays as it is.
void GoalsWidgetDataProvider::saveDefaultGoal(const GoalWidgetModel& goal) const {
    auto json = GoalWidgetJSON::encode(goal);
    if (!json.ok()) {
        writeDiagnostic("Encode default goal error: ", json.error().localizedDescription());
        return;
    }
    commonUserDefaults_->setObject(fnd::Value(fnd::Data::fromString(*json)),
                                   Keys::kDefaultGoalKey);
    if (!commonUserDefaults_->synchronize()) {
        // The suite keeps the value and writes it with its next synchronisation.
        writeDiagnostic("Save default goal error: ", "the widgets suite could not be written");
    }
}

// Only an explicit true grants access. With {"P1":false}, P1 is refused by its value and P2
// because it has no entry; a missing dictionary or a value that is not a boolean refuses too.
bool GoalsWidgetDataProvider::isAccessGrantedInSuite(const std::string& profileId) const {
    const fnd::Value permissions = commonUserDefaults_->objectForKey(Keys::kProfilesPermissionKey);
    const fnd::Value::Dictionary* entries = permissions.dictionary();
    if (!entries) {
        return false;
    }
    auto entry = entries->find(profileId);
    return entry != entries->end() && entry->second.isBool() && entry->second.boolValue();
}

bool GoalsWidgetDataProvider::isAccessGranted(const std::string& profileId) const {
    takeInOtherWrites();
    return isAccessGrantedInSuite(profileId);
}

std::optional<std::string> GoalsWidgetDataProvider::storedCurrentProfileId() const {
    const fnd::Value value = commonUserDefaults_->objectForKey(Keys::kCurrentProfileIdKey);
    if (!value.isString()) {
        return std::nullopt;
    }
    return *value.string();
}

// One synchronisation serves both reads, so the profile and its permission come from the same
// state of the suite. Without a current profile the answer is false.
bool GoalsWidgetDataProvider::isCurrentProfileAccessGranted() const {
    takeInOtherWrites();
    auto profileId = storedCurrentProfileId();
    return profileId && isAccessGrantedInSuite(*profileId);
}

std::optional<GoalWidgetModel> GoalsWidgetDataProvider::findGoal(
    const std::string& identifier) const {
    // The list is a temporary that lives as long as the loop, so the match can be moved out of it.
    // If an identifier occurs twice, the first one wins.
    for (GoalWidgetModel& goal : loadGoals()) {
        if (goal.identifier == identifier) {
            return std::move(goal);
        }
    }
    return std::nullopt;
}

std::optional<std::string> GoalsWidgetDataProvider::currentProfileId() const {
    takeInOtherWrites();
    return storedCurrentProfileId();
}

int64_t GoalsWidgetDataProvider::currentColorTheme() const {
    takeInOtherWrites();
    const fnd::Value value = commonUserDefaults_->objectForKey(Keys::kCurrentColorThemeKey);
    // A missing theme, or one that is not a number, reads as theme 0.
    return value.isNumber() ? value.integerValue() : 0;
}

std::optional<std::string> GoalsWidgetDataProvider::currentLanguage() const {
    takeInOtherWrites();
    const fnd::Value value = commonUserDefaults_->objectForKey(Keys::kCurrentLanguageKey);
    if (!value.isString()) {
        return std::nullopt;
    }
    return *value.string();
}

// The order of the checks decides the state: for a configured goal its profile, then access, then
// the goal itself. Without a configuration access comes first, then the remembered goal, then the
// first in the list.
GoalsWidgetContent GoalsWidgetDataProvider::chooseContent(const GoalIntent* configured) const {
    if (configured) {
        // A goal of another profile shows nothing of itself while that profile is closed.
        const auto& goalProfileId = configured->profileId();
        if (!goalProfileId) {
            return {};
        }
        auto currentId = currentProfileId();
        if (!currentId || *currentId != *goalProfileId) {
            return {};
        }
        if (!isCurrentProfileAccessGranted()) {
            return {std::nullopt, InfoType::grantAccess};
        }
        if (auto found = findGoal(configured->identifier().value_or(std::string()))) {
            return {std::move(found), std::nullopt};
        }
        // The configured goal is no longer stored. If G2 was configured and G1 remains, the user
        // is asked to select; if the list is empty, there is nothing to select from.
        return {std::nullopt, loadGoals().empty() ? InfoType::noGoals : InfoType::selectGoal};
    }

    // No current profile also ends here as grantAccess, whereas a configured goal then gives the
    // placeholder.
    if (!isCurrentProfileAccessGranted()) {
        return {std::nullopt, InfoType::grantAccess};
    }
    // The remembered copy only tells which goal to look for: the one shown comes from the current
    // list, so later edits appear. A copy from another profile is passed over.
    auto remembered = loadDefaultGoal();
    auto currentId = currentProfileId();
    if (remembered && currentId && remembered->profileId == *currentId) {
        if (auto found = findGoal(remembered->identifier)) {
            return {std::move(found), std::nullopt};
        }
    }
    std::vector<GoalWidgetModel> goals = loadGoals();
    if (goals.empty()) {
        return {std::nullopt, InfoType::noGoals};
    }
    // Saving must come before the next line, which moves the goal out of the list. Once G1 is
    // saved, a list reordered to G2, G1 still shows G1.
    saveDefaultGoal(goals.front());
    return {std::move(goals.front()), std::nullopt};
}

}  // namespace orv::widgets
