#pragma once

namespace orv {

// A screen of the password screen's navigation controller that says when it has started to
// close (the log-in screen, the reset form): while it closes, the password screen no longer
// counts as shown.
class ClosingLockScreen {
public:
    virtual ~ClosingLockScreen() = default;
    virtual bool closing() const = 0;
};

}  // namespace orv
