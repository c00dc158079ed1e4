#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace in {

// What the system may continue in the application after an intent: the activity's type and
// its details.
struct UserActivity {
    std::string activityType;
    fnd::Value::Dictionary userInfo;

    friend bool operator==(const UserActivity&, const UserActivity&) = default;
};

// An intent's answer: a code of the intent's own and the activity to continue, if any.
class IntentResponse {
public:
    IntentResponse() = default;
    IntentResponse(int64_t code, std::optional<UserActivity> userActivity)
        : code_(code), userActivity_(std::move(userActivity)) {}
    virtual ~IntentResponse() = default;

    int64_t rawCode() const { return code_; }
    const std::optional<UserActivity>& userActivity() const { return userActivity_; }
    void setUserActivity(std::optional<UserActivity> activity) {
        userActivity_ = std::move(activity);
    }

protected:
    void setRawCode(int64_t code) { code_ = code; }

private:
    int64_t code_ = 0;
    std::optional<UserActivity> userActivity_;
};

}  // namespace in
