#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace fnd {

using Task = std::function<void()>;

// A queue of tasks in the manner of the platform's dispatch queues.
//
// - main(): tasks run on the main thread, when the main RunLoop runs.
// - serial queues run one task at a time, in order, on worker threads.
// - concurrent queues run tasks alongside each other; a barrier task waits
//   for every earlier task and runs alone before any later one starts.
// - global(priority) are shared concurrent queues; barriers on them are
//   ordinary tasks.
// - asyncAfter() measures its delay on Clock::current(): with a ManualClock the
//   task is queued when advance() passes its deadline.
//
// sync() waits for its turn and then runs the task on the calling thread (on
// the main thread for the main queue; from the main thread itself it runs at
// once). Calling sync() on a serial queue from one of its own tasks could
// never finish: the process stops with a message instead, as the platform's
// does. Exceptions of async tasks are printed to stderr and dropped; those of
// sync tasks reach the caller.
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Priority { Background, Low, Default, UserInitiated, High };

    virtual ~DispatchQueue() = default;

    static DispatchQueue& main();
    static DispatchQueue& global(Priority priority = Priority::Default);
    static std::shared_ptr<DispatchQueue> makeSerial(std::string label);
    static std::shared_ptr<DispatchQueue> makeConcurrent(std::string label);

    const std::string& label() const { return label_; }
    virtual bool isConcurrent() const = 0;

    virtual void async(Task task) = 0;
    virtual void sync(const Task& task) = 0;
    // On serial queues, barriers are ordinary tasks.
    virtual void asyncBarrier(Task task) = 0;
    virtual void syncBarrier(const Task& task) = 0;
    // Runs `task` asynchronously once `seconds` of Clock time have passed.
    void asyncAfter(double seconds, Task task);

    // True when the calling thread is running a task of this queue (for the
    // main queue: when it is the main thread).
    virtual bool isCurrent() const = 0;

protected:
    explicit DispatchQueue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

// True on the thread that runs RunLoop::main().
bool isMainThread();

// Runs `fn` once per flag, safe against concurrent first calls.
using OnceFlag = std::once_flag;
template <typename F>
void dispatchOnce(OnceFlag& flag, F&& fn) {
    std::call_once(flag, std::forward<F>(fn));
}

}  // namespace fnd
