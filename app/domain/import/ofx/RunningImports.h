#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace fnd {
class Operation;
}

namespace orv {

// The imports running on worker threads, so that the program's end can stop them and wait for
// their workers before anything they use goes away (the statics and singletons destroyed at
// exit). An import's worker holds a registration for as long as it runs; the program's end asks
// every registered import to stop and waits, for a bounded time, until their workers are done.
class RunningImports {
public:
    RunningImports() = delete;

    // Held by a worker while its import runs; dropping it tells the program's end that the
    // worker is done.
    class Registration {
    public:
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        friend class RunningImports;
        explicit Registration(uint64_t id) : id_(id) {}
        uint64_t id_;
    };

    // Registers an import whose worker is about to run; `cancel` asks it to stop (from another
    // thread) and must not wait for it. None once the program has begun to end: the worker
    // must then not start its import.
    static std::unique_ptr<Registration> begin(std::function<void()> cancel);
    // The same for an operation of a queue: the end cancels it (and runs `alsoOnCancel`, when
    // given, for work that stops by other means).
    static std::unique_ptr<Registration> begin(const std::shared_ptr<fnd::Operation>& operation,
                                               std::function<void()> alsoOnCancel = {});

    // Asks every running import to stop and waits until their workers are done or `seconds`
    // have passed; from then on no import begins. True when none is left running.
    static bool cancelAllAndWait(double seconds);

    // How many imports are running now.
    static size_t runningCount();
    // Lets imports begin again (tests of the program's end).
    static void reset();
};

}  // namespace orv
