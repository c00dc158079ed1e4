/*
 * Constructs, copies and describes relationships. Copying and describing both descend into the
 * nested mapping, which is why the full OVMapping type is needed here.
 */
#include "app/core/foundation/mapping/OVMappingRelationship.h"

#include <cstdio>

#include "app/core/foundation/mapping/OVMapping.h"

namespace orv {

OVMappingRelationship::OVMappingRelationship(std::string property,
                                             std::optional<std::string> keyPath,
                                             std::shared_ptr<OVMapping> mapping, bool toMany)
    : property_(std::move(property)),
      keyPath_(std::move(keyPath)),
      mapping_(std::move(mapping)),
      toMany_(toMany) {}

std::shared_ptr<OVMappingRelationship> OVMappingRelationship::copy() const {
    // The owner is not carried over: the copy has none until setOwner is called on it. A
    // relationship without a nested mapping copies to one without.
    return std::make_shared<OVMappingRelationship>(property_, keyPath_,
                                                   mapping_ ? mapping_->copy() : nullptr, toMany_);
}

std::string OVMappingRelationship::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    // The nested mapping's own description is embedded, so the text grows with the depth of
    // nesting.
    return std::string("<OVMappingRelationship ") + address + ">\n {\nproperty:" + property_ +
           " keyPath:" + keyPath_.value_or("(null)") + " toMany:" + (toMany_ ? "1" : "0") +
           "\nmapping:" + (mapping_ ? mapping_->description() : "(null)") + "}\n";
}

}  // namespace orv
