#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>

#include "platform/ui/View.h"

namespace orv {

// Appearance values for classes that are named rather than typed: classes
// of later layers (the budget arc view, the custom date picker, the themed
// search bar) and platform classes whose stand-ins do not carry the value
// themselves yet (bars, tables, collections, switches, a text field's
// keyboard appearance). The shared look stores such a value in the platform's
// appearance registry under "<class name>.<property>"; when a view of that
// class (by its registered class name) joins a window, the value is kept on
// the view, where the class reads it with `value`.
class NamedAppearance {
public:
    NamedAppearance() = delete;

    // The registry key of a class's property: "<className>.<property>".
    static std::string key(const std::string& className, const std::string& property);

    // Keeps `value` on `view` as its class's property.
    static void assign(ui::View& view, const std::string& className, const std::string& property,
                       std::any value);
    // Keeps `value` on `view` when the view is of the class `className`.
    static void assignIfKindOf(ui::View& view, const std::string& className,
                               const std::string& property, std::any value);

    // The value kept on `view` for its class's property, when one of type V
    // was kept.
    template <typename V>
    static std::optional<V> value(const ui::View& view, const std::string& className,
                                  const std::string& property) {
        const auto* values = view.attachedIfPresent<Values>();
        if (values == nullptr) {
            return std::nullopt;
        }
        auto found = values->entries.find(key(className, property));
        if (found == values->entries.end()) {
            return std::nullopt;
        }
        if (const V* typed = std::any_cast<V>(&found->second)) {
            return *typed;
        }
        return std::nullopt;
    }

private:
    struct Values {
        std::map<std::string, std::any> entries;
    };
};

}  // namespace orv
