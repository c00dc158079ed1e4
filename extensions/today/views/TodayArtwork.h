#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

namespace orv::today {

// The extension bundle's own pictures: the keyboard's separators, the list's add, check-box,
// action and state marks (templates, drawn in black, that the views tint), the clear "empty.png",
// and theme 0's five background pictures, one for each device class's screen. Kept in
// extensions/today/resources/Assets as "<name>.png" and "<name>@<scale>x.png";
// scripts/draw-assets draws them again after a change here.
class TodayArtwork {
public:
    TodayArtwork() = delete;

    struct Picture {
        // The name a view asks for; one that carries ".png" is kept at one scale under it.
        std::string name;
        fnd::Size size;  // in points
        std::vector<int> scales;
    };

    static const std::vector<Picture>& pictures();
    // The picture drawn at `scale` pixels a point; none for an unknown name.
    static cg::ImagePtr draw(const std::string& name, double scale);
    // "<name>.png" at scale 1, else "<name>@<scale>x.png"; a name with ".png" as it is.
    static std::string fileName(const std::string& name, int scale);
};

}  // namespace orv::today
