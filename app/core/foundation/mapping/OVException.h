#pragma once

#include <stdexcept>
#include <string>

namespace orv {

// An exception with a name and a reason, for the few operations that raise.
class OVException : public std::runtime_error {
public:
    OVException(std::string name, std::string reason)
        : std::runtime_error(name + ": " + reason),
          name_(std::move(name)),
          reason_(std::move(reason)) {}

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }

private:
    std::string name_;
    std::string reason_;
};

}  // namespace orv
