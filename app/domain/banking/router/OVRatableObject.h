#pragma once

#include <memory>

#include "platform/foundation/Object.h"

namespace orv {

// An object and its rating, fixed at creation; sorts suggestions.
class OVRatableObject : public fnd::Object {
public:
    OVRatableObject(fnd::ObjectPtr object, double rating)
        : object_(std::move(object)), rating_(rating) {}

    const fnd::ObjectPtr& object() const { return object_; }
    double rating() const { return rating_; }

    std::string className() const override { return "OVRatableObject"; }

private:
    fnd::ObjectPtr object_;
    double rating_ = 0;
};

}  // namespace orv
