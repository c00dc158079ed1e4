#include "app/kit/uikit/controllers/ScreenConnections.h"

namespace orv {

ScreenConnections::ScreenConnections() : alive_(std::make_shared<const bool>(true)) {}

ScreenConnections::~ScreenConnections() {
    disconnect();
}

void ScreenConnections::observe(std::string name, fnd::NotificationCenter::Callback callback) {
    observers_.push_back(
        fnd::NotificationCenter::defaultCenter().addObserver(std::move(name), std::move(callback)));
}

void ScreenConnections::onAction(ui::Control& control, ui::ControlEvents events,
                                 std::function<void()> action) {
    actions_.emplace_back(control.self<ui::Control>(),
                          control.addAction(events, std::move(action)));
}

void ScreenConnections::disconnect() {
    // Whatever was handed out stops before anything is removed, so that a callback running
    // right now on this thread cannot start another.
    alive_ = std::make_shared<const bool>(true);
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : observers_) {
        center.removeObserver(token);
    }
    observers_.clear();
    for (const auto& [weakControl, token] : actions_) {
        if (auto control = weakControl.lock()) {
            control->removeAction(token);
        }
    }
    actions_.clear();
}

}  // namespace orv
