#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Object.h"

namespace ui {

// What a layout builder works with: the owner whose outlets it sets and the
// factory through which it makes every object of the layout, so that the
// registry can wake them all once the builder is done.
class LayoutContext {
public:
    explicit LayoutContext(std::shared_ptr<fnd::Object> owner) : owner_(std::move(owner)) {}

    // The owner passed to Layouts::instantiate (may be null).
    const std::shared_ptr<fnd::Object>& owner() const { return owner_; }
    // The owner as T, or null when it is none or another class.
    template <typename T>
    std::shared_ptr<T> ownerAs() const {
        return std::dynamic_pointer_cast<T>(owner_);
    }

    // Makes an object of the layout (marked as made by a layout).
    template <typename T, typename... Args>
    std::shared_ptr<T> make(Args&&... args) {
        auto object = std::make_shared<T>(std::forward<Args>(args)...);
        detail::finishCreation(*object, true);
        made_.push_back(object);
        return object;
    }

    // Every object made so far, in the order made.
    const std::vector<std::shared_ptr<Object>>& made() const { return made_; }

private:
    std::shared_ptr<fnd::Object> owner_;
    std::vector<std::shared_ptr<Object>> made_;
};

// The registry of named layouts, which stand in for interface files: each
// name maps to a builder that makes the layout's objects, sets the owner's
// outlets, creates the layout's constraints and answers the top-level
// objects in order. Builders are registered by each library's start-up
// function.
class Layouts {
public:
    using TopLevelObjects = std::vector<std::shared_ptr<Object>>;
    using Builder = std::function<TopLevelObjects(LayoutContext& context)>;

    // Registers (or replaces) the builder of `name`.
    static void add(std::string name, Builder builder);
    static void remove(const std::string& name);
    static bool contains(const std::string& name);

    // Builds the layout: runs the builder, then calls awakeFromNib() on every
    // object it made, in the order made. Nullopt when no layout has the name.
    static std::optional<TopLevelObjects> instantiate(const std::string& name,
                                                      std::shared_ptr<fnd::Object> owner);

    // The first top-level object of the layout that is a T (or a subclass),
    // or null when the layout has none or does not exist.
    template <typename T>
    static std::shared_ptr<T> firstOfClass(const std::string& name,
                                           std::shared_ptr<fnd::Object> owner = nullptr) {
        auto objects = instantiate(name, std::move(owner));
        if (!objects) {
            return nullptr;
        }
        for (const auto& object : *objects) {
            if (auto typed = std::dynamic_pointer_cast<T>(object)) {
                return typed;
            }
        }
        return nullptr;
    }
};

}  // namespace ui
