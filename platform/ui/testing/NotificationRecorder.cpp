#include "platform/ui/testing/NotificationRecorder.h"

namespace ui::testing {

NotificationRecorder::NotificationRecorder(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        tokens_.push_back(fnd::NotificationCenter::defaultCenter().addObserver(
            name, [this](const fnd::Notification& n) { notifications_.push_back(n); }));
    }
}

NotificationRecorder::~NotificationRecorder() {
    for (const auto& token : tokens_) {
        fnd::NotificationCenter::defaultCenter().removeObserver(token);
    }
}

std::vector<std::string> NotificationRecorder::names() const {
    std::vector<std::string> out;
    for (const auto& notification : notifications_) {
        out.push_back(notification.name);
    }
    return out;
}

}  // namespace ui::testing
