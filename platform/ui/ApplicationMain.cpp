/*
 * Starts the application in a fixed order: bind the calling thread as main, pick a host, let it
 * prepare, set the delegate, launch, then run the host and return its status. Without an installed
 * host, one that runs the main run loop is used. The installed host is shared state behind one
 * mutex.
 */
#include "platform/ui/ApplicationMain.h"

#include <mutex>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ApplicationDelegate.h"

namespace ui {
namespace {

// Runs the main run loop until RunLoop::stop().
class RunLoopApplicationHost final : public ApplicationHost {
public:
    int run(Application& /*application*/) override {
        fnd::RunLoop::main().run();
        return 0;
    }
};

std::mutex& applicationHostMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ApplicationHost>& installedApplicationHost() {
    static std::shared_ptr<ApplicationHost> host;
    return host;
}

}  // namespace

void setApplicationHost(std::shared_ptr<ApplicationHost> host) {
    std::lock_guard lock(applicationHostMutex());
    installedApplicationHost() = std::move(host);
}

int ApplicationMain(int /*argc*/, char** /*argv*/, const ApplicationDelegateFactory& makeDelegate,
                    fnd::Value launchOptions) {
    fnd::RunLoop::main().bindCurrentThread();
    std::shared_ptr<ApplicationHost> host;
    {
        // Only the copy is made under the lock, so a host may call setApplicationHost while it
        // runs without deadlock.
        std::lock_guard lock(applicationHostMutex());
        host = installedApplicationHost();
    }
    if (!host) {
        host = std::make_shared<RunLoopApplicationHost>();
    }
    auto application = Application::sharedApplication();
    host->prepare(*application);
    application->setDelegate(makeDelegate ? makeDelegate() : nullptr);
    application->finishLaunching(std::move(launchOptions));
    return host->run(*application);
}

}  // namespace ui
