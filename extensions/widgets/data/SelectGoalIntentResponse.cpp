/*
 * Checks raw numbers before turning them into response codes, and builds a response from a code
 * and an activity.
 */
#include "extensions/widgets/data/SelectGoalIntentResponse.h"

namespace orv::widgets {

std::optional<SelectGoalIntentResponseCode> selectGoalIntentResponseCode(int64_t rawValue) {
    // Testing the two ends is enough because the codes have no gaps: 6 is accepted, 7 and -1 give
    // none.
    if (rawValue < 0 || rawValue > static_cast<int64_t>(
                                       SelectGoalIntentResponseCode::failureRequiringAppLaunch)) {
        return std::nullopt;
    }
    return static_cast<SelectGoalIntentResponseCode>(rawValue);
}

SelectGoalIntentResponse::SelectGoalIntentResponse(SelectGoalIntentResponseCode code,
                                                   std::optional<in::UserActivity> userActivity) {
    setRawCode(static_cast<int64_t>(code));
    setUserActivity(std::move(userActivity));
}

}  // namespace orv::widgets
