#pragma once

#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVJSON.h"
#include "platform/foundation/Object.h"

namespace orv {

// The paging part ("meta") of a Salt Edge answer body.
class OBSaltedgeMeta : public fnd::Object, public OVJSONInitableProtocol {
public:
    void initWithJSON(const OVJSON& json) override;

    std::string className() const override { return "OBSaltedgeMeta"; }
    std::string description() const override;

    // The "from_id" of the next page; none on the last page.
    std::optional<std::string> nextId;
    std::optional<std::string> nextPage;
    std::optional<std::string> issuedOn;
};

}  // namespace orv
