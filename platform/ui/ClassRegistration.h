#pragma once

#include <string>
#include <type_traits>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Object.h"

namespace ui {

// Registers a UI class with the class registry (see fnd::ClassRegistry), so
// that it can be named, tested by name and made by name. Unlike plain
// registration, objects made by name go through ui::create, so their
// creation hooks run.
template <typename T, typename Super>
const fnd::ClassInfo& registerClass(std::string name = {}) {
    static_assert(std::is_base_of_v<Object, T> && std::is_base_of_v<Super, T>);
    fnd::ClassInfo::Factory factory;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        factory = [] { return std::static_pointer_cast<fnd::Object>(create<T>()); };
    }
    std::optional<std::type_index> superType;
    if constexpr (!std::is_same_v<Super, fnd::Object>) {
        superType = std::type_index(typeid(Super));
    }
    if (name.empty()) {
        name = fnd::demangledTypeName(typeid(T));
    }
    return fnd::ClassRegistry::shared().registerClass(std::move(name), typeid(T), superType,
                                                      std::move(factory), [](fnd::ClassInfo&) {});
}

}  // namespace ui
