#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/graphics/Color.h"

namespace fnd {
class Bundle;
}

namespace cg {

// The colours of an application's colour assets, looked up by name. A
// bundle's catalogue is the file "NamedColors.plist" in its "Assets" folder:
// a dictionary from a colour's name to its components, "red", "green" and
// "blue" from 0 to 255 and an optional "alpha" from 0 to 1 (1 when absent):
//
//   <key>accentColor</key>
//   <dict><key>red</key><integer>28</integer><key>green</key><integer>110</integer>
//         <key>blue</key><integer>200</integer></dict>
//
// A catalogue file is read once per process and kept; safe from any thread.
class NamedColors {
public:
    NamedColors() = delete;

    // The colour named `name` in the main bundle's catalogue.
    static std::optional<Color> colorNamed(std::string_view name);
    // The colour named `name` in `bundle`'s catalogue; none when the bundle
    // has no catalogue, the catalogue has no such colour, or the entry lacks
    // a number for one of red, green and blue.
    static std::optional<Color> colorNamed(std::string_view name, const fnd::Bundle& bundle);
    // The same for the catalogue file at `catalogue`.
    static std::optional<Color> colorNamed(std::string_view name,
                                           const std::filesystem::path& catalogue);
};

}  // namespace cg
