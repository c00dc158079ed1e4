#pragma once

#include <cassert>
#include <map>
#include <memory>
#include <typeindex>
#include <utility>

#include "platform/foundation/Object.h"

namespace ui {

class Object;

namespace detail {
// Runs the two creation hooks of a freshly made object (see ui::create).
void finishCreation(Object& object, bool fromLayout);
}  // namespace detail

// The root of the UI classes: views, layers, controllers and the objects a
// layout builder makes. It rides on fnd::Object, so class names,
// isKindOf tests and the class registry work for every UI class.
//
// Objects are always made by ui::create<T>(...), which constructs the object
// and then runs, in order, buildParts() (the framework's own wiring, which may
// use shared_from_this) and didInit() (for subclasses). Neither hook may be
// skipped by an override: call the base class's version first.
//
// Each object also carries typed attached state: attached<T>() gives the one
// T stored on this object, made on first use and destroyed with the object.
// The application's additions to platform classes keep their per-object
// values there instead of deriving.
class Object : public fnd::Object {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    ~Object() override;

    // The state of type T stored on this object, made (value-initialised) on
    // first use.
    template <typename T>
    T& attached() {
        auto found = attached_.find(std::type_index(typeid(T)));
        if (found != attached_.end()) {
            return *static_cast<T*>(found->second.get());
        }
        auto made = std::make_shared<T>();
        T& ref = *made;
        attached_.emplace(std::type_index(typeid(T)), std::move(made));
        return ref;
    }
    // The state of type T when some was attached, else null.
    template <typename T>
    T* attachedIfPresent() const {
        auto found = attached_.find(std::type_index(typeid(T)));
        return found == attached_.end() ? nullptr : static_cast<T*>(found->second.get());
    }
    // Drops the state of type T (destroying it now).
    template <typename T>
    void detach() {
        auto found = attached_.find(std::type_index(typeid(T)));
        if (found == attached_.end()) {
            return;
        }
        // Destroy after unlinking, so that a destructor touching this
        // object's attached state sees a consistent map.
        std::shared_ptr<void> keep = std::move(found->second);
        attached_.erase(found);
    }

    // This object as a shared pointer of class T (which it must be); only
    // once ui::create has made it.
    template <typename T = Object>
    std::shared_ptr<T> self() const {
        return std::static_pointer_cast<T>(
            std::const_pointer_cast<fnd::Object>(shared_from_this()));
    }

    // Called by the layout registry on every object a layout made, after the
    // layout's builder has made all of them and set the owner's outlets.
    virtual void awakeFromNib() {}
    // Whether this object was made by a layout builder rather than by code.
    bool isFromLayout() const { return fromLayout_; }

protected:
    // The framework's own wiring after construction (a view makes its layer
    // here). Overrides call the base first.
    virtual void buildParts() {}
    // The subclass's initialiser, after buildParts(). Overrides call the base
    // first.
    virtual void didInit() {}

private:
    friend void detail::finishCreation(Object& object, bool fromLayout);

    std::map<std::type_index, std::shared_ptr<void>> attached_;
    bool fromLayout_ = false;
};

// Makes a UI object: constructs it with `args`, then runs its creation hooks.
template <typename T, typename... Args>
std::shared_ptr<T> create(Args&&... args) {
    static_assert(std::is_base_of_v<Object, T>, "ui::create makes ui::Object subclasses");
    auto object = std::make_shared<T>(std::forward<Args>(args)...);
    detail::finishCreation(*object, false);
    return object;
}

// A weak reference to `object` typed as T (null stays null).
template <typename T>
std::weak_ptr<T> weakOf(const std::shared_ptr<T>& object) {
    return object;
}

// Asserts, in debug builds, that the caller runs on the main thread: every
// mutator of views, layers, windows and the application is main-thread only.
void assertMainThread();

}  // namespace ui
