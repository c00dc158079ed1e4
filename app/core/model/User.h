#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/model/BaseSyncObject.h"
#include "app/core/model/ModelFields.h"
#include "app/core/model/ModelJSONMapping.h"

namespace orv {

// A member of a shared profile, who made a transaction: a first name (the inherited name) and
// a last name. Its two archive keys are written and read in two guarded steps: a failure in
// the first skips the second, and neither failure is reported.
class User : public BaseSyncObject, public ModelJSONMapping {
    ORV_MODEL(User, BaseSyncObject);

public:
    ORV_FIELD(std::optional<std::string>, lastName, setLastName,
              asTextObject().whenPresent().json().column());
    ORV_FIELD(bool, isTransferedToOVS, setIsTransferedToOVS, asBool().column());

    static std::shared_ptr<User> create() { return createInstance<User>(); }
    static std::string tableName() { return "users"; }

    // "first last" when both are given, else whichever is given, else the name as it is; the
    // localised owner title when there is no name at all.
    std::string displayName() const;
};

}  // namespace orv
