#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

// A value guarded by a concurrent dispatch queue: reads run alongside each other, a write runs
// alone as a barrier, and both wait for their block. Neither may be called from a block of the
// same box: it would wait on itself.
template <typename T>
class OVReadWriteBox {
public:
    static constexpr const char* kQueueLabel = "OVReadWriteBox";

    explicit OVReadWriteBox(T value = T{})
        : value_(std::move(value)), queue_(fnd::DispatchQueue::makeConcurrent(kQueueLabel)) {}
    OVReadWriteBox(const OVReadWriteBox&) = delete;
    OVReadWriteBox& operator=(const OVReadWriteBox&) = delete;

    // Runs `block` with the current value and returns its result.
    template <typename F>
    auto read(F&& block) const {
        using R = std::invoke_result_t<F&, const T&>;
        std::exception_ptr failure;
        if constexpr (std::is_void_v<R>) {
            queue_->sync([&] { guarded(failure, [&] { block(value_); }); });
            rethrow(failure);
        } else {
            std::optional<R> result;
            queue_->sync([&] { guarded(failure, [&] { result.emplace(block(value_)); }); });
            rethrow(failure);
            return std::move(*result);
        }
    }

    // Replaces the value with what `block` returns for the current one, alone on the queue.
    template <typename F>
    void write(F&& block) {
        std::exception_ptr failure;
        queue_->syncBarrier(
            [&] { guarded(failure, [&] { value_ = block(std::as_const(value_)); }); });
        rethrow(failure);
    }

    T value() const {
        return read([](const T& current) { return current; });
    }
    void setValue(T value) {
        write([&](const T&) { return std::move(value); });
    }

    const std::shared_ptr<fnd::DispatchQueue>& queue() const { return queue_; }
    // Only while no other thread uses the box: the queue itself is not guarded.
    void setQueue(std::shared_ptr<fnd::DispatchQueue> queue) { queue_ = std::move(queue); }

private:
    // An exception must not escape a queue's worker; it is carried back to the waiting caller.
    template <typename F>
    static void guarded(std::exception_ptr& failure, F&& fn) {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    static void rethrow(const std::exception_ptr& failure) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    T value_;
    std::shared_ptr<fnd::DispatchQueue> queue_;
};

}  // namespace orv
