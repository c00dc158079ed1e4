#pragma once

#include <cstdint>
#include <optional>

#include "platform/intents/IntentResponse.h"

namespace orv::widgets {

// The standard codes of an intent without codes of its own.
enum class SelectGoalIntentResponseCode : int64_t {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
};

// The code of a raw value; none for a value outside 0 to 6.
std::optional<SelectGoalIntentResponseCode> selectGoalIntentResponseCode(int64_t rawValue);

class SelectGoalIntentResponse : public in::IntentResponse {
public:
    SelectGoalIntentResponse() = default;
    // Sets the code, then the activity.
    SelectGoalIntentResponse(SelectGoalIntentResponseCode code,
                             std::optional<in::UserActivity> userActivity);

    SelectGoalIntentResponseCode code() const {
        return static_cast<SelectGoalIntentResponseCode>(rawCode());
    }
};

}  // namespace orv::widgets
