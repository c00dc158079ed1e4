#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Geometry.h"
#include "platform/today/ExtensionContext.h"
#include "platform/today/WidgetProviding.h"
#include "platform/ui/ApplicationDelegate.h"

namespace ui {
class ViewController;
class Window;
}  // namespace ui

namespace nc {

class TodayHostViewController;

// The platform's Today view for one widget extension: it makes the principal controller the
// extension's bundle names ("NSExtension" → "NSExtensionPrincipalClass", registered by that
// class name), hands it its context, and shows it under the platform's header, sized to its
// preferred content size within the active mode's maximum. It runs under the headless host
// (virtual clock and its commands) or, with a display, in a window W points wide.
//
// Commands beside the headless host's:
//   widget-mode compact|expanded   the user changes the mode; the widget is told
//                                  (widgetActiveDisplayModeDidChange) before the answer
//   widget-update                  asks the widget to update: "ok newData|noData|failed" once
//                                  its completion ran
//   widget-size                    "ok WxH of WxH MODE": the widget's size, the mode's maximum
//   widget-open URL                the widget's context opens the link
// A change of protected data posts kProtectedDataWillBecomeUnavailableNotification or
// kProtectedDataDidBecomeAvailableNotification on the main thread.
class TodayHost : public ui::ApplicationDelegate {
public:
    struct Options {
        std::string principalClassName;
        std::string title;
        ExtensionContext::Host context;
        // The mode the user picks at launch (`--mode compact|expanded`); compact without one.
        std::optional<DisplayMode> initialMode;
    };

    explicit TodayHost(Options options);
    ~TodayHost() override;

    // The host of the running extension, null before launch.
    static std::shared_ptr<TodayHost> current();
    // Adds the widget commands to `ui::HostCommands`.
    static void registerCommands();
    // An extension program's entry: `PROGRAM [--record-links] [--mode compact|expanded] [the
    // headless host's options]`
    // with the bundle of `extensionName` (fnd::ExtensionBundle).
    static int main(int argc, char** argv, const std::string& extensionName);

    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override;
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                  const fnd::Value& options) override;
    void applicationProtectedDataWillBecomeUnavailable(ui::Application& application) override;
    void applicationProtectedDataDidBecomeAvailable(ui::Application& application) override;

    // The user's mode change; an error text when the widget cannot take the mode.
    std::string changeMode(DisplayMode mode);
    // Asks the widget to update and settles until its completion ran (at most `settleRounds`
    // times); none when it never did.
    std::optional<UpdateResult> performUpdate(const std::function<void()>& settle,
                                              int settleRounds = 20);
    fnd::Size widgetSize() const;

    const std::shared_ptr<ExtensionContext>& context() const { return context_; }
    std::shared_ptr<ui::ViewController> principal() const;
    WidgetProviding* widget() const;

private:
    Options options_;
    std::shared_ptr<ExtensionContext> context_;
    std::shared_ptr<TodayHostViewController> root_;
    std::shared_ptr<ui::Window> window_;
};

}  // namespace nc
