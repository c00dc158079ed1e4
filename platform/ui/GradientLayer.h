#pragma once

#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Layer.h"

namespace ui {

// A layer filled with an axial gradient over its bounds: the colours change
// along the line from startPoint to endPoint (unit coordinates of the
// bounds) and stay constant across it, and beyond its ends take the first
// and last colour. Locations (0 to 1 along the line, one per colour) place
// the colours; without them the colours are spread evenly. Two equal
// locations make a hard step.
class GradientLayer : public Layer {
public:
    const std::vector<cg::Color>& colors() const { return colors_; }
    void setColors(std::vector<cg::Color> colors);
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations);
    // (0.5, 0) and (0.5, 1) by default: top to bottom.
    const fnd::Point& startPoint() const { return startPoint_; }
    void setStartPoint(const fnd::Point& point);
    const fnd::Point& endPoint() const { return endPoint_; }
    void setEndPoint(const fnd::Point& point);

    // The colour at `t` along the axis (0 at the start point, 1 at the end).
    cg::Color colorAt(double t) const;

    void drawInContext(cg::Context& context) override;

private:
    // The locations in use: the given ones when there is one per colour,
    // else evenly spread.
    std::vector<double> stops() const;

    std::vector<cg::Color> colors_;
    std::vector<double> locations_;
    fnd::Point startPoint_{0.5, 0};
    fnd::Point endPoint_{0.5, 1};
};

}  // namespace ui
