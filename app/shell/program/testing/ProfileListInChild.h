#pragma once

// A child test process's own profile list of a data folder, opened as the program opens it.

#include <filesystem>
#include <memory>

#include "app/core/storage/AccountDataProvider.h"
#include "app/shell/program/AppStartup.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/ChildTestProcess.h"

namespace orv::testing {

// In a child test process of its own (the profile list stays open in the process that opened
// it): opens the profile list of the data folder named by the environment variable `variable`
// with the program's services registered, and answers it; none without a folder or a list.
inline std::shared_ptr<AccountDataProvider> openProfileListInChild(const char* variable,
                                                                   std::filesystem::path& data) {
    data = fnd::testing::childEnvironment(variable);
    if (data.empty()) {
        return nullptr;
    }
    fnd::RunLoop::main().bindCurrentThread();
    fnd::Sandbox::setRoot(data);
    AppStartup::registerServices();
    return AccountDataProvider::initSharedProvider();
}

}  // namespace orv::testing
