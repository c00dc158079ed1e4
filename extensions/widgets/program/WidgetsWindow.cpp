/*
 * Stacks a button for each placed widget that has a size in one column and keeps the column
 * current by polling. The static entry point picks a host and hands the application a factory for
 * the delegate; the launch callback then builds the window, draws once and starts the timer. Each
 * refresh throws the old buttons away and requests new timelines, whose renderings come back
 * through a callback that fills in a button's picture and link. The stamp and placements saved by
 * a refresh are what the next poll compares against.
 */
#include "extensions/widgets/program/WidgetsWindow.h"

#include <unistd.h>

#include <cstdio>

#include "extensions/widgets/program/WidgetsCommand.h"
#include "extensions/widgets/views/GoalsWidget.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/host/gtk/WindowHost.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "platform/widgetkit/WidgetCenter.h"
#include "platform/widgetkit/WidgetFamilySize.h"

namespace orv::widgets {

WidgetsWindow::WidgetsWindow(nc::ExtensionContext::Host links) : links_(std::move(links)) {}

bool WidgetsWindow::respondsToCallback(ui::ApplicationDelegateCallback callback) const {
    return callback == ui::ApplicationDelegateCallback::DidFinishLaunchingWithOptions;
}

bool WidgetsWindow::applicationDidFinishLaunchingWithOptions(ui::Application& /*application*/,
                                                             const fnd::Value& /*options*/) {
    root_ = ui::create<ui::ViewController>();
    root_->view()->setBackgroundColor(cg::Color(0.85, 0.86, 0.88));
    window_ = ui::create<ui::Window>();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    // This first refresh also records the stamp and placements, so the first poll has real values
    // to compare with.
    refresh();
    fnd::DispatchQueue::main().asyncAfter(kPollSeconds, [this] { poll(); });
    return true;
}

void WidgetsWindow::poll() {
    // Either difference is enough: the stamp shows a reload that left the placements as they were,
    // the list shows a placement edited without a new stamp.
    if (wk::WidgetCenter::reloadStamp() != stamp_ ||
        wk::WidgetConfigurationStore().configurations() != placements_) {
        refresh();
    }
    // The delayed work runs once, so each poll must queue the next; without this line the watching
    // would end after one look.
    fnd::DispatchQueue::main().asyncAfter(kPollSeconds, [this] { poll(); });
}

void WidgetsWindow::refresh() {
    // The stamp is read before the placements and the drawing. A reload that lands in between
    // leaves a newer stamp behind, so the next poll refreshes again; if it were read last, that
    // reload would be missed.
    stamp_ = wk::WidgetCenter::reloadStamp();
    placements_ = wk::WidgetConfigurationStore().configurations();
    for (const auto& shown : shown_) {
        shown->button->removeFromSuperview();
    }
    shown_.clear();

    double top = kMargin;
    for (const wk::WidgetConfiguration& configuration : placements_) {
        const auto size = wk::familySize(configuration.family, fnd::UserInterfaceIdiom::Phone);
        if (!size) {
            // A family with no phone size gets no button and takes no room in the column.
            continue;
        }
        auto shown = std::make_shared<Shown>();
        shown->configuration = configuration;
        shown->button = ui::create<ui::Button>(
            fnd::Rect(kMargin, top, size->size.width, size->size.height));
        shown->button->setAccessibilityIdentifier("widget." + configuration.identifier);
        // Both callbacks below hold the record weakly. The record owns the button, so an action
        // that owned the record would form a cycle and keep both alive after shown_ is cleared.
        std::weak_ptr<Shown> weak = shown;
        shown->button->addAction(ui::ControlEvent::TouchUpInside, [this, weak] {
            auto tapped = weak.lock();
            if (tapped && !tapped->link.empty()) {
                links_.openURL(tapped->link);
            }
        });
        root_->view()->addSubview(shown->button);
        shown_.push_back(shown);
        // The first button starts at 16; if it is 170 high, the next starts at 16 + 170 + 16 =
        // 202.
        top += size->size.height + kMargin;

        SelectGoalIntent intent;
        (void)intent.setParametersJSON(configuration.intentParameters);
        const wk::WidgetHost<GoalsEntry, SelectGoalIntent> host(GoalsWidget::makeProvider(),
                                                               GoalsWidget::content);
        host.request(wk::WidgetRequest::timeline, intent, configuration.family,
                     fnd::UserInterfaceIdiom::Phone, [weak](auto rendering) {
                         // A rendering may arrive after a later refresh has cleared shown_; the
                         // lock then fails and the late result is dropped. With no rendering the
                         // link stays empty, so a tap does nothing.
                         auto drawn = weak.lock();
                         if (!drawn || !rendering) {
                             return;
                         }
                         drawn->button->setImage(rendering->image, ui::ControlStates::Normal);
                         drawn->link = rendering->widgetURL.value_or("");
                         std::printf("drawn %s %s\n", drawn->configuration.identifier.c_str(),
                                     WidgetsCommand::describeEntry(rendering->entry).c_str());
                         std::fflush(stdout);
                     });
    }
}

int WidgetsWindow::run(bool headless, bool recordLinks, const char* program) {
    nc::ExtensionContext::Host links;
    std::error_code ec;
    // Given an error code, the filesystem calls return an empty path on failure instead of
    // throwing.
    links.dataFolder = std::filesystem::absolute(fnd::Sandbox::root(), ec);
    links.program = nc::ExtensionContext::applicationProgram(
        std::filesystem::read_symlink("/proc/self/exe", ec));
    links.recordLinks = recordLinks;
    links.output = stdout;

    ui::HeadlessHost::Options options;
    options.headless = headless;
    options.dataFolder = fnd::Sandbox::root();
    ui::HeadlessHost::reserveCommandWords();
    if (!headless && ui::gtk::WindowHost::displayAvailable()) {
        // In the window form this host only executes control lines; the closure below shares
        // ownership of it, so it outlives this block.
        auto commands = std::make_shared<ui::HeadlessHost>(options, STDIN_FILENO, stdout);
        ui::gtk::WindowHost::Options window;
        window.title = "Orvane widgets";
        window.controlLine = [commands](const std::string& line) {
            return commands->execute(line);
        };
        // The width is 364 + 2 * 16 = 396, which leaves the margin on both sides of a widget 364
        // wide.
        window.size = fnd::Size{364 + 2 * kMargin, 600};
        ui::setApplicationHost(std::make_shared<ui::gtk::WindowHost>(std::move(window)));
    } else {
        ui::setApplicationHost(std::make_shared<ui::HeadlessHost>(options, STDIN_FILENO, stdout));
    }
    char* argv[] = {const_cast<char*>(program), nullptr};
    return ui::ApplicationMain(1, argv,
                               [links] { return std::make_shared<WidgetsWindow>(links); });
}

}  // namespace orv::widgets
