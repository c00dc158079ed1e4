#pragma once

#include <string>

namespace orv {

// What the connection rows read of an online-banking connection record.
// Online banking implements it; the table kit only shows it.
class OBConnectionProtocol {
public:
    virtual ~OBConnectionProtocol() = default;
    virtual std::string bankName() const = 0;
    virtual std::string serviceProviderId() const = 0;
    // The provider's status or error code.
    virtual std::string status() const = 0;
};

}  // namespace orv
