#pragma once

namespace orv {

// The start-up of the reference-list screens' library: registers the item header, the item
// rows, the payee and class list with its item editor, the currency screens and their cells
// by name with their layouts, their segues and their controller identifiers. Called by the
// application entry (and by the tests) once; calling again changes nothing.
class ListsGuides {
public:
    ListsGuides() = delete;
    static void registerServices();
};

}  // namespace orv
