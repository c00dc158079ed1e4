#pragma once

#include "platform/foundation/Geometry.h"
#include "platform/widgetkit/RedactionReasons.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace wk {

// What the widget system tells a widget's view when it draws it: the family, the size in
// points and why the content is redacted.
struct ViewEnvironment {
    WidgetFamily family = WidgetFamily::systemSmall;
    fnd::Size size;
    RedactionReasons redactionReasons;

    // The content stands in for data not loaded yet: the reasons are the placeholder and no
    // other.
    bool isPlaceholder() const { return redactionReasons == RedactionReasons::placeholder(); }
};

}  // namespace wk
