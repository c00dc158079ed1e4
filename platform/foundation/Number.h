#pragma once

#include <string>
#include <utility>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace fnd {

// A number (or Boolean) as an object, for the places that carry an object rather than a value:
// the object of a notification, most of all.
class Number : public Object {
public:
    explicit Number(Value value) : value_(std::move(value)) {}
    static std::shared_ptr<Number> numberWithBool(bool value) {
        return std::make_shared<Number>(Value(value));
    }

    const Value& value() const { return value_; }
    bool boolValue() const { return value_.boolValue(); }
    double doubleValue() const { return value_.doubleValue(); }

    std::string className() const override { return "Number"; }

private:
    Value value_;
};

}  // namespace fnd
