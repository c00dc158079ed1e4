#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/Geometry.h"

namespace nc {

class ExtensionContext;

// How much room the Today view gives a widget.
enum class DisplayMode : int64_t { compact = 0, expanded = 1 };
// What a widget's update found.
enum class UpdateResult : int64_t { newData = 0, noData = 1, failed = 2 };

const char* displayModeName(DisplayMode mode);
const char* updateResultName(UpdateResult result);

// What the Today view asks of a widget's principal controller. The host hands the controller
// its extension context before its view loads.
class WidgetProviding {
public:
    virtual ~WidgetProviding() = default;

    // The host asks the widget to refresh; the widget calls `completion` once with what it found.
    virtual void widgetPerformUpdate(std::function<void(UpdateResult)> completion) {
        completion(UpdateResult::noData);
    }
    // The active mode changed; `maximumSize` is the most the widget may take in it.
    virtual void widgetActiveDisplayModeDidChange(DisplayMode /*mode*/,
                                                  const fnd::Size& /*maximumSize*/) {}

    const std::shared_ptr<ExtensionContext>& extensionContext() const { return context_; }
    void setExtensionContext(std::shared_ptr<ExtensionContext> context) {
        context_ = std::move(context);
    }

private:
    std::shared_ptr<ExtensionContext> context_;
};

}  // namespace nc
