/*
 * Links the JSON reading and writing of model records to their class declarations. Mapping,
 * defaults and omitted keys are looked up through the record's runtime class, found by casting
 * from this interface to Object; without that cast succeeding, the mapping is asked for with a
 * null class.
 */
#include "app/core/model/ModelJSONMapping.h"

#include "app/core/foundation/mapping/OVMapper.h"
#include "app/core/model/ModelLevel.h"
#include "app/core/model/Object.h"

namespace orv {

OVObjectMapping ModelJSONMapping::jsonObjectMapping() const {
    const auto* record = dynamic_cast<const Object*>(this);
    return ModelLevel::jsonMapping(record != nullptr ? record->classInfo() : nullptr);
}

fnd::Value ModelJSONMapping::jsonObject() const {
    fnd::Value representation = OVJSONMappingProtocol::jsonObject();
    const auto* record = dynamic_cast<const Object*>(this);
    fnd::Value::Dictionary* entries = representation.dictionary();
    if (record == nullptr || entries == nullptr) {
        return representation;
    }
    for (const std::string& key : ModelLevel::jsonKeysOmittedWhenEmpty(record->classInfo())) {
        auto found = entries->find(key);
        // Tests for a text value first, so a null or a number under the same key stays in the
        // form.
        if (found != entries->end() && found->second.isString() &&
            found->second.string()->empty()) {
            entries->erase(found);
        }
    }
    return representation;
}

void ModelJSONMapping::readExtraJSONKeys(const fnd::Value& representation) {
    auto* record = dynamic_cast<Object*>(this);
    if (record != nullptr && !record->creationDefaultsApplied()) {
        record->applyCreationDefaults();
        OVMapper::fillObject(*record, representation, jsonObjectMapping());
    }
    // Runs last, so keys a class reads by hand win over mapped ones.
    readOwnJSONKeys(representation);
}

}  // namespace orv
