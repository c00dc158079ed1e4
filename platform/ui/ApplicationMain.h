#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Value.h"

namespace ui {

class Application;
class ApplicationDelegate;

// What runs the application once it has launched: the headless command host,
// the window host, or (by default) the main run loop until something stops it.
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;
    // Before the delegate exists: the host sets up the world the launch sees
    // (its clock, the device's lock state).
    virtual void prepare(Application& /*application*/) {}
    // After launching: drives the main thread until the application quits and
    // answers the process's exit status.
    virtual int run(Application& application) = 0;
};

using ApplicationDelegateFactory = std::function<std::shared_ptr<ApplicationDelegate>()>;

// Installs the host the next ApplicationMain hands over to (null: the default
// one, which runs the main run loop until it is stopped).
void setApplicationHost(std::shared_ptr<ApplicationHost> host);

// The program's entry into the interface: makes the calling thread the main
// thread, lets the host prepare, makes the delegate with `makeDelegate`,
// launches the application with `launchOptions` and hands over to the host
// until the application quits. Answers the host's exit status.
int ApplicationMain(int argc, char** argv, const ApplicationDelegateFactory& makeDelegate,
                    fnd::Value launchOptions = {});

}  // namespace ui
