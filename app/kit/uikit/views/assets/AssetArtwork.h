#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Image.h"

namespace orv {

// The application's own pictures (not themed): transaction state marks,
// category defaults, arrows, the bar background and the clear icon of
// search fields. They are drawn here and kept in resources/Assets as
// "<name>.png", "<name>@2x.png" and "<name>@3x.png"; scripts/draw-assets
// draws them again after a change here.
class AssetArtwork {
public:
    struct Picture {
        std::string name;
        fnd::Size size;  // in points
    };

    // Every asset picture, by name.
    static const std::vector<Picture>& pictures();
    // The scales each picture is kept at.
    static const std::vector<int>& scales();
    // The picture drawn at `scale` pixels a point; none for an unknown name.
    static cg::ImagePtr draw(const std::string& name, double scale);
    // The file name of a picture at a scale: "<name>.png" at 1, else
    // "<name>@<scale>x.png".
    static std::string fileName(const std::string& name, int scale);
};

}  // namespace orv
