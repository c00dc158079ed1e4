#pragma once

#include <memory>
#include <string>

#include "app/core/model/BaseObject.h"

namespace orv {

// A record with a name: the base of every record that travels through the journal on its own.
// Its keys and its base's are guarded together (see its declaration): a failure skips the rest
// of them and the subclass goes on with its own.
class BaseSyncObject : public BaseObject {
    ORV_MODEL(BaseSyncObject, BaseObject);

public:
    ORV_FIELD(std::string, name, setName, asText().json().column());

    BaseSyncObject() = default;

    static std::shared_ptr<BaseSyncObject> create() { return createInstance<BaseSyncObject>(); }
};

}  // namespace orv
