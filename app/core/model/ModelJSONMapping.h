#pragma once

#include <memory>

#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"
#include "platform/foundation/Value.h"

namespace orv {

// The JSON hooks of the model classes, with the model's reading rule: a record read from JSON
// starts with its class's creation defaults (a new key, the open profile's defaults), and only
// the keys the dictionary holds replace them.
//
// The mapping comes from the class's field declarations (ModelLevel::jsonMapping): every field
// declared with a JSON form, the base classes' first, less what the class leaves out. The
// mapper makes objects with the plain constructor (the one decoding needs), so reading applies
// the defaults afterwards and maps the dictionary again over them; mapping twice sets the same
// values. Classes add keys outside the mapping in readOwnJSONKeys (and jsonObject).
class ModelJSONMapping : public OVJSONMappingProtocol {
public:
    OVObjectMapping jsonObjectMapping() const override;
    // The mapping's form, less the declared fields that leave out an empty text.
    fnd::Value jsonObject() const override;
    void readExtraJSONKeys(const fnd::Value& representation) final;

    // A record of class T from a JSON value; none unless it is a dictionary.
    template <typename T>
    static std::shared_ptr<T> objectWithJSONObject(const fnd::Value& representation) {
        return OVJSONMappingProtocol::objectWithJSONObject<T>(representation);
    }

protected:
    virtual void readOwnJSONKeys(const fnd::Value& representation) { (void)representation; }
};

}  // namespace orv
