#pragma once

#include <optional>
#include <string>

#include "platform/intents/Object.h"

namespace orv::widgets {

// A goal as the goal-selection intent offers and keeps it: the goal's identifier, its name as
// the display string, and the profile it belongs to. `name` and `type` are declared for the
// intent's definition and left empty.
class GoalIntent : public in::Object {
public:
    using in::Object::Object;

    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    const std::optional<std::string>& type() const { return type_; }
    void setType(std::optional<std::string> type) { type_ = std::move(type); }
    const std::optional<std::string>& profileId() const { return profileId_; }
    void setProfileId(std::optional<std::string> profileId) { profileId_ = std::move(profileId); }

protected:
    void encodeOwnFields(fnd::Value::Dictionary& fields) const override;
    bool decodeOwnFields(const fnd::Value::Dictionary& fields) override;

private:
    std::optional<std::string> name_;
    std::optional<std::string> type_;
    std::optional<std::string> profileId_;
};

}  // namespace orv::widgets
