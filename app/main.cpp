// The program entry: prepares the data folder, the logs and the app-wide
// settings, then hands over to the launch sequence.

#include <cstdio>
#include <memory>
#include <string>

#include "app/Common/Logger/LogFramework.h"
#include "app/Common/Logger/OVDefaultLoggerConfigurator.h"
#include "app/Common/Logger/OVLog.h"
#include "app/Common/OVUserDefaults/OVUserDefaults.h"
#include "app/Common/OVUserDefaults/OVUserDefaultsFile.h"
#include "app/banking/core/OVOnlineBankingLoggerConfigurator.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

int main(int argc, char** argv) {
    fnd::RunLoop::main().bindCurrentThread();

    const auto root = fnd::Sandbox::resolveRoot(argc, argv);
    fnd::Sandbox::setRoot(root);

    orv::OVLogService::sharedInstance().configureLoggers(
        {std::make_shared<orv::OVDefaultLoggerConfigurator>(),
         std::make_shared<orv::OVOnlineBankingLoggerConfigurator>()});

    auto& bundle = fnd::Bundle::mainBundle();
    const std::string version =
        bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").stringOr("?");
    OV_LOG_INFO("AppDelegate: Start Orvane " + version + " with data folder " + root.string());

    auto& defaults = orv::OVUserDefaults::standardUserDefaults();

    fnd::RunLoop::main().runUntilIdle();
    // Settings writes run off the main thread; let them land before exit.
    if (auto file = std::dynamic_pointer_cast<orv::OVUserDefaultsFile>(defaults.storage())) {
        file->waitForPendingWork();
    }
    orv::LogFramework::sharedInstance().flush();
    std::printf("Orvane %s: data folder %s\n", version.c_str(), root.c_str());
    return 0;
}
