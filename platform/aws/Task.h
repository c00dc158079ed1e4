#pragma once

// A result that arrives later: a task is completed with a result, cancelled, or faulted with
// an error, once. Continuations run on the thread that finishes the task (at once when it has
// already finished). A TaskCompletionSource is the side that finishes it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Error.h"

namespace aws {

template <typename T>
class Task {
public:
    // A task that never finishes until its source says so.
    Task() : state_(std::make_shared<State>()) {}

    static Task completed(T result) {
        Task task;
        task.finish(State::Outcome::Completed, std::move(result), std::nullopt);
        return task;
    }
    static Task faulted(fnd::Error error) {
        Task task;
        task.finish(State::Outcome::Faulted, std::nullopt, std::move(error));
        return task;
    }
    static Task cancelled() {
        Task task;
        task.finish(State::Outcome::Cancelled, std::nullopt, std::nullopt);
        return task;
    }

    bool isCompleted() const { return outcome() != State::Outcome::Running; }
    bool isCancelled() const { return outcome() == State::Outcome::Cancelled; }
    bool isFaulted() const { return outcome() == State::Outcome::Faulted; }
    // The result of a task completed without error (none otherwise).
    std::optional<T> result() const {
        std::lock_guard lock(state_->mutex);
        return state_->result;
    }
    std::optional<fnd::Error> error() const {
        std::lock_guard lock(state_->mutex);
        return state_->error;
    }

    // Runs `fn` with this task once it has finished.
    void continueWith(std::function<void(const Task&)> fn) const {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->outcome == State::Outcome::Running) {
                state_->continuations.push_back(std::move(fn));
                return;
            }
        }
        fn(*this);
    }
    // Blocks until the task has finished; false when `seconds` passed first.
    bool waitUntilFinished(double seconds) const {
        std::unique_lock lock(state_->mutex);
        return state_->finished.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return state_->outcome != State::Outcome::Running;
        });
    }

private:
    template <typename>
    friend class TaskCompletionSource;

    struct State {
        enum class Outcome { Running, Completed, Cancelled, Faulted };
        std::mutex mutex;
        std::condition_variable finished;
        Outcome outcome = Outcome::Running;
        std::optional<T> result;
        std::optional<fnd::Error> error;
        std::vector<std::function<void(const Task&)>> continuations;
    };

    typename State::Outcome outcome() const {
        std::lock_guard lock(state_->mutex);
        return state_->outcome;
    }
    // Answers false when the task had already finished (it is left as it was).
    bool finish(typename State::Outcome outcome, std::optional<T> result,
                std::optional<fnd::Error> error) {
        std::vector<std::function<void(const Task&)>> continuations;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->outcome != State::Outcome::Running) return false;
            state_->outcome = outcome;
            state_->result = std::move(result);
            state_->error = std::move(error);
            continuations.swap(state_->continuations);
        }
        state_->finished.notify_all();
        for (auto& fn : continuations) fn(*this);
        return true;
    }

    std::shared_ptr<State> state_;
};

// The side of a task that finishes it. Setting a finished task again is refused (`trySet...`
// answer false); the `set...` forms do nothing then.
template <typename T>
class TaskCompletionSource {
public:
    Task<T> task() const { return task_; }
    bool trySetResult(T result) {
        return task_.finish(Task<T>::State::Outcome::Completed, std::move(result), std::nullopt);
    }
    bool trySetError(fnd::Error error) {
        return task_.finish(Task<T>::State::Outcome::Faulted, std::nullopt, std::move(error));
    }
    bool trySetCancelled() {
        return task_.finish(Task<T>::State::Outcome::Cancelled, std::nullopt, std::nullopt);
    }
    void setResult(T result) { trySetResult(std::move(result)); }
    void setError(fnd::Error error) { trySetError(std::move(error)); }
    void setCancelled() { trySetCancelled(); }

private:
    Task<T> task_;
};

}  // namespace aws
