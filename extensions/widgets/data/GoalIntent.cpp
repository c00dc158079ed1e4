/*
 * Writes and reads a goal's own three optional texts beside the fields its base class keeps in the
 * same dictionary. An unset text is left out of the dictionary and not stored as an empty one.
 */
#include "extensions/widgets/data/GoalIntent.h"

namespace orv::widgets {

namespace goal_intent_detail {

constexpr const char* kGoalIntentNameKey = "name";
constexpr const char* kGoalIntentTypeKey = "type";
constexpr const char* kGoalIntentProfileIdKey = "profileId";

void putOptional(fnd::Value::Dictionary& fields, const char* key,
                 const std::optional<std::string>& value) {
    if (value) {
        fields[key] = fnd::Value(*value);
    }
}

}  // namespace goal_intent_detail

using namespace goal_intent_detail;

void GoalIntent::encodeOwnFields(fnd::Value::Dictionary& fields) const {
    in::Object::encodeOwnFields(fields);
    putOptional(fields, kGoalIntentNameKey, name_);
    putOptional(fields, kGoalIntentTypeKey, type_);
    putOptional(fields, kGoalIntentProfileIdKey, profileId_);
}

// The texts are read into locals first, so a failure leaves this class's members as they were. The
// base comes last in the chain: a bad field here returns before the base is decoded.
bool GoalIntent::decodeOwnFields(const fnd::Value::Dictionary& fields) {
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> profileId;
    if (!readOptionalString(fields, kGoalIntentNameKey, name) ||
        !readOptionalString(fields, kGoalIntentTypeKey, type) ||
        !readOptionalString(fields, kGoalIntentProfileIdKey, profileId) ||
        !in::Object::decodeOwnFields(fields)) {
        return false;
    }
    name_ = std::move(name);
    type_ = std::move(type);
    profileId_ = std::move(profileId);
    return true;
}

}  // namespace orv::widgets
