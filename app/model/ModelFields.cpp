/*
 * Adds two shorthands to FieldSpec, each passing a transformer's name and the JSON key on to
 * jsonVia and returning its result for chaining.
 */
#include "app/model/ModelFields.h"

#include "app/foundation/mapping/OVIntToBoolValueTransformer.h"
#include "app/foundation/mapping/OVSecondsToDateTransformer.h"

namespace orv {

FieldSpec& FieldSpec::jsonSeconds(std::string key) {
    return jsonVia(OVSecondsToDateTransformer::name(), std::move(key));
}

FieldSpec& FieldSpec::jsonIntBool(std::string key) {
    return jsonVia(OVIntToBoolValueTransformer::name(), std::move(key));
}

}  // namespace orv
