/*
 * Keeps one process-wide table of running imports, each an id with a function that asks it to
 * stop. begin adds an entry and its Registration removes it on destruction; cancelAllAndWait
 * closes the table, calls the stop functions and sleeps until the table is empty or time runs out.
 * One mutex guards the table, the id counter and the closed flag.
 */
#include "app/domain/import/ofx/RunningImports.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace running_imports {

// Never destroyed: a worker may drop its registration while the exit destroys other statics.
struct State {
    std::mutex mutex;
    std::condition_variable ended;
    std::map<uint64_t, std::function<void()>> running;
    uint64_t next = 1;
    bool closed = false;
};

State& state() {
    static State* shared = new State();
    return *shared;
}

}  // namespace running_imports

RunningImports::Registration::~Registration() {
    auto& state = running_imports::state();
    {
        std::lock_guard lock(state.mutex);
        state.running.erase(id_);
    }
    state.ended.notify_all();
}

std::unique_ptr<RunningImports::Registration> RunningImports::begin(std::function<void()> cancel) {
    auto& state = running_imports::state();
    std::lock_guard lock(state.mutex);
    // Checked under the lock that also covers the insertion, so an import is either in the list
    // cancelAllAndWait copies or gets null.
    if (state.closed) {
        return nullptr;
    }
    const uint64_t id = state.next++;
    state.running.emplace(id, std::move(cancel));
    return std::unique_ptr<Registration>(new Registration(id));
}

std::unique_ptr<RunningImports::Registration> RunningImports::begin(
    const std::shared_ptr<fnd::Operation>& operation, std::function<void()> alsoOnCancel) {
    // Held weakly, so the table does not keep a finished operation alive; alsoOnCancel runs even
    // when the operation is gone.
    std::weak_ptr<fnd::Operation> weak = operation;
    return begin([weak, alsoOnCancel = std::move(alsoOnCancel)] {
        if (auto current = weak.lock()) {
            current->cancel();
        }
        if (alsoOnCancel) {
            alsoOnCancel();
        }
    });
}

bool RunningImports::cancelAllAndWait(double seconds) {
    auto& state = running_imports::state();
    // Copies, since entries may vanish once the lock is released; a stop function can therefore
    // run after its import has unregistered.
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(state.mutex);
        state.closed = true;
        for (const auto& [id, cancel] : state.running) {
            cancels.push_back(cancel);
        }
    }
    // Outside the lock: a cancel may make its worker end (and unregister) at once.
    for (const auto& cancel : cancels) {
        if (cancel) {
            cancel();
        }
    }
    std::unique_lock lock(state.mutex);
    // Waiting releases the mutex, which lets the destructors erase their entries. On a timeout the
    // result is false and the remaining imports are still running.
    return state.ended.wait_for(lock, std::chrono::duration<double>(seconds),
                                [&] { return state.running.empty(); });
}

size_t RunningImports::runningCount() {
    auto& state = running_imports::state();
    std::lock_guard lock(state.mutex);
    return state.running.size();
}

void RunningImports::reset() {
    auto& state = running_imports::state();
    std::lock_guard lock(state.mutex);
    state.closed = false;
}

}  // namespace orv
