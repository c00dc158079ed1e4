/*
 * Runs one widget extension as a program of its own. main() reads the arguments, settles bundle
 * and data folder, registers the widget commands, picks a window or headless host and hands
 * ui::ApplicationMain a factory for the delegate. At launch the delegate builds the context, the
 * principal controller, the root controller that takes both, and last the window. The header's
 * button, --mode and the widget-mode command all go through changeMode(), so the same check guards
 * each of them. The active and largest modes live in the ExtensionContext, which the delegate and
 * the root controller share.
 */
#include "platform/today/TodayHost.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstdlib>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/ExtensionBundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/today/TodayHostViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Environment.h"
#include "platform/ui/HostCommands.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/host/gtk/WindowHost.h"
#include "platform/ui/host/headless/HeadlessHost.h"

namespace nc {
namespace today_host {

constexpr const char* kRecordLinksOption = "--record-links";
constexpr const char* kModeOption = "--mode";

// The cast drops the fraction instead of rounding, so 359.6 by 110 reads "359x110".
std::string sizeText(const fnd::Size& size) {
    const auto whole = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return whole(size.width) + "x" + whole(size.height);
}

// Null while no application exists, and also when the application's delegate is of another type,
// so callers must check the result.
std::shared_ptr<TodayHost> runningHost() {
    auto application = ui::Application::sharedApplication();
    return application ? std::dynamic_pointer_cast<TodayHost>(application->delegate()) : nullptr;
}

// The principal class the bundle names: NSExtension → NSExtensionPrincipalClass.
std::string principalClassName(const fnd::Bundle& bundle) {
    // Both levels may be absent: a missing or non-dictionary NSExtension, or a missing key inside
    // it, gives an empty name, and the launch then has its plain controller to fall back on.
    const fnd::Value& extension = bundle.objectForInfoDictionaryKey("NSExtension");
    const fnd::Value* name = extension.isDictionary() ? extension.find("NSExtensionPrincipalClass")
                                                      : nullptr;
    return name != nullptr ? name->stringOr("") : "";
}

// The window for the desktop: as wide as the Today view (the widget's W plus the margins),
// high enough for the expanded widget under the header. Its lines of standard input reach the
// headless host's commands.
std::shared_ptr<ui::ApplicationHost> makeWindowHost(const ui::HeadlessHost::Options& options,
                                                    const std::string& title) {
    // This headless host is made for its command interpreter: the window host is what gets
    // returned. The lambda below holds a shared pointer, so the interpreter lives as long as the
    // window keeps its controlLine.
    auto commands = std::make_shared<ui::HeadlessHost>(options, STDIN_FILENO, stdout);
    const bool pad = options.pad || fnd::Device::isPad();
    ui::gtk::WindowHost::Options window;
    window.title = title;
    window.controlLine = [commands](const std::string& line) { return commands->execute(line); };
    const double width = pad ? 768 : 375;
    // Without the margins and header the height is the expanded maximum that ExtensionContext
    // gives, 720 on a pad and 616 on a phone. These numbers and the 768 and 375 above must change
    // together with the ones there.
    window.size = fnd::Size{width, TodayHostViewController::kMargin * 2 +
                                       TodayHostViewController::kHeaderHeight + (pad ? 720 : 616)};
    return std::make_shared<ui::gtk::WindowHost>(std::move(window));
}

// The application's data folder as the application finds it: --data, else ORVANE_HOME, else
// for an installed program (its bundle in ../share/orvane) the user's data folder
// ($XDG_DATA_HOME/orvane, ~/.local/share/orvane), else ./orvane-data.
std::filesystem::path applicationDataFolder(int argc, char** argv,
                                            const std::filesystem::path& executable) {
    // The default root is recognised by comparing paths, so the literal here has to match what
    // resolveRoot() yields when neither --data nor ORVANE_HOME names a folder. If the two drift
    // apart, the installed program's user folder is never reached.
    const auto resolved = fnd::Sandbox::resolveRoot(argc, argv);
    const bool named = resolved != std::filesystem::path(".") / "orvane-data";
    std::error_code ec;
    // An executable at /usr/bin/NAME looks for /usr/share/orvane/Info.plist. An empty path, left
    // when the executable's link could not be read, counts as not installed; with the error code a
    // failing lookup gives false rather than an exception.
    const bool installed =
        !executable.empty() &&
        std::filesystem::is_regular_file(
            executable.parent_path().parent_path() / "share" / "orvane" / "Info.plist", ec);
    if (named || !installed) {
        return resolved;
    }
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and HOME is tried
    // next.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        return std::filesystem::path(data) / "orvane";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "orvane";
    }
    return resolved;
}

}  // namespace today_host

TodayHost::TodayHost(Options options) : options_(std::move(options)) {}

TodayHost::~TodayHost() = default;

std::shared_ptr<TodayHost> TodayHost::current() {
    return today_host::runningHost();
}

// Lists the application callbacks this class overrides. An override added later has to be named
// here too, or the application is told that the delegate does not handle it.
bool TodayHost::respondsToCallback(ui::ApplicationDelegateCallback callback) const {
    using Callback = ui::ApplicationDelegateCallback;
    return callback == Callback::DidFinishLaunchingWithOptions ||
           callback == Callback::ProtectedDataWillBecomeUnavailable ||
           callback == Callback::ProtectedDataDidBecomeAvailable;
}

bool TodayHost::applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                         const fnd::Value& /*options*/) {
    // A launch on a locked device (--locked): the widget finds the files unreadable from the start.
    if (!application.isProtectedDataAvailable()) {
        fnd::ProtectedData::setAvailable(false);
    }
    // Works on a copy, so the hook that captures this host goes into the context alone and
    // options_ stays as it was given.
    auto host = options_.context;
    host.largestModeChanged = [this] {
        // The widget may set its largest mode as soon as it has the context, before root_ exists.
        // Nothing is lost by skipping that call, since the root controller lays itself out when
        // its view loads.
        if (root_) {
            root_->updateLayout();
        }
    };
    // Made before the principal controller, which receives it below ahead of the window loading
    // any view. A widget can therefore already use its context while its own view loads.
    context_ = std::make_shared<ExtensionContext>(std::move(host));
    auto object = fnd::ClassRegistry::shared().makeObject(options_.principalClassName);
    auto principal = std::dynamic_pointer_cast<ui::ViewController>(object);
    if (!principal) {
        std::fprintf(stderr, "today host: no controller class \"%s\"\n",
                     options_.principalClassName.c_str());
        principal = ui::create<ui::ViewController>();
    }
    if (auto* widget = dynamic_cast<WidgetProviding*>(principal.get())) {
        widget->setExtensionContext(context_);
    }
    root_ = ui::create<TodayHostViewController>(principal, context_, options_.title);
    // The button flips whatever mode is active at the tap. The answer is dropped, as a refused
    // change leaves mode and layout untouched.
    root_->setToggleAction([this] {
        changeMode(context_->widgetActiveDisplayMode() == DisplayMode::expanded
                       ? DisplayMode::compact
                       : DisplayMode::expanded);
    });
    window_ = ui::create<ui::Window>();
    window_->setRootViewController(root_);
    window_->makeKeyAndVisible();
    // The widget has offered its modes by now (its view loaded with the window).
    if (options_.initialMode && *options_.initialMode != context_->widgetActiveDisplayMode()) {
        // Reached for --mode expanded on a fresh context, which starts compact; --mode compact
        // normally changes nothing. A refusal is printed and the launch goes on in the mode it
        // had. The answer's "ok" prefix is the only sign of success.
        const std::string error = changeMode(*options_.initialMode);
        if (error.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "today host: %s\n", error.c_str());
        }
    }
    return true;
}

// The foundation's state follows the application's, and posting its notification is what the
// widget observes; the notification is posted also when the state was set already (a launch
// while locked).
void TodayHost::applicationProtectedDataWillBecomeUnavailable(ui::Application& /*application*/) {
    if (fnd::ProtectedData::isAvailable()) {
        // Changing the state ends the callback here; the post below serves the case where the
        // state was already false, as after a launch while locked.
        fnd::ProtectedData::setAvailable(false);
        return;
    }
    fnd::NotificationCenter::defaultCenter().post(fnd::kProtectedDataWillBecomeUnavailableNotification);
}

void TodayHost::applicationProtectedDataDidBecomeAvailable(ui::Application& /*application*/) {
    if (!fnd::ProtectedData::isAvailable()) {
        fnd::ProtectedData::setAvailable(true);
        return;
    }
    fnd::NotificationCenter::defaultCenter().post(fnd::kProtectedDataDidBecomeAvailableNotification);
}

std::shared_ptr<ui::ViewController> TodayHost::principal() const {
    return root_ ? root_->principal() : nullptr;
}

// Null before launch and for a principal that is not a WidgetProviding. The pointer is borrowed
// from the controller root_ holds, so it must not be kept beyond the host.
WidgetProviding* TodayHost::widget() const {
    return dynamic_cast<WidgetProviding*>(principal().get());
}

// Success answers "ok MODE", a refusal "error: ..." with nothing changed. Asking for the mode
// already active is not cut short: the widget is told again and the layout runs again.
std::string TodayHost::changeMode(DisplayMode mode) {
    if (!context_) {
        return "error: the widget has not launched";
    }
    if (mode == DisplayMode::expanded &&
        context_->widgetLargestAvailableDisplayMode() != DisplayMode::expanded) {
        return "error: the widget shows compact only";
    }
    // Set before the widget is told, so that a widget asking its context during the callback sees
    // the new mode. The layout comes last and thus counts a preferred size the widget sets in that
    // callback.
    context_->setWidgetActiveDisplayMode(mode);
    if (auto* provider = widget()) {
        provider->widgetActiveDisplayModeDidChange(mode,
                                                   context_->widgetMaximumSizeForDisplayMode(mode));
    }
    root_->updateLayout();
    return std::string("ok ") + displayModeName(mode);
}

// Gives none both when the principal is no WidgetProviding and when no answer came within the
// rounds. A widget that answers inside widgetPerformUpdate() costs no round at all; without a
// settle function, nothing here lets a later answer arrive.
std::optional<UpdateResult> TodayHost::performUpdate(const std::function<void()>& settle,
                                                     int settleRounds) {
    auto* provider = widget();
    if (provider == nullptr) {
        return std::nullopt;
    }
    // One answer per update: a second call of the completion is a fault of the widget.
    auto answer = std::make_shared<std::optional<UpdateResult>>();
    // The completion shares ownership of the answer, so a widget may still call it after this
    // method has returned; that late result goes unread. Where asserts are compiled out, the first
    // answer stands and further ones are ignored.
    provider->widgetPerformUpdate([answer](UpdateResult result) {
        assert(!answer->has_value() && "widgetPerformUpdate completed twice");
        if (!answer->has_value()) {
            *answer = result;
        }
    });
    for (int round = 0; round < settleRounds && !answer->has_value(); ++round) {
        if (settle) {
            settle();
        }
    }
    // Runs with or without an answer, since the widget may have changed its preferred size along
    // the way.
    root_->updateLayout();
    return *answer;
}

fnd::Size TodayHost::widgetSize() const {
    return root_ ? root_->widgetSize() : fnd::Size{};
}

// The commands are static and outlive no particular host: withHost looks up the running one at
// each call, which lets main() register them before the application exists. Before launch they
// answer with an error.
void TodayHost::registerCommands() {
    auto& commands = ui::HostCommands::shared();
    const auto withHost = [](const std::function<std::string(TodayHost&, const ui::HostCommandCall&)>&
                                 body) {
        return [body](const ui::HostCommandCall& call) -> std::string {
            auto host = TodayHost::current();
            return host ? body(*host, call) : "error: no Today host runs";
        };
    };
    std::string error;
    commands.add({"widget-mode", "compact|expanded", 1, 1, false,
                  withHost([](TodayHost& host, const ui::HostCommandCall& call) -> std::string {
                      const std::string& mode = call.arguments[0];
                      if (mode != "compact" && mode != "expanded") {
                          return "error: usage: widget-mode compact|expanded";
                      }
                      return host.changeMode(mode == "expanded" ? DisplayMode::expanded
                                                                : DisplayMode::compact);
                  })},
                 &error);
    commands.add({"widget-update", "", 0, 0, false,
                  withHost([](TodayHost& host, const ui::HostCommandCall& call) -> std::string {
                      // Uses the default of 20 settle rounds, with the settle function the
                      // command's caller supplies.
                      const auto result = host.performUpdate(call.settle);
                      if (!result) {
                          return "error: the widget did not complete its update";
                      }
                      return std::string("ok ") + updateResultName(*result);
                  })},
                 &error);
    commands.add({"widget-size", "", 0, 0, false,
                  withHost([](TodayHost& host, const ui::HostCommandCall&) -> std::string {
                      // With a screen 375 wide, compact mode and a preferred height of 80, the
                      // answer is "ok 359x80 of 359x110 compact"; with no preferred height it is
                      // "ok 359x110 of 359x110 compact".
                      const DisplayMode mode = host.context()->widgetActiveDisplayMode();
                      return "ok " + today_host::sizeText(host.widgetSize()) + " of " +
                             today_host::sizeText(
                                 host.context()->widgetMaximumSizeForDisplayMode(mode)) +
                             " " + displayModeName(mode);
                  })},
                 &error);
    commands.add({"widget-open", "URL", 1, 1, true,
                  withHost([](TodayHost& host, const ui::HostCommandCall& call) -> std::string {
                      bool started = false;
                      // Capturing a local by reference works because openURL() runs its completion
                      // before it returns. If it ever answered later, this would need shared state
                      // as in performUpdate(). A recorded link counts as started.
                      host.context()->openURL(call.arguments[0],
                                              [&started](bool done) { started = done; });
                      return started ? "ok" : "error: the application could not be started";
                  })},
                 &error);
    if (!error.empty()) {
        std::fprintf(stderr, "today host: %s\n", error.c_str());
    }
}

// Returns 2 for bad arguments, 1 when the extension's bundle is missing, and otherwise what
// ui::ApplicationMain returns.
int TodayHost::main(int argc, char** argv, const std::string& extensionName) {
    // The extension's files are the user's alone, as the application's are.
    ::umask(077);
    fnd::RunLoop::main().bindCurrentThread();
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    if (const char* idiom = std::getenv("ORVANE_DEVICE_IDIOM")) {
        const auto parsed = fnd::Device::idiomFromString(idiom);
        // An idiom that is not recognised leaves the device's own. This comes before the window
        // size is chosen, which depends on it.
        if (parsed != fnd::UserInterfaceIdiom::Unspecified) {
            fnd::Device::setUserInterfaceIdiom(parsed);
        }
    }
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string()
                                          : "extension";
    std::vector<std::string> arguments;
    bool recordLinks = false;
    std::optional<DisplayMode> initialMode;
    // Takes out the two options of this program and passes the rest to the headless host's parser,
    // which would otherwise meet options that are not its own.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == today_host::kRecordLinksOption) {
            recordLinks = true;
        } else if (argument == today_host::kModeOption) {
            // Steps over the value as well, so it is not passed on. A trailing --mode with no
            // value gives an empty mode and ends in the usage error.
            const std::string mode = i + 1 < argc ? argv[++i] : "";
            if (mode != "compact" && mode != "expanded") {
                std::fprintf(stderr, "%s: --mode takes compact or expanded\n", program.c_str());
                return 2;
            }
            initialMode = mode == "expanded" ? DisplayMode::expanded : DisplayMode::compact;
        } else {
            arguments.emplace_back(argv[i]);
        }
    }
    std::string optionError;
    auto options = ui::HeadlessHost::parseArguments(arguments, optionError);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n%s [--record-links]\n", program.c_str(), optionError.c_str(),
                     ui::HeadlessHost::usage());
        return 2;
    }
    // Has to precede the mainBundle() call below, from which the principal class and the title are
    // read.
    if (!fnd::ExtensionBundle::useAsMainBundle(extensionName)) {
        std::fprintf(stderr, "%s: the bundle of the extension \"%s\" is missing\n", program.c_str(),
                     extensionName.c_str());
        return 1;
    }
    std::error_code ec;
    // The link names the running file itself, where argv[0] may be a bare command name. On failure
    // the path is empty, and the data folder is then resolved as for a program that is not
    // installed.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    // The same data folder as the application's, so that both meet in AppGroups/<id>/.
    const auto root = today_host::applicationDataFolder(argc, argv, executable);
    fnd::Sandbox::setRoot(root);

    auto& bundle = fnd::Bundle::mainBundle();
    Options hostOptions;
    hostOptions.principalClassName = today_host::principalClassName(bundle);
    hostOptions.title = bundle.objectForInfoDictionaryKey("CFBundleDisplayName").stringOr(program);
    // Made absolute because the path is handed to another program on its command line.
    hostOptions.context.dataFolder = std::filesystem::absolute(root, ec);
    hostOptions.context.program = ExtensionContext::applicationProgram(executable);
    hostOptions.context.recordLinks = recordLinks;
    hostOptions.context.output = stdout;
    hostOptions.initialMode = initialMode;

    ui::HeadlessHost::reserveCommandWords();
    registerCommands();

    std::printf("%s: data folder %s\n", hostOptions.title.c_str(), root.c_str());
    // Flushed at once, so a reader on a pipe sees the line before the application starts running.
    std::fflush(stdout);
    // A snapshot or a set clock start forces the headless host even where a display exists.
    const bool windowed = !options->headless && !options->snapshot && !options->clockStart &&
                          ui::gtk::WindowHost::displayAvailable();
    ui::setApplicationHost(
        windowed ? today_host::makeWindowHost(*options, hostOptions.title)
                 : std::make_shared<ui::HeadlessHost>(*options, STDIN_FILENO, stdout));
    return ui::ApplicationMain(argc, argv,
                               [hostOptions] { return std::make_shared<TodayHost>(hostOptions); });
}

}  // namespace nc
