/*
 * Connects one AR host to its two users: the shell, through an adapter that implements ARHostHook,
 * and the report screens, through a provider function. Both keep the same shared pointer, so the
 * window state the shell asks for is that of the host the screens use.
 */
#include "app/shell/app/launch/ARHostRegistration.h"

#include "app/features/reports/ReportScreensHooks.h"
#include "app/features/ar/UnityFrameworkManager.h"
#include "app/shell/app/launch/ShellHooks.h"

namespace orv {
namespace {

// The shell's view of the host: the process values go to the host's class-wide store.
class UnityFrameworkHook : public ARHostHook {
public:
    explicit UnityFrameworkHook(std::shared_ptr<UnityFrameworkManager> host)
        : host_(std::move(host)) {}
    void setArguments(int argc, char** argv) override {
        UnityFrameworkManager::setGArgc(argc);
        UnityFrameworkManager::setGArgv(argv);
    }
    void setLaunchOptions(const fnd::Value& options) override {
        UnityFrameworkManager::setAppLaunchOpts(options);
    }
    bool isUnityWindowActive() const override { return host_->isUnityWindowActive(); }

private:
    std::shared_ptr<UnityFrameworkManager> host_;
};

}  // namespace

void registerARHost(std::shared_ptr<UnityFrameworkManager> host) {
    // The default is filled in before either registration, so neither of them can capture a null
    // argument.
    if (!host) {
        host = UnityFrameworkManager::sharedInstance();
    }
    ShellHooks::shared().arHost = std::make_shared<UnityFrameworkHook>(host);
    ReportScreensHooks::setARHostProvider([host] { return host; });
}

}  // namespace orv
