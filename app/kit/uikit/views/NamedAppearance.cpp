/*
 * Stores named appearance values in a map attached to the view itself, under the same composed key
 * that the value template in the header looks up.
 */
#include "app/kit/uikit/views/NamedAppearance.h"

namespace orv {

std::string NamedAppearance::key(const std::string& className, const std::string& property) {
    return className + "." + property;
}

void NamedAppearance::assign(ui::View& view, const std::string& className,
                             const std::string& property, std::any value) {
    // Indexing replaces an earlier value under the same key, even one of another type.
    view.attached<Values>().entries[key(className, property)] = std::move(value);
}

void NamedAppearance::assignIfKindOf(ui::View& view, const std::string& className,
                                     const std::string& property, std::any value) {
    if (view.isKindOf(className)) {
        assign(view, className, property, std::move(value));
    }
}

}  // namespace orv
