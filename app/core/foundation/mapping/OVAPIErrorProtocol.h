#pragma once

#include <string>

#include "platform/foundation/Value.h"

namespace orv {

// The error of a reply of the maker's interface, as error translation reads
// it; the interface client's error class implements it.
class OVAPIErrorProtocol {
public:
    virtual ~OVAPIErrorProtocol() = default;
    // An area and a name joined by a slash, such as "Auth/UserExist".
    virtual std::string type() const = 0;
    // The error's JSON dictionary ("Email", "Provider", "DevicesLimit", ...).
    virtual fnd::Value::Dictionary jsonObject() const = 0;
};

}  // namespace orv
