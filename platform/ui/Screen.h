#pragma once

#include <memory>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Object.h"

namespace ui {

// The device's screen, read from the current Environment.
class Screen : public Object {
public:
    static std::shared_ptr<Screen> mainScreen();

    // (0, 0, width, height) in points.
    fnd::Rect bounds() const;
    double scale() const;
    double nativeScale() const { return scale(); }
};

}  // namespace ui
