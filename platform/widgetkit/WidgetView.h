#pragma once

#include <optional>
#include <string>

#include "platform/widgetkit/ViewEnvironment.h"

namespace cg {
class Context;
}

namespace wk {

// A widget's content: it draws itself into the widget's box (origin at the context's current
// origin, `environment.size` points) and names the link a tap on it opens.
class WidgetView {
public:
    virtual ~WidgetView() = default;

    virtual void draw(cg::Context& context, const ViewEnvironment& environment) const = 0;
    // None: a tap opens nothing.
    virtual std::optional<std::string> widgetURL(const ViewEnvironment& environment) const = 0;
};

}  // namespace wk
