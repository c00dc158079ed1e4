#pragma once

#include <memory>

#include "platform/ui/Object.h"

namespace ui {

// An object in the chain that input travels along: views, windows, the
// application (and controllers). At most one responder of a window is its
// first responder, which receives key input.
class Responder : public Object {
public:
    // The next object in the chain (a view's superview), or null.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder of its window; false when it cannot
    // become one or has no window. Views answer for themselves; other
    // responders have no window of their own.
    virtual bool becomeFirstResponder() { return false; }
    // Gives up first-responder status; false when it refuses to.
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

protected:
    // Called on this responder when it gained or lost first-responder status.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

    friend class Window;
    friend class View;
};

}  // namespace ui
