/*
 * Defines the two JSON helpers that need a transformer's name, keeping the transformer headers out
 * of ModelFields.h.
 */
#include "app/core/model/ModelFields.h"

#include "app/core/foundation/mapping/OVIntToBoolValueTransformer.h"
#include "app/core/foundation/mapping/OVSecondsToDateTransformer.h"

namespace orv {

FieldDeclaration& FieldDeclaration::jsonSeconds(std::string key) {
    // An empty key passes through unchanged and means the property's name.
    return jsonVia(OVSecondsToDateTransformer::name(), std::move(key));
}

FieldDeclaration& FieldDeclaration::jsonIntBool(std::string key) {
    return jsonVia(OVIntToBoolValueTransformer::name(), std::move(key));
}

}  // namespace orv
