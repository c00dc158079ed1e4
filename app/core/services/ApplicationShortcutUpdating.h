#pragma once

namespace orv {

class OVGlobalOperation;

// The controller of the home-screen quick actions as the rebuild operation reaches it: rebuilds
// the dynamic items and answers whether they changed. The work polls the operation's
// isCancelled() to stop early.
class ApplicationShortcutUpdating {
public:
    virtual ~ApplicationShortcutUpdating() = default;
    virtual bool updateApplicationShortcutItemsInOperation(const OVGlobalOperation& operation) = 0;
};

}  // namespace orv
