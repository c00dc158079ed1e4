#pragma once

#include <cstdint>
#include <memory>

#include "app/uikit/views/UIKitEnvironment.h"

namespace orv {

class OVUserActionsHandler;

// What the UI kit reads of the running application, answered by the shell:
// screens' user-action reports go to the application's user-action registry.
// The main window, the tab interface and the split-screen flag keep the kit's
// defaults (none, no) until the shell makes its window and tab bar.
class ShellUIKitEnvironment : public UIKitEnvironment {
public:
    explicit ShellUIKitEnvironment(std::shared_ptr<OVUserActionsHandler> userActionHandler);

    // The application's user-action registry, kept for the process.
    const std::shared_ptr<OVUserActionsHandler>& userActionHandler() const {
        return userActionHandler_;
    }

    void handleStartAction(int32_t actionType) override;
    void handleAction(int32_t actionType) override;
    void handleCancelAction(int32_t actionType) override;

    // Makes the application's user-action registry and registers the shell
    // with the UI kit. Called once at start-up, before the first screen.
    static std::shared_ptr<ShellUIKitEnvironment> registerShared();

private:
    std::shared_ptr<OVUserActionsHandler> userActionHandler_;
};

}  // namespace orv
