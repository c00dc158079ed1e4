/*
 * Holds one mapping entry and finds its transformer lazily: a stored name is looked up in the
 * process-wide registry on request, and the result is kept in the entry.
 */
#include "app/core/foundation/mapping/OVPropertyMapping.h"

namespace orv {

std::shared_ptr<OVPropertyMapping> OVPropertyMapping::mappingWithKeyPath(std::string keyPath,
                                                                         std::string property) {
    return std::make_shared<OVPropertyMapping>(std::move(keyPath), std::move(property));
}

OVPropertyMapping::OVPropertyMapping(std::string keyPath, std::string property)
    : keyPath_(std::move(keyPath)), property_(std::move(property)) {}

void OVPropertyMapping::setTransformerName(std::optional<std::string> name) {
    transformerName_ = std::move(name);
    // Without this reset, transformer() would go on returning the object kept for the earlier
    // name.
    transformer_.reset();
}

std::shared_ptr<OVValueTransformer> OVPropertyMapping::transformer() const {
    if (transformer_) {
        return transformer_;
    }
    if (transformerName_ && !transformerName_->empty()) {
        // Once found, the transformer stays with this entry even if the registry later replaces or
        // removes the name.
        transformer_ = OVValueTransformer::valueTransformerForName(*transformerName_);
    }
    return transformer_;
}

}  // namespace orv
