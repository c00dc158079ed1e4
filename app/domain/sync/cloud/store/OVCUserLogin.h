#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"
#include "app/core/foundation/mapping/OVMapping.h"
#include "platform/foundation/ClassRegistry.h"

namespace orv {

// The login facts the engine attaches to the user it pushes: the maker-side user id. Its JSON
// form is {"KestrixUserId": id}.
class OVCUserLogin : public fnd::Object,
                     public OVJSONMappingProtocol,
                     public OVDefaultMappingProtocol {
public:
    ORV_DECLARE_PROPERTIES(OVCUserLogin);

    const std::optional<std::string>& KestrixUserId() const { return kestrixUserId_; }
    void setKestrixUserId(std::optional<std::string> value) { kestrixUserId_ = std::move(value); }

    OVObjectMapping jsonObjectMapping() const override;
    std::shared_ptr<OVMapping> defaultMapping() const override;
    std::string className() const override { return "OVCUserLogin"; }

private:
    std::optional<std::string> kestrixUserId_;
};

}  // namespace orv
