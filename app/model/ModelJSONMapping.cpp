/*
 * Gives a record made by the plain constructor its creation defaults before its own extra JSON
 * keys are read.
 */
#include "app/model/ModelJSONMapping.h"

#include "app/foundation/mapping/OVMapper.h"
#include "app/model/Object.h"

namespace orv {

void ModelJSONMapping::readExtraJSONKeys(const fnd::Value& representation) {
    auto* record = dynamic_cast<Object*>(this);
    if (record != nullptr && !record->creationDefaultsApplied()) {
        record->applyCreationDefaults();
        // The defaults may overwrite mapped fields, so the JSON is applied after them and wins.
        OVMapper::fillObject(*record, representation, jsonObjectMapping());
    }
    readOwnJSONKeys(representation);
}

}  // namespace orv
