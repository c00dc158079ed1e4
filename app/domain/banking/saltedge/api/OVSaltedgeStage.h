#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace orv {

// One stage of a Salt Edge attempt, as the attempt's "last_stage" object gives it. Every field
// is optional; the name is kept as Salt Edge sends it, also a name this system does not know.
class OVSaltedgeStage : public fnd::Object {
public:
    explicit OVSaltedgeStage(const fnd::Value::Dictionary& dictionary);

    std::string className() const override { return "OVSaltedgeStage"; }

    const std::optional<std::string>& id() const { return id_; }
    const std::optional<std::vector<std::string>>& interactiveFieldsNames() const {
        return interactiveFieldsNames_;
    }
    const std::optional<std::string>& interactiveHtml() const { return interactiveHtml_; }
    const std::optional<std::string>& name() const { return name_; }
    const std::optional<fnd::Date>& createdAt() const { return createdAt_; }
    const std::optional<fnd::Date>& updatedAt() const { return updatedAt_; }

private:
    std::optional<std::string> id_;
    std::optional<std::vector<std::string>> interactiveFieldsNames_;
    std::optional<std::string> interactiveHtml_;
    std::optional<std::string> name_;
    std::optional<fnd::Date> createdAt_;
    std::optional<fnd::Date> updatedAt_;
};

}  // namespace orv
