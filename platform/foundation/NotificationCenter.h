#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace fnd {

class OperationQueue;

struct Notification {
    std::string name;
    // The sender, when there is one.
    std::shared_ptr<Object> object;
    Value userInfo;  // a dictionary, or null
};

// A handle of a block observer; pass it to removeObserver().
class NotificationObserver {
public:
    virtual ~NotificationObserver() = default;
};
using NotificationObserverToken = std::shared_ptr<NotificationObserver>;

// Delivers named notifications to the observers registered for the name (and,
// when an observer names one, for that sender only). Observers are called on
// the posting thread, or on the queue an observer names, in the order they
// registered. Observers may be added and removed from inside a callback.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Block observer: stays until removeObserver(token). An empty name
    // observes every notification; a null sender every sender.
    NotificationObserverToken addObserver(std::string name, const Object* sender,
                                          OperationQueue* queue, Callback callback);
    NotificationObserverToken addObserver(std::string name, Callback callback) {
        return addObserver(std::move(name), nullptr, nullptr, std::move(callback));
    }

    // Target observer: dropped by itself once the target is gone.
    void addObserver(std::weak_ptr<const void> target, std::string name, Callback callback,
                     const Object* sender = nullptr);

    void removeObserver(const NotificationObserverToken& token);
    // Removes every registration of the target (for one name, when given).
    void removeObserver(const void* target, const std::string& name = {});

    void post(const Notification& notification);
    void post(std::string name, std::shared_ptr<Object> object = nullptr, Value userInfo = {});

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace fnd
