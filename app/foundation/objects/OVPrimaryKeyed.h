#pragma once

#include <string>

namespace orv {

// A record that is known by a primary key. The model's base record implements it, so that the
// locked array operations below the model can replace and remove records by key without knowing
// the model's classes.
class OVPrimaryKeyed {
public:
    virtual ~OVPrimaryKeyed() = default;
    virtual std::string primaryKey() const = 0;
};

}  // namespace orv
