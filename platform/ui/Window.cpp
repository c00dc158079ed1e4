/*
 * Ties a view hierarchy to the application: showing a window registers it and runs the root
 * controller's appearance steps, and hiding it gives up key status. The window also gathers layout
 * requests into one pass on the main queue. It holds the first responder, and a counter shared by
 * makeFirstResponder and clearFirstResponder keeps the keyboard from hearing of a half-finished
 * switch.
 */
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Keyboard.h"

namespace ui {

Window::Window() : View(Environment::current().screenBounds()) {}

Window::Window(const fnd::Rect& frame) : View(frame) {}

void Window::buildParts() {
    View::buildParts();
    // A window is its own window, wherever it is put.
    isWindow_ = true;
    window_ = self<Window>();
    // Set on the layer directly, since setHidden would also turn to the application and the root
    // controller.
    layer()->setHidden(true);
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    makeKeyWindow();
}

void Window::makeKeyWindow() {
    assertMainThread();
    Application::sharedApplication()->setKeyWindow(self<Window>());
}

bool Window::isKeyWindow() const {
    return Application::sharedApplication()->keyWindow().get() == this;
}

void Window::setHidden(bool hidden) {
    // Read before the change, so that a repeated call does not run the root controller's
    // appearance steps again. Showing a shown window still registers it and asks for layout.
    const bool was = isHidden();
    View::setHidden(hidden);
    if (!hidden) {
        Application::sharedApplication()->addWindow(self<Window>());
        setNeedsLayout();
    } else if (isKeyWindow()) {
        Application::sharedApplication()->setKeyWindow(nullptr);
    }
    // The root controller comes on screen, or goes, with the window.
    auto root = rootViewController_;
    if (was == hidden || !root || !root->isViewLoaded() || root->view()->window().get() != this) {
        return;
    }
    root->beginAppearanceTransition(!hidden, false);
    if (!hidden) {
        // Laid out between the two calls, so the root's view has its layout by the time the
        // appearance ends.
        layoutIfNeeded();
    }
    root->endAppearanceTransition();
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    assertMainThread();
    if (controller == rootViewController_) {
        return;
    }
    // The new root is in place before the old view is removed, so code run by the removal already
    // finds the new one.
    auto old = std::exchange(rootViewController_, controller);
    if (old && old->isViewLoaded() && old->view()->superview().get() == this) {
        old->view()->removeFromSuperview();
    }
    if (!controller) {
        return;
    }
    auto view = controller->view();
    view->setFrame(bounds());
    view->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    // Below what is presented over the former root.
    insertSubview(view, 0);
}

cg::EdgeInsets Window::safeAreaInsets() const {
    const Environment& environment = Environment::current();
    const fnd::Rect safe = environment.safeAreaInsets.inset(environment.screenBounds());
    const fnd::Rect mine = frame();
    // Each inset is how far the window reaches past the safe area on that side, never below zero.
    // With a safe area from y 40 to 780, a window from 0 to 800 gets 40 at the top and 20 at the
    // bottom; one starting at 100 gets 0 at the top.
    return {std::max(0.0, cg::minY(safe) - cg::minY(mine)),
            std::max(0.0, cg::minX(safe) - cg::minX(mine)),
            std::max(0.0, cg::maxY(mine) - cg::maxY(safe)),
            std::max(0.0, cg::maxX(mine) - cg::maxX(safe))};
}

std::shared_ptr<Responder> Window::nextResponder() const {
    return Application::sharedApplication();
}

void Window::scheduleLayoutPass() {
    if (layoutScheduled_) {
        return;
    }
    layoutScheduled_ = true;
    std::weak_ptr<Window> weak = self<Window>();
    fnd::DispatchQueue::main().async([weak] {
        if (auto window = weak.lock()) {
            // Cleared before the layout, so a request made during the pass queues another one. The
            // weak pointer keeps a queued pass from holding the window alive.
            window->layoutScheduled_ = false;
            window->layoutIfNeeded();
        }
    });
}

bool Window::makeFirstResponder(const std::shared_ptr<Responder>& responder) {
    auto current = firstResponder();
    if (current == responder) {
        return true;
    }
    if (current) {
        // The keyboard stays up while the focus passes from one field to
        // the next: it hears of the change once, at the end.
        ++responderSwitches_;
        const bool resigned = current->resignFirstResponder();
        --responderSwitches_;
        // A refusal ends the switch before the new responder is stored or told anything.
        if (!resigned) {
            return false;
        }
    }
    // Stored before the callback, so a responder that asks the window during it finds itself in
    // place. Null just takes the focus away.
    firstResponder_ = responder;
    if (responder) {
        responder->didBecomeFirstResponder();
    }
    Keyboard::shared().firstResponderDidChange(*this);
    return true;
}

void Window::clearFirstResponder() {
    auto current = firstResponder();
    firstResponder_.reset();
    if (current) {
        current->didResignFirstResponder();
    }
    // Above zero while makeFirstResponder is waiting for the old responder to resign; that method
    // tells the keyboard itself once the switch is done.
    if (responderSwitches_ == 0) {
        Keyboard::shared().firstResponderDidChange(*this);
    }
}

void Window::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (isKeyWindow()) {
        attributes.emplace_back("key", "YES");
    }
    if (rootViewController_) {
        attributes.emplace_back("root", rootViewController_->className());
    }
}

}  // namespace ui
