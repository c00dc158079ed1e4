#pragma once

#include <vector>

#include "app/core/foundation/mapping/OVMapping.h"
#include "platform/foundation/Value.h"

namespace orv {

// Writes records into dictionaries of column values by a record mapping:
// attributes first, then relationships. A default-made serializer is the
// plain one (`OVMappingSerializer().serializeObject(record, mapping)`).
class OVMappingSerializer {
public:
    bool includeNulls() const { return includeNulls_; }
    // Write JSON null where a value is missing, instead of leaving the key out.
    void setIncludeNulls(bool includeNulls) { includeNulls_ = includeNulls; }

    fnd::Value::Dictionary serializeObject(const fnd::Object& object,
                                           const OVMapping& mapping) const;
    fnd::Value::Array serializeCollection(const std::vector<fnd::ObjectPtr>& collection,
                                          const OVMapping& mapping) const;

private:
    void writeAttribute(fnd::Value::Dictionary& representation, const fnd::Object& object,
                        const OVMappingAttribute& attribute) const;
    void writeRelationship(fnd::Value::Dictionary& representation, const fnd::Object& object,
                           const OVMappingRelationship& relationship) const;

    bool includeNulls_ = false;
};

}  // namespace orv
