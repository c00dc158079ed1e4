#pragma once

#include <memory>

#include "app/core/foundation/mapping/OVObjectMapping.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Value.h"

namespace orv {

// What a class mapped to and from JSON offers. The class derives from
// fnd::Object too and is registered with its property table.
class OVJSONMappingProtocol {
public:
    virtual ~OVJSONMappingProtocol() = default;

    // The class's mapping, built anew on every call. It belongs to the class:
    // it must not depend on the state of the instance asked.
    virtual OVObjectMapping jsonObjectMapping() const = 0;

    // The object's representation: the mapping's, to which a class may add
    // keys of its own.
    virtual fnd::Value jsonObject() const;

    // Called on a new object after the mapping filled it from `representation`,
    // for the keys a class reads itself.
    virtual void readExtraJSONKeys(const fnd::Value& representation) { (void)representation; }

    // A new object of the class from a representation: a plain instance filled
    // by its mapping, then its own keys read. None when the representation is
    // not a dictionary or the class is not a mapped class that can be made.
    static fnd::ObjectPtr objectWithJSONObject(const fnd::ClassInfo* objectClass,
                                               const fnd::Value& representation);
    template <typename T>
    static std::shared_ptr<T> objectWithJSONObject(const fnd::Value& representation) {
        return std::dynamic_pointer_cast<T>(
            objectWithJSONObject(fnd::ClassRegistry::shared().classOf<T>(), representation));
    }
};

}  // namespace orv
