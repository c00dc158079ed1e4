#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Image.h"

namespace orv {

// The pictures of a theme package, drawn from a few colours: the four screen
// backgrounds (a vertical gradient with an optional motif) and the five
// tab-bar icons, each as an outline (inactive) and filled (active).
class ThemeArtwork {
public:
    struct Style {
        cg::Color backgroundTop;
        cg::Color backgroundBottom;
        // "none", "circles", "waves", "hills", "rings" or "diagonals".
        std::string motif = "none";
        cg::Color motifColor;
        cg::Color activeIcon;
        cg::Color inactiveIcon;
    };

    struct Picture {
        std::string key;
        fnd::Size size;  // in points
    };

    // The fourteen pictures every theme has, by image key.
    static const std::vector<Picture>& pictures();
    // Whether `motif` is one that `draw` knows.
    static bool isKnownMotif(const std::string& motif);
    // The picture drawn at `scale` pixels a point; none when it cannot be.
    static cg::ImagePtr draw(const Picture& picture, const Style& style, double scale);
};

}  // namespace orv
