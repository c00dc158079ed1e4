#pragma once

#include <memory>

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/banking/saltedge/api/OBPartnersSaltedgeError.h"
#include "app/domain/banking/saltedge/api/OBSaltedgeMeta.h"
#include "platform/foundation/Object.h"

namespace orv {

// A Salt Edge answer body: its "error" and "meta" objects, each empty when absent or not an
// object. The list bodies derive from it and read "data" themselves.
class OBSaltedgeBaseResponse : public fnd::Object, public OVJSONInitableProtocol {
public:
    void initWithJSON(const OVJSON& json) override;

    std::string className() const override { return "OBSaltedgeBaseResponse"; }

    std::shared_ptr<OBPartnersSaltedgeError> error;
    std::shared_ptr<OBSaltedgeMeta> meta;
};

}  // namespace orv
