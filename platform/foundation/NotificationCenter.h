#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/UserInfo.h"

namespace fnd {

class OperationQueue;

struct Notification {
    std::string name;
    // The sender, when there is one.
    std::shared_ptr<Object> object;
    // Values and objects that describe the change (may be empty).
    UserInfo userInfo;
};

// A handle of a block observer; pass it to removeObserver().
class NotificationObserver {
public:
    virtual ~NotificationObserver() = default;
};
using NotificationObserverToken = std::shared_ptr<NotificationObserver>;

// Delivers named notifications to the observers registered for the name (and,
// when an observer names one, for that sender only), in the order they
// registered. Observers may be added and removed from any thread, also from
// inside a callback; an observer removed before its turn is not called.
//
// post() returns only after every observer's callback has run, so a poster
// may rely on what the observers did. An observer without a queue is called
// on the posting thread. An observer with a queue is called as an operation
// of that queue while the poster waits, or at once on the posting thread when
// the poster is running on that queue already (for the main queue: posting on
// the main thread). An observer whose queue has been released is skipped: the
// center holds the queue weakly.
//
// The rule that follows: never post while a queue observer's queue waits for
// the posting thread. Both would wait for ever. Posting from a worker while
// the main thread is blocked on that worker (joining it, a DispatchQueue
// sync() from the main thread, a lock) deadlocks when an observer uses the
// main queue; likewise posting from queue A to an observer on queue B while
// B's running operation waits for A. A suspended queue holds the poster until
// it is resumed. Post from the main thread, from the observer's own queue or
// from a thread nobody waits for.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Block observer: stays until removeObserver(token). An empty name
    // observes every notification; a null sender every sender; a null queue
    // calls on the posting thread.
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
    void post(std::string name, std::shared_ptr<Object> object = nullptr, UserInfo userInfo = {});

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace fnd
