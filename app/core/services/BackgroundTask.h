#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"

namespace orv {

// One named unit of work that must go on while the application is in the background, with the
// handler to call when it must stop. Tasks are told apart by identity.
class BackgroundTask : public fnd::Object {
public:
    using ExpirationHandler = std::function<void()>;

    static std::shared_ptr<BackgroundTask> create(std::string name,
                                                  ExpirationHandler expirationHandler);
    BackgroundTask(std::string name, ExpirationHandler expirationHandler);

    const std::string& name() const { return name_; }
    const ExpirationHandler& expirationHandler() const { return expirationHandler_; }

    std::string className() const override { return "BackgroundTask"; }

private:
    const std::string name_;
    const ExpirationHandler expirationHandler_;
};

using BackgroundTaskPtr = std::shared_ptr<BackgroundTask>;

}  // namespace orv
