#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/widgetkit/WidgetCenter.h"

namespace orv {

// Where the analytics keeps which goal widgets the user placed (kinds and sizes). The analytics
// registers one at start-up; while none is registered the widgets' analytics refresh does
// nothing.
class WidgetsAnalyticDataSource {
public:
    virtual ~WidgetsAnalyticDataSource() = default;

    // Forgets the recorded widgets.
    virtual void clearWidgetsState() = 0;
    // Records the widget centre's answer.
    virtual void updateWidgetsState(const fnd::Result<std::vector<wk::WidgetInfo>>& widgets) = 0;

    static std::shared_ptr<WidgetsAnalyticDataSource> shared();
    // At start-up (an empty one removes it).
    static void setShared(std::shared_ptr<WidgetsAnalyticDataSource> source);
};

}  // namespace orv
