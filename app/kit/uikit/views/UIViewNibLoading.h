#pragma once

#include <memory>
#include <string>
#include <typeinfo>

#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Layouts.h"

namespace orv {

// Views made from named layouts (the stand-ins for interface files, see
// ui::Layouts).
class UIViewNibLoading {
public:
    // Builds the layout `name` (without an owner) and answers its first
    // top-level object that is a T or a subclass of T; none when the layout
    // holds no such object or does not exist.
    template <typename T>
    static std::shared_ptr<T> loadFromNibNamed(const std::string& name) {
        return ui::Layouts::firstOfClass<T>(name);
    }
    // The same for the layout named after the class.
    template <typename T>
    static std::shared_ptr<T> loadFromNib() {
        return loadFromNibNamed<T>(fnd::demangledTypeName(typeid(T)));
    }
};

}  // namespace orv
