#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/foundation/Object.h"

namespace orv {

// A list of objects under a plain (non-recursive) lock. Each operation is atomic with respect to
// the others; array() hands out a copy that callers may iterate while the list changes.
class OVThreadSafeMutableArray : public fnd::Object {
public:
    OVThreadSafeMutableArray() = default;

    std::vector<fnd::ObjectPtr> array() const;
    uint64_t count() const;
    // A null object is ignored.
    void addObject(const fnd::ObjectPtr& object);
    // Removes every element equal to the object (fnd::Object::isEqual).
    void removeObject(const fnd::ObjectPtr& object);
    void removeObjectsInArray(const std::vector<fnd::ObjectPtr>& objects);
    void removeAllObjects();

    std::string className() const override { return "OVThreadSafeMutableArray"; }

private:
    mutable std::mutex lock_;
    std::vector<fnd::ObjectPtr> storage_;
};

}  // namespace orv
