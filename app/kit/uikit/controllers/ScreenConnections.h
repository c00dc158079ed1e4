#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Control.h"

namespace orv {

// The observers, hooks and control actions of one screen, ended together when the screen goes.
// A screen keeps one as a member, so that its callbacks may use the screen directly: none of
// them runs once the screen's destructor has begun.
//
// - observe(): a notification observer of the default center, removed on disconnect;
// - onAction(): an action of a control, removed from the control (when it is still alive);
// - guarded(): a callback handed to code that keeps it (a bar button's action, a cell's
//   handler, a hook); after disconnect it does nothing when called.
class ScreenConnections {
public:
    ScreenConnections();
    ~ScreenConnections();
    ScreenConnections(const ScreenConnections&) = delete;
    ScreenConnections& operator=(const ScreenConnections&) = delete;

    void observe(std::string name, fnd::NotificationCenter::Callback callback);
    void onAction(ui::Control& control, ui::ControlEvents events, std::function<void()> action);

    // `callback`, doing nothing once the connections ended (whatever its arguments).
    template <typename Callback>
    auto guarded(Callback callback) const {
        return [alive = std::weak_ptr<const bool>(alive_),
                callback = std::move(callback)](auto&&... args) {
            if (alive.lock()) {
                callback(std::forward<decltype(args)>(args)...);
            }
        };
    }

    // Ends every connection made so far; later ones made through this object hold again.
    void disconnect();

private:
    std::shared_ptr<const bool> alive_;
    std::vector<fnd::NotificationObserverToken> observers_;
    std::vector<std::pair<std::weak_ptr<ui::Control>, ui::ActionToken>> actions_;
};

}  // namespace orv
