#pragma once

#include <atomic>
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
    // A copy is another object: it finds its own class.
    Object(const Object&) : std::enable_shared_from_this<Object>() {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() = default;

    // The class name as the archives and logs spell it: the registered name, else the
    // demangled type name without namespaces.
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
    // class was never registered (see ClassRegistry.h). Found once an object.
    const ClassInfo* classInfo() const;

private:
    mutable std::atomic<const ClassInfo*> classInfo_{nullptr};
};

using ObjectPtr = std::shared_ptr<Object>;

}  // namespace fnd
