#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVValueTransformer.h"

namespace orv {

// One entry of a JSON object mapping: which key path feeds which property,
// through which value transformer.
class OVPropertyMapping {
public:
    static std::shared_ptr<OVPropertyMapping> mappingWithKeyPath(std::string keyPath,
                                                                 std::string property);
    OVPropertyMapping(std::string keyPath, std::string property);

    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string keyPath) { keyPath_ = std::move(keyPath); }
    const std::string& property() const { return property_; }
    void setProperty(std::string property) { property_ = std::move(property); }

    const std::optional<std::string>& transformerName() const { return transformerName_; }
    // Forgets a transformer resolved or set before.
    void setTransformerName(std::optional<std::string> name);

    // The transformer set directly, else the one registered under the name
    // (kept once found; an unregistered name is asked again next time).
    // Not guarded: an entry is resolved by one thread at a time.
    std::shared_ptr<OVValueTransformer> transformer() const;
    void setTransformer(std::shared_ptr<OVValueTransformer> transformer) {
        transformer_ = std::move(transformer);
    }

private:
    std::string keyPath_;
    std::string property_;
    std::optional<std::string> transformerName_;
    mutable std::shared_ptr<OVValueTransformer> transformer_;
};

using OVPropertyMappingPtr = std::shared_ptr<OVPropertyMapping>;

}  // namespace orv
