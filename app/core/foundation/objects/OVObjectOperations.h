#pragma once

#include <memory>
#include <type_traits>

#include "platform/foundation/Object.h"

namespace orv {

// The object itself when it is a T (or a subclass of T), otherwise null. The usual way to read a
// value of an expected type out of a heterogeneous container.
template <typename T, typename U>
std::shared_ptr<T> asKindOfClass(const std::shared_ptr<U>& object) {
    static_assert(std::is_polymorphic_v<U>, "asKindOfClass needs a polymorphic source type");
    return std::dynamic_pointer_cast<T>(object);
}

}  // namespace orv
