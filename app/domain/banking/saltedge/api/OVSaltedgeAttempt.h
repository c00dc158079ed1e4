#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/banking/saltedge/api/OVSaltedgeStage.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// One try of Salt Edge to fetch a connection's data, as the connection's "last_attempt" object
// gives it. Every field is optional; the yes-or-no values stay numbers, so a missing one is not
// a false one.
class OVSaltedgeAttempt : public fnd::Object {
public:
    // An empty attempt: every field empty.
    OVSaltedgeAttempt() = default;
    explicit OVSaltedgeAttempt(const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "OVSaltedgeAttempt"; }

    const std::optional<std::string>& id() const { return id_; }
    const std::optional<double>& automaticFetch() const { return automaticFetch_; }
    const std::optional<double>& dailyRefresh() const { return dailyRefresh_; }
    const std::optional<double>& finished() const { return finished_; }
    const std::optional<double>& partial() const { return partial_; }
    const std::optional<std::string>& failMessage() const { return failMessage_; }
    const std::optional<fnd::Date>& successAt() const { return successAt_; }
    const std::optional<fnd::Date>& failAt() const { return failAt_; }
    const std::optional<fnd::Date>& updatedAt() const { return updatedAt_; }
    // Only a "last_stage" dictionary gives one.
    const std::shared_ptr<OVSaltedgeStage>& lastStage() const { return lastStage_; }
    void setLastStage(std::shared_ptr<OVSaltedgeStage> stage) { lastStage_ = std::move(stage); }

private:
    std::optional<std::string> id_;
    std::optional<double> automaticFetch_;
    std::optional<double> dailyRefresh_;
    std::optional<double> finished_;
    std::optional<double> partial_;
    std::optional<std::string> failMessage_;
    std::optional<fnd::Date> successAt_;
    std::optional<fnd::Date> failAt_;
    std::optional<fnd::Date> updatedAt_;
    std::shared_ptr<OVSaltedgeStage> lastStage_;
};

}  // namespace orv
