#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/DispatchQueue.h"

namespace orv {

// An array guarded by a concurrent queue of its own: writes are asynchronous barrier blocks that
// return at once; reads are synchronous ordinary blocks that may run alongside each other but
// never alongside a write. Barriers run one at a time in the order submitted, so a read submitted
// after a write sees it.
//
// Held by shared_ptr (make()): a pending write keeps the array alive until it has run.
// Index operations expect an index inside the array when they run; outside it, a write does
// nothing and a read gives a value-initialised element.
template <typename T>
class SynchronizedArray : public std::enable_shared_from_this<SynchronizedArray<T>> {
public:
    static constexpr const char* kQueueLabel = "SynchronizedArrayAccess";

    static std::shared_ptr<SynchronizedArray> make() {
        return std::shared_ptr<SynchronizedArray>(new SynchronizedArray());
    }
    SynchronizedArray(const SynchronizedArray&) = delete;
    SynchronizedArray& operator=(const SynchronizedArray&) = delete;

    void append(T element) {
        write([element = std::move(element)](std::vector<T>& array) mutable {
            array.push_back(std::move(element));
        });
    }
    void appendContentsOf(std::vector<T> elements) {
        write([elements = std::move(elements)](std::vector<T>& array) mutable {
            array.insert(array.end(), std::make_move_iterator(elements.begin()),
                         std::make_move_iterator(elements.end()));
        });
    }
    void removeAtIndex(int64_t index) {
        write([index](std::vector<T>& array) {
            if (inside(array, index)) {
                array.erase(array.begin() + index);
            }
        });
    }
    // Leaves an empty array that keeps no storage.
    void removeAll() {
        write([](std::vector<T>& array) { std::vector<T>().swap(array); });
    }
    void set(int64_t index, T element) {
        write([index, element = std::move(element)](std::vector<T>& array) mutable {
            if (inside(array, index)) {
                array[static_cast<size_t>(index)] = std::move(element);
            }
        });
    }

    T at(int64_t index) const {
        T result{};
        accessQueue_->sync([&] {
            if (inside(array_, index)) {
                result = array_[static_cast<size_t>(index)];
            }
        });
        return result;
    }
    int64_t count() const {
        int64_t result = 0;
        accessQueue_->sync([&] { result = static_cast<int64_t>(array_.size()); });
        return result;
    }
    std::optional<T> first() const {
        std::optional<T> result;
        accessQueue_->sync([&] {
            if (!array_.empty()) {
                result = array_.front();
            }
        });
        return result;
    }
    // A copy of all elements in order, the caller's to keep.
    std::vector<T> elements() const {
        std::vector<T> result;
        accessQueue_->sync([&] { result = array_; });
        return result;
    }

    const std::shared_ptr<fnd::DispatchQueue>& accessQueue() const { return accessQueue_; }

private:
    SynchronizedArray() : accessQueue_(fnd::DispatchQueue::makeConcurrent(kQueueLabel)) {}

    static bool inside(const std::vector<T>& array, int64_t index) {
        return index >= 0 && static_cast<uint64_t>(index) < array.size();
    }

    template <typename F>
    void write(F&& change) {
        accessQueue_->asyncBarrier(
            [self = this->shared_from_this(), change = std::forward<F>(change)]() mutable {
                change(self->array_);
            });
    }

    std::shared_ptr<fnd::DispatchQueue> accessQueue_;
    std::vector<T> array_;
};

}  // namespace orv
