#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

class OVAPIOnlineBankingConnection;

// One entry of the relay's list of a user's bank connections, with the service that listed it.
class OBConnection : public fnd::Object {
public:
    OBConnection() = default;
    // Identifier, provider code, provider name and status from the record; the status text is
    // passed through unchanged.
    OBConnection(std::optional<std::string> serviceProviderId,
                 const OVAPIOnlineBankingConnection& connection);

    std::string className() const override { return "OBConnection"; }

    std::optional<std::string> serviceProviderId;
    std::optional<std::string> connectionId;
    std::optional<std::string> bankCode;
    std::optional<std::string> bankName;
    std::optional<std::string> status;
};

}  // namespace orv
