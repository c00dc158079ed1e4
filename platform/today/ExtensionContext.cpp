#include "platform/today/ExtensionContext.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/foundation/Device.h"
#include "platform/ui/Screen.h"

namespace nc {
namespace extension_context {

constexpr double kCompactHeight = 110;
constexpr double kExpandedPhoneHeight = 616;
constexpr double kExpandedPadHeight = 720;
// The Today view's margins beside a widget, both sides together.
constexpr double kWidgetSideMargins = 16;

// Starts `arguments` detached: the child leaves for a session of its own and a grandchild runs
// the program, so nothing of it waits on this process or becomes its zombie. Only the short-lived
// child is waited for. False when it could not be started.
bool startDetached(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            const int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
            }
            ::execv(argv[0], argv.data());
            const int error = errno;
            (void)!::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; an error number arrives otherwise.
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == 0;
}

}  // namespace extension_context

const char* displayModeName(DisplayMode mode) {
    return mode == DisplayMode::expanded ? "expanded" : "compact";
}

const char* updateResultName(UpdateResult result) {
    switch (result) {
        case UpdateResult::newData:
            return "newData";
        case UpdateResult::noData:
            return "noData";
        case UpdateResult::failed:
            return "failed";
    }
    return "failed";
}

ExtensionContext::ExtensionContext(Host host) : host_(std::move(host)), hasHost_(true) {}

void ExtensionContext::setWidgetLargestAvailableDisplayMode(DisplayMode mode) {
    if (mode == largest_) {
        return;
    }
    largest_ = mode;
    if (host_.largestModeChanged) {
        host_.largestModeChanged();
    }
}

fnd::Size ExtensionContext::widgetMaximumSizeForDisplayMode(DisplayMode mode) const {
    const double width =
        ui::Screen::mainScreen()->bounds().width() - extension_context::kWidgetSideMargins;
    if (mode == DisplayMode::compact) {
        return {width, extension_context::kCompactHeight};
    }
    return {width, fnd::Device::isPad() ? extension_context::kExpandedPadHeight
                                        : extension_context::kExpandedPhoneHeight};
}

void ExtensionContext::openURL(const std::string& url, const std::function<void(bool)>& completion) {
    bool started = false;
    if (!hasHost_) {
        // Outside a host there is nothing to open the application with.
    } else if (host_.recordLinks) {
        std::fprintf(host_.output, "open-url %s\n", url.c_str());
        std::fflush(host_.output);
        started = true;
    } else {
        started = extension_context::startDetached({host_.program.string(), "--data",
                                                    host_.dataFolder.string(), "--open-url", url});
    }
    if (completion) {
        completion(started);
    }
}

std::filesystem::path ExtensionContext::applicationProgram(const std::filesystem::path& executable) {
    if (const char* named = std::getenv("ORVANE_PROGRAM"); named != nullptr && named[0] != '\0') {
        return named;
    }
    return executable.parent_path() / "orvane";
}

}  // namespace nc
