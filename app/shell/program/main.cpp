// The program entry: prepares the data folder and the logs, registers what
// the libraries reach through hooks, then runs the application with its
// delegate (which restores the theme and opens the profile list and the last
// profile) until it quits: in a desktop window where a display exists,
// otherwise (and with --headless, --snapshot or --clock-start) under the headless host.

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/program/AppStartup.h"
#include "app/shell/program/ICloudShellHooks.h"
#include "app/shell/program/OnlineBankingShellHooks.h"
#include "app/shell/program/ProgramCloudCommands.h"
#include "app/shell/program/TwoFactorShellHooks.h"
#include "app/shell/program/ProgramPlaidCommands.h"
#include "app/shell/program/ProgramSaltedgeCommands.h"
#include "app/shell/program/ProgramCommands.h"
#include "app/core/foundation/log/LogFramework.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "platform/ui/host/headless/HeadlessHost.h"
#include "app/domain/import/ofx/RunningImports.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/CloudServicesConfig.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/shell/app/lock/TestsEnvironmentHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/themes/ThemeManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/TextMeasurer.h"
#include "platform/foundation/TimerScheduler.h"
#include "platform/foundation/URLSession.h"
#include "platform/foundation/WorkerPool.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/graphics/PangoTextMeasurer.h"
#include "platform/ui/ApplicationMain.h"
#include "platform/ui/Environment.h"
#include "platform/ui/StandInSharing.h"
#include "platform/ui/UniversalLinks.h"
#include "platform/ui/host/gtk/WindowHost.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/web/HeadlessBrowser.h"
#include "platform/web/OpenURLChannel.h"
#include "platform/web/WebAuthenticationSession.h"
#include "platform/web/WebViewConfiguration.h"

extern char** environ;

namespace {

// The process's environment as the test-harness handler reads it.
fnd::Value::Dictionary processEnvironment() {
    fnd::Value::Dictionary environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        const size_t equals = text.find('=');
        if (equals != std::string::npos) {
            environment[text.substr(0, equals)] = fnd::Value(text.substr(equals + 1));
        }
    }
    return environment;
}

// Where the data lives: --data, else ORVANE_HOME, else for an installed program the user's
// data folder ($XDG_DATA_HOME/orvane, ~/.local/share/orvane), else ./orvane-data.
std::filesystem::path dataFolder(int argc, char** argv) {
    const auto resolved = fnd::Sandbox::resolveRoot(argc, argv);
    const bool named = resolved != std::filesystem::path(".") / "orvane-data";
    if (named || !fnd::Bundle::installedBundleFolder()) {
        return resolved;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        return std::filesystem::path(data) / "orvane";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local" / "share" / "orvane";
    }
    return resolved;
}

// The files File > Open offers and the window takes when dropped: those the application
// delegate routes (statements, backups, the older editions' transfer files).
std::vector<ui::gtk::DesktopFiles::FileType> openableFiles() {
    std::vector<std::string> transfer;
    for (const char* extension : orv::AppDelegate::kTransferFileExtensions) {
        transfer.emplace_back(extension);
    }
    return {{"Statements (OFX, QFX, CSV)", {"ofx", "qfx", "csv"}},
            {"Backups", {"back"}},
            {"Transfers from older editions", transfer}};
}

// The window host, for the desktop: the title and icon from the bundle; commands still reach
// the application on standard input (as the headless host takes them), and the picture's
// place in the window is printed once it is first drawn. The window is a tablet's unless
// --device (or ORVANE_DEVICE_IDIOM) names the phone: its size then decides between the
// tablet's full layout and the compact one of its split screen.
std::shared_ptr<ui::ApplicationHost> makeWindowHost(const ui::HeadlessHost::Options& options) {
    auto& bundle = fnd::Bundle::mainBundle();
    const bool idiomNamed = options.deviceNamed || std::getenv("ORVANE_DEVICE_IDIOM") != nullptr;
    if (options.pad || (!idiomNamed && !fnd::Device::isPad())) {
        fnd::Device::setUserInterfaceIdiom(fnd::UserInterfaceIdiom::Pad);
        ui::Environment::setCurrent(ui::Environment::pad());
    }

    auto commands = std::make_shared<ui::HeadlessHost>(options, STDIN_FILENO, stdout);
    ui::gtk::WindowHost::Options window;
    window.applicationId = bundle.bundleIdentifier();
    window.title = options.title.value_or(
        bundle.objectForInfoDictionaryKey("CFBundleDisplayName").stringOr("Orvane"));
    window.iconName = "orvane";
    window.controlLine = [commands](const std::string& line) { return commands->execute(line); };
    window.firstFrame = [](int x, int y, int scale) {
        std::printf("window %d %d scale %d\n", x, y, scale);
        std::fflush(stdout);
    };
    window.stateFolder = fnd::Sandbox::library() / "Preferences" / "Window";
    window.size = options.size;
    window.openableFiles = openableFiles();
    return std::make_shared<ui::gtk::WindowHost>(std::move(window));
}

// Whether the bundle holds every theme package. Without them the interface has no colours or
// pictures (amounts drawn invisibly, tab bars without icons, empty charts), so the program
// refuses to start and says which packages are missing and how the build makes them.
bool bundleHasThemePackages(const fnd::Bundle& bundle) {
    const auto missing = orv::ThemeManager::missingPackages(bundle);
    if (missing.empty()) {
        return true;
    }
    std::string names;
    for (const auto& name : missing) {
        names += (names.empty() ? "" : ", ") + name;
    }
    std::fprintf(stderr,
                 "orvane: the resources at %s lack the theme packages %s.\n"
                 "The build draws and packs them into the bundle it assembles: build with "
                 "./scripts/build and start build/app/orvane (./scripts/run does both), or set "
                 "ORVANE_RESOURCES to a build folder's resources.\n",
                 bundle.bundlePath().c_str(), names.c_str());
    return false;
}

// `--open-url URL`, the desktop's scheme handler: the URL goes to the instance running on the
// data folder. Answers the exit status when that is all this start does (0 delivered, 2 a URL
// the program does not take); none when no instance runs, and this start becomes it.
std::optional<int> handOverLink(const std::filesystem::path& root, const std::string& url,
                                const std::vector<std::string>& schemes) {
    // An https address is the running instance's to judge (its associated addresses come with
    // its settings).
    const bool web = url.compare(0, 8, "https://") == 0 && url.size() <= web::OpenURLChannel::kMaximumURLLength;
    if (!web && !web::OpenURLChannel::acceptable(url, schemes)) {
        std::fprintf(stderr, "orvane: --open-url: %s is no link this program takes (at most %zu bytes, "
                             "of a scheme it declares)\n",
                     web::loggableURL(url).c_str(), web::OpenURLChannel::kMaximumURLLength);
        return 2;
    }
    std::string error;
    switch (web::OpenURLChannel::send(root, url, &error)) {
        case web::OpenURLChannel::SendResult::delivered:
            return 0;
        case web::OpenURLChannel::SendResult::refused:
            std::fprintf(stderr, "orvane: --open-url: %s\n", error.c_str());
            return 2;
        case web::OpenURLChannel::SendResult::noInstance:
            // Which web addresses the program takes comes with its settings, read only once it
            // runs: with no instance to judge it, a web link starts nothing.
            if (web) {
                std::fprintf(stderr, "orvane: --open-url: %s is a web link and no instance runs on "
                                     "this data folder to take it\n",
                             web::loggableURL(url).c_str());
                return 2;
            }
            break;
    }
    return std::nullopt;
}

// How long the exit waits for the background queues to finish their work.
constexpr double kBackgroundWorkAtExitSeconds = 30.0;

}  // namespace

int main(int argc, char** argv) {
    // Everything the program writes holds the user's data: files and folders it makes are the
    // user's alone (0600 / 0700), whatever the writer (SQLite, the drawing and archive
    // libraries) asks for.
    ::umask(077);
    fnd::RunLoop::main().bindCurrentThread();
    // Text is measured as it is drawn, from every thread.
    fnd::TextMeasurer::setShared(std::make_shared<cg::PangoTextMeasurer>());
    orv::AppStartup::configureDevice();

    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string optionError;
    auto options = ui::HeadlessHost::parseArguments(arguments, optionError);
    if (!options) {
        std::fprintf(stderr, "orvane: %s\n%s\n", optionError.c_str(), ui::HeadlessHost::usage());
        return 2;
    }
    if (!bundleHasThemePackages(fnd::Bundle::mainBundle())) {
        return 1;
    }

    const auto root = dataFolder(argc, argv);
    const auto urlSchemes = web::bundleURLSchemes(fnd::Bundle::mainBundle());
    if (options->openURL) {
        if (const auto status = handOverLink(root, *options->openURL, urlSchemes)) {
            return *status;
        }
    }
    fnd::Sandbox::setRoot(root);

    orv::AppDelegate::configureLoggers();
    orv::AppDelegate::installUncaughtExceptionHandler();

    auto& bundle = fnd::Bundle::mainBundle();
    const std::string version =
        bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringOr("?");
    OV_LOG_INFO("AppDelegate: Start Orvane " + version + " with data folder " + root.string());
    orv::AppStartup::registerServices();
    // The host's command words first, so that no program command can take one.
    ui::HeadlessHost::reserveCommandWords();
    orv::ProgramCommands::registerAll();
    orv::registerCloudCommands();
    orv::registerTwoFactorShellHooks();
    orv::registerPlaidCommands();
    orv::registerSaltedgeCommands();
    orv::TestsEnvironmentHandler::handleAppArgs(arguments, processEnvironment());

    auto& defaults = orv::OVUserDefaults::standardUserDefaults();
    if (options->cloudConfig) {
        const std::string error = orv::CloudServicesConfig::apply(*options->cloudConfig, defaults);
        if (!error.empty()) {
            std::fprintf(stderr, "orvane: --cloud-config: %s\n", error.c_str());
            return 1;
        }
        // The key-value store follows the account and services just configured.
        fnd::UbiquitousKeyValueStore::resetDefaultStore();
    }
    orv::AppStartup::startPushDelivery();
    if (auto arHost = orv::ShellHooks::shared().arHost) {
        arHost->setArguments(argc, argv);
    }

    std::printf("Orvane %s: data folder %s\n", version.c_str(), root.c_str());
    std::fflush(stdout);
    const bool windowed =
        !options->headless && !options->snapshot && !options->clockStart &&
        ui::gtk::WindowHost::displayAvailable();
    if (!windowed) {
        // The device stand-in's share targets; a window offers the desktop's instead.
        ui::StandInSharing::install();
    }
    // A web sign-in opens the desktop's browser from a window, and runs headless otherwise.
    web::WebAuthenticationSession::setHost(
        {windowed ? web::WebAuthenticationForm::desktop : web::WebAuthenticationForm::headless,
         ""});
    ui::setApplicationHost(windowed ? makeWindowHost(*options)
                                    : std::make_shared<ui::HeadlessHost>(*options, STDIN_FILENO,
                                                                          stdout));
    // Web views hand their pages to the desktop's browser from a window; headless, they read
    // them, and pages the application opens at a loopback https address are followed as a
    // browser would, trusting the configured authority only.
    // The OAuth redirect address opens the application as a web link, not as an opened URL.
    ui::UniversalLinks::setAssociatedURLPrefixes({aws::CloudServices::value("PLAID_REDIRECT_URI")});
    web::WebViewConfiguration webViews;
    webViews.form = windowed ? web::WebViewForm::window : web::WebViewForm::headless;
    webViews.trustedCertificatesFile = aws::CloudServices::value(aws::CloudServices::kCAFileKey);
    web::WebViewConfiguration::setHostDefault(webViews);
    std::shared_ptr<web::HeadlessBrowser> headlessBrowser;
    if (!windowed) {
        headlessBrowser = web::HeadlessBrowser::install(urlSchemes, webViews);
    }
    // Links the desktop hands to this data folder's instance, and the one this start came with.
    std::string linksError;
    auto links = web::OpenURLChannel::listen(
        root, urlSchemes,
        [](const std::string& url) {
            OV_LOG_INFO("AppDelegate: link handed over: " + web::loggableURL(url));
            web::openURLInApplication(url);
        },
        &linksError);
    if (!links) {
        OV_LOG_WARN("AppDelegate: links from the desktop do not reach this instance: " + linksError);
    }
    if (options->openURL) {
        OV_LOG_INFO("AppDelegate: link to open at launch: " + web::loggableURL(*options->openURL));
        web::openURLInApplication(*options->openURL);
    }
    const int status = ui::ApplicationMain(argc, argv, [] { return orv::AppDelegate::create(); });

    // The open profile's maintenance runs on its load queue and may ask the main thread for
    // work; the main run loop turns until it is through, so no write is cut off at exit.
    auto accounts = orv::AccountDataProvider::sharedProvider();
    if (auto provider =
            accounts ? std::dynamic_pointer_cast<orv::DatabaseProvider>(accounts->dataProvider())
                     : nullptr) {
        auto maintained = std::make_shared<std::atomic<bool>>(false);
        provider->q_loadData()->async([maintained] { maintained->store(true); });
        fnd::RunLoop::main().runUntil([maintained] { return maintained->load(); }, 120.0);
    }
    fnd::RunLoop::main().runUntilIdle();
    // Work on the background queues (a screen's figures being computed, a page being read)
    // uses the program's statics, the calendars among them, which the exit destroys. Delayed
    // tasks not yet due are dropped, so that none starts during the exit; the main run loop
    // turns (work may ask the main thread for its part) until the work already started is
    // through, for a bounded time.
    // A bank load still running asks the relay for page after page: it is cancelled, and the
    // wait below also covers the replies still on their way (each is handed to a queue when
    // it comes, and its handler goes on with the load's objects).
    orv::shutDownCloudKitSyncAtExit();
    orv::cancelOnlineBankingLoadsAtExit();
    fnd::detail::TimerScheduler::shared().shutDown();
    const bool backgroundDone = fnd::RunLoop::main().runUntil(
        [] {
            return fnd::URLSession::transfersInFlight() == 0 &&
                   fnd::detail::WorkerPool::shared().isIdle();
        },
        kBackgroundWorkAtExitSeconds);
    // Settings writes run off the main thread; let them land before exit.
    if (auto file = std::dynamic_pointer_cast<orv::OVUserDefaultsFile>(defaults.storage())) {
        file->waitForPendingWork();
    }
    orv::LogFramework::sharedInstance().flush();
    // An import that did not stop while the application ended (it was asked to, and waited
    // for), or background work still running after the wait above, would run on while the exit
    // destroys what it uses: the process ends without that step; the database takes an open
    // transaction back at the next start.
    if (!backgroundDone || orv::RunningImports::runningCount() > 0) {
        std::_Exit(status);
    }
    return status;
}
