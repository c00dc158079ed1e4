#pragma once

#include <string>

#include "app/kit/ledger/editing/TypeSelectorItem.h"

namespace orv {

// The title of a type-list item: the type's localised name for 0 to 8, "MoreControllerTitle"
// for the more row, the empty text above.
class TypeSelectorItemStringRepresenter {
public:
    explicit TypeSelectorItemStringRepresenter(TypeSelectorItem itemType) : itemType_(itemType) {}

    std::string description() const;

private:
    TypeSelectorItem itemType_;
};

}  // namespace orv
