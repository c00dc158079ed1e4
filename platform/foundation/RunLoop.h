#pragma once

#include <functional>

namespace fnd {

// The main run loop: the main thread drains the main dispatch queue and its
// due timers here. The thread that first calls bindCurrentThread() (or run())
// is the main thread.
class RunLoop {
public:
    static RunLoop& main();

    // Makes the calling thread the main thread.
    void bindCurrentThread();
    // Runs until stop() is called.
    void run();
    void stop();
    // Runs every main-queue task that is ready now (including tasks those
    // tasks add) and returns how many ran.
    int runUntilIdle();
    // Runs main-queue tasks until `condition` holds or `timeoutSeconds` of
    // real time pass; true when the condition held.
    bool runUntil(const std::function<bool()>& condition, double timeoutSeconds = 5.0);

private:
    RunLoop() = default;
};

}  // namespace fnd
