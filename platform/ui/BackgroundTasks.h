#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

// The identifier of a background task; kBackgroundTaskInvalid names none (the answer of a
// refused begin).
using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;

// The application's background tasks: extra running time asked for by name, each with an
// expiration handler that the system calls on the main thread when the time runs out. The
// application must then end the task.
//
// Unlike the rest of the application object, begin and end may be called from any thread.
// Tests drive the system's side: refusing new tasks and letting the held ones expire.
class BackgroundTasks {
public:
    struct Task {
        BackgroundTaskIdentifier identifier = kBackgroundTaskInvalid;
        std::string name;
    };

    // A new task, or kBackgroundTaskInvalid while new tasks are refused.
    BackgroundTaskIdentifier begin(const std::string& name,
                                   std::function<void()> expirationHandler);
    // Ends the task. Unknown and invalid identifiers are recorded and otherwise ignored.
    void end(BackgroundTaskIdentifier identifier);

    // Test controls.
    void setRefusesNewTasks(bool refuses);
    // Calls the expiration handler of every task begun and not yet ended, once each, on the main
    // thread: at once when called there, else on the main queue.
    void expireRunningTasks();
    // The tasks begun and not yet ended, in the order begun.
    std::vector<Task> runningTasks() const;
    // Every identifier handed to end(), in order (invalid ones included).
    std::vector<BackgroundTaskIdentifier> endedIdentifiers() const;
    // Back to no tasks, nothing refused and nothing recorded.
    void reset();

private:
    struct Entry {
        std::string name;
        std::function<void()> expirationHandler;
        bool expired = false;
    };

    mutable std::mutex mutex_;
    BackgroundTaskIdentifier nextIdentifier_ = 1;
    std::map<BackgroundTaskIdentifier, Entry> running_;
    std::vector<BackgroundTaskIdentifier> ended_;
    bool refuses_ = false;
};

}  // namespace ui
