#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Object.h"

namespace ui {

class Touch;
class View;

// The touches of one delivery, in the order they began.
using TouchSet = std::vector<std::shared_ptr<Touch>>;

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

    // Touches delivered by the touch router to the view they hit. A responder
    // that does not handle them passes them on to its next responder (the
    // defaults do just that).
    virtual void touchesBegan(const TouchSet& touches);
    virtual void touchesMoved(const TouchSet& touches);
    virtual void touchesEnded(const TouchSet& touches);
    virtual void touchesCancelled(const TouchSet& touches);

    // What the keyboard area shows while this responder takes key input: a
    // view of its own in place of the keyboard, and a bar above it. None by
    // default (the keyboard alone).
    virtual std::shared_ptr<View> inputView() const { return nullptr; }
    virtual std::shared_ptr<View> inputAccessoryView() const { return nullptr; }

    // The desktop's Print command (a window's menu and Ctrl+P) goes to the first responder of
    // the chain that can print what it shows. None can by default.
    virtual bool canPrintContent() const { return false; }
    virtual void printContent() {}

protected:
    // Called on this responder when it gained or lost first-responder status.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}

    friend class Window;
    friend class View;
};

// Key input, taken by the first responder when it implements it (text fields
// and text views do): the keyboard sends typed text and the delete key here.
class KeyInput {
public:
    virtual ~KeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    // The text Copy and Cut take: all of it (the caret stays at the end, there is no
    // selection), none where it must not leave the field (a secure field).
    virtual std::optional<std::string> copyableText() const { return std::nullopt; }
    // Removes all the text as typing would (asking the delegate first); false when refused.
    virtual bool clearByInput() { return false; }
};

}  // namespace ui
