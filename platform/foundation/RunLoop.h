#pragma once

#include <cstddef>
#include <functional>

namespace fnd {

// The main run loop: the main thread drains the main dispatch queue here
// (delayed main-queue tasks join it when they are due). The thread that first
// calls bindCurrentThread() (or run(), runUntilIdle(), runUntil()) is the main
// thread.
class RunLoop {
public:
    static RunLoop& main();

    // Makes the calling thread the main thread.
    void bindCurrentThread();
    // Runs until stop() is called. A stop() made while the loop was not
    // running ends the next run() at once.
    void run();
    void stop();
    // Runs every main-queue task that is ready now (including tasks those
    // tasks add) and returns how many ran.
    int runUntilIdle();
    // Runs main-queue tasks until `condition` holds or `timeoutSeconds` of
    // real time pass; true when the condition held. The condition is checked
    // after every task and at least every few milliseconds while idle, so it
    // may also depend on other threads.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds = 5.0);
    // Runs main-queue tasks, sleeping while none is queued, until `condition`
    // holds after a task or `timeoutSeconds` of real time pass; true when the
    // condition held. The condition is checked after each task only (never
    // before the first), so it must be made true by a main-queue task; unlike
    // runUntil() the thread is not woken to look at it while idle.
    bool runTasksUntil(const std::function<bool()>& condition, double timeoutSeconds = 5.0);

    // Appends a task to the main queue (DispatchQueue::main().async does
    // this); callable from any thread.
    void enqueue(std::function<void()> task);
    // Number of main-queue tasks waiting to run.
    size_t pendingCount() const;

    // Called after every enqueue(), on the enqueuing thread, so that a loop
    // other than run() (a window system's) wakes to drain the queue; null
    // removes it. The handler must be safe to call from any thread.
    void setWakeHandler(std::function<void()> handler);

private:
    RunLoop() = default;
};

}  // namespace fnd
