#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/today/ExtensionContext.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/widgetkit/WidgetConfigurationStore.h"

namespace ui {
class Button;
class ViewController;
class Window;
}  // namespace ui

namespace orv::widgets {

// `orvane-widgets --window`: every widget placed in the data folder in one window, one under the
// other at its size, each drawn from a timeline as the widget system draws it. Whenever the
// reload stamp or the placements change (looked at every half second of the clock) all are drawn
// again, and each drawing prints "drawn <id> <entry>". A click on a widget opens its link:
// `orvane --data <the same folder> --open-url URL`, started detached (with --record-links it
// prints "open-url URL" instead). Runs in a window where a display exists, else (or with
// --headless) under the headless host, whose commands reach the widgets by the accessibility
// ids "widget.<id>".
class WidgetsWindow : public ui::ApplicationDelegate {
public:
    static constexpr double kPollSeconds = 0.5;
    static constexpr double kMargin = 16;

    explicit WidgetsWindow(nc::ExtensionContext::Host links);

    // The program's window form; the data folder and the main bundle are set up before.
    static int run(bool headless, bool recordLinks, const char* program);

    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override;
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                  const fnd::Value& options) override;

private:
    struct Shown {
        wk::WidgetConfiguration configuration;
        std::shared_ptr<ui::Button> button;
        std::string link;
    };

    void refresh();
    void poll();

    nc::ExtensionContext links_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<ui::ViewController> root_;
    std::vector<std::shared_ptr<Shown>> shown_;
    uint64_t stamp_ = 0;
    std::vector<wk::WidgetConfiguration> placements_;
};

}  // namespace orv::widgets
