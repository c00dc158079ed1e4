#pragma once

#include <compare>
#include <cstdint>
#include <set>
#include <string>

namespace ui {

// A row (of a table) or item (of a collection) in a section.
struct IndexPath {
    int64_t section = 0;
    int64_t row = 0;

    static IndexPath forRow(int64_t row, int64_t section) { return {section, row}; }
    static IndexPath forItem(int64_t item, int64_t section) { return {section, item}; }
    int64_t item() const { return row; }

    // "[section, row]", as dumps show it.
    std::string description() const {
        return "[" + std::to_string(section) + ", " + std::to_string(row) + "]";
    }

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

// Section numbers.
using IndexSet = std::set<int64_t>;

}  // namespace ui
