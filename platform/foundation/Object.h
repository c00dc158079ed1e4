#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace fnd {

class ClassInfo;

// The root of every object that takes part in the platform's object services
// (notifications, observation, type-tested casts). Held by std::shared_ptr.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object() = default;

    // The class name as the archives and logs spell it.
    virtual std::string className() const;
    // Equality in the object's own sense: identity unless a class says more.
    virtual bool isEqual(const Object& other) const { return this == &other; }
    // A hash that agrees with isEqual: a class that overrides one overrides both. Archive
    // writers find an object equal to one already written through it.
    virtual size_t hash() const;
    virtual std::string description() const;

    // Whether the object is an instance of the named class or of one of its
    // subclasses, as far as the class registry knows the chain of superclasses.
    bool isKindOf(std::string_view className) const;
    // The registered class of the object's dynamic type, or null when the
    // class was never registered (see ClassRegistry.h).
    const ClassInfo* classInfo() const;
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace fnd
