#pragma once

#include <optional>
#include <string>

#include "app/core/foundation/mapping/OVJSON.h"
#include "platform/foundation/Object.h"

namespace orv {

// Salt Edge's error object as the relay passes it on: "class", "message", "documentation_url",
// each kept only when it is a text.
class OBPartnersSaltedgeError : public fnd::Object, public OVJSONInitableProtocol {
public:
    void initWithJSON(const OVJSON& json) override;

    std::string className() const override { return "OBPartnersSaltedgeError"; }
    // "Class: %@, Message, %@, Documentation url: %@", an absent field as "(null)".
    std::string description() const override;

    std::optional<std::string> errorClass;
    std::optional<std::string> errorMessage;
    std::optional<std::string> documentationUrl;
};

}  // namespace orv
