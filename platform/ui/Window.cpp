#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/foundation/DispatchQueue.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Application.h"

namespace ui {

Window::Window() : View(Environment::current().screenBounds()) {}

Window::Window(const fnd::Rect& frame) : View(frame) {}

void Window::buildParts() {
    View::buildParts();
    layer()->setHidden(true);
}

std::shared_ptr<Window> Window::window() const {
    return self<Window>();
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
    View::setHidden(hidden);
    if (!hidden) {
        Application::sharedApplication()->addWindow(self<Window>());
        setNeedsLayout();
    } else if (isKeyWindow()) {
        Application::sharedApplication()->setKeyWindow(nullptr);
    }
}

cg::EdgeInsets Window::safeAreaInsets() const {
    const Environment& environment = Environment::current();
    const fnd::Rect safe = environment.safeAreaInsets.inset(environment.screenBounds());
    const fnd::Rect mine = frame();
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
    if (current && !current->resignFirstResponder()) {
        return false;
    }
    firstResponder_ = responder;
    if (responder) {
        responder->didBecomeFirstResponder();
    }
    return true;
}

void Window::clearFirstResponder() {
    auto current = firstResponder();
    firstResponder_.reset();
    if (current) {
        current->didResignFirstResponder();
    }
}

void Window::describeForDump(DumpAttributes& attributes) const {
    View::describeForDump(attributes);
    if (isKeyWindow()) {
        attributes.emplace_back("key", "YES");
    }
}

}  // namespace ui
