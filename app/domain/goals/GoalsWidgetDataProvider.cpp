/*
 * Writes the widgets' data into a shared user defaults suite, with each kind of data under its own
 * key. Goals and the sample are first encoded as JSON and stored as data, access permissions are
 * kept as one dictionary from profile id to boolean, and other settings are stored as plain
 * values. Each method that changes the suite ends in synchronize(), so there is no separate save
 * step for callers. Failures to encode or write are logged and not returned.
 */
#include "app/domain/goals/GoalsWidgetDataProvider.h"

#include <cstdlib>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/shared/goals/GoalWidgetJSON.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

namespace orv {

// The suite must not be null, as the methods use it unchecked; defaultProvider() makes sure of
// this for its own.
GoalsWidgetDataProvider::GoalsWidgetDataProvider(
    std::shared_ptr<fnd::UserDefaults> commonUserDefaults)
    : commonUserDefaults_(std::move(commonUserDefaults)) {}

std::shared_ptr<GoalsWidgetDataProvider> GoalsWidgetDataProvider::defaultProvider() {
    const fnd::Value& name =
        fnd::Bundle::mainBundle().objectForInfoDictionaryKey(kSuiteNameInfoKey);
    // A name that is missing or not a string leads to the same end as a suite that cannot be
    // opened: the error is logged and the process stops, so callers need not test the result for
    // null.
    auto suite = name.isString() ? fnd::UserDefaults::suiteNamed(name.stringOr({})) : nullptr;
    if (!suite) {
        OVLogServiceFacade::logErrorWithMethodName(
            "GoalsWidgetDataProvider", __LINE__,
            std::string("The widgets' app group is not configured (") + kSuiteNameInfoKey + ")");
        std::abort();
    }
    return std::make_shared<GoalsWidgetDataProvider>(std::move(suite));
}

void GoalsWidgetDataProvider::saveGoals(const std::vector<GoalWidgetModel>& goals) {
    auto json = GoalWidgetJSON::encode(goals);
    // The list is encoded as a whole before the store is touched, so one goal that cannot be
    // encoded keeps the entire earlier list in place.
    if (!json.ok()) {
        OVLogServiceFacade::logWarnWithMethodName(
            "saveGoals", __LINE__,
            "Encode goals array error: " + json.error().localizedDescription());
        return;
    }
    commonUserDefaults_->setObject(fnd::Value(fnd::Data::fromString(*json)), kGoalsArrayKey);
    synchronize();
}

void GoalsWidgetDataProvider::saveSampleGoal(const GoalWidgetModel& goal) {
    auto json = GoalWidgetJSON::encode(goal);
    if (!json.ok()) {
        OVLogServiceFacade::logWarnWithMethodName(
            "saveSampleGoal", __LINE__,
            "Encode dummy goal error: " + json.error().localizedDescription());
        return;
    }
    // Stored as data, like the goals array, so a reader has to fetch data and not a string.
    commonUserDefaults_->setObject(fnd::Value(fnd::Data::fromString(*json)), kDummyGoalModelKey);
    synchronize();
}

void GoalsWidgetDataProvider::removeGoals() {
    commonUserDefaults_->removeObjectForKey(kGoalsArrayKey);
    synchronize();
}

void GoalsWidgetDataProvider::setAccess(const std::string& profileId, bool isAllowed) {
    // All profiles share one dictionary, so it is read, changed in one entry and written back
    // whole. A stored value of another type is replaced by a new dictionary.
    const fnd::Value stored = commonUserDefaults_->objectForKey(kProfilesPermissionKey);
    fnd::Value::Dictionary permissions;
    if (const auto* dictionary = stored.dictionary()) {
        permissions = *dictionary;
    }
    // Access once granted is kept: with true stored, a call with false returns here and writes
    // nothing. An entry that is not a boolean does not count as granted and is overwritten.
    if (auto entry = permissions.find(profileId);
        entry != permissions.end() && entry->second.isBool() && entry->second.boolValue()) {
        return;
    }
    permissions[profileId] = fnd::Value(isAllowed);
    commonUserDefaults_->setObject(fnd::Value(std::move(permissions)), kProfilesPermissionKey);
    synchronize();
}

void GoalsWidgetDataProvider::setString(const std::string& value, const std::string& key) {
    commonUserDefaults_->setObject(fnd::Value(value), key);
    synchronize();
}

void GoalsWidgetDataProvider::setInteger(int64_t value, const std::string& key) {
    commonUserDefaults_->setInteger(value, key);
    synchronize();
}

void GoalsWidgetDataProvider::synchronize() {
    // A failed write is only logged, so callers cannot tell from the call whether the data has
    // reached the disk.
    if (!commonUserDefaults_->synchronize()) {
        // The suite keeps the change and writes it with the next one.
        OVLogServiceFacade::logWarnWithMethodName("GoalsWidgetDataProvider", __LINE__,
                                                  "Could not write the widgets' store");
    }
}

}  // namespace orv
