#pragma once

namespace orv {

// Told about a stateable list by whoever drives its loads; the list itself only stores its
// delegate and never calls it.
class OVStateableDataDelegate {
public:
    virtual ~OVStateableDataDelegate() = default;
};

}  // namespace orv
