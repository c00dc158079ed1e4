#pragma once

#include <optional>

#include "platform/foundation/Device.h"
#include "platform/foundation/Geometry.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace wk {

// A widget's size in points and the screen scale it is drawn at.
struct FamilySize {
    fnd::Size size;
    double scale = 1;

    friend bool operator==(const FamilySize&, const FamilySize&) = default;
};

// The size a widget of `family` takes on a device of `idiom`: on a phone small 170 × 170 and
// medium 364 × 170 at 3×, on a pad 155 × 155 and 342 × 155 at 2× (an unspecified idiom is a
// phone). None for a family the widgets here do not come in.
std::optional<FamilySize> familySize(WidgetFamily family, fnd::UserInterfaceIdiom idiom);

}  // namespace wk
