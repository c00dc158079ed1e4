#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace ui::testing {

// Records the notifications of the given names posted on the default
// centre while it lives, in order.
class NotificationRecorder {
public:
    explicit NotificationRecorder(std::initializer_list<const char*> names);
    ~NotificationRecorder();
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    const std::vector<fnd::Notification>& notifications() const { return notifications_; }
    // The names, in the order posted.
    std::vector<std::string> names() const;
    void clear() { notifications_.clear(); }

private:
    std::vector<fnd::NotificationObserverToken> tokens_;
    std::vector<fnd::Notification> notifications_;
};

}  // namespace ui::testing
