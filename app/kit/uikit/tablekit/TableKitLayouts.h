#pragma once

namespace orv {

// The layouts of the table kit's cells, headers and generic screen, named
// after their classes. Every constant they pick is listed in this folder's
// README.
class TableKitLayouts {
public:
    static void registerLayouts();
};

}  // namespace orv
