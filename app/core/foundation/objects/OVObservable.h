#pragma once

#include <functional>
#include <utility>

namespace orv {

// A value with a change handler. Not thread-safe: one thread (usually the main one) sets the
// value and receives the calls.
template <typename T>
class OVObservable {
public:
    using Handler = std::function<void(const T&)>;

    OVObservable() = default;
    // Stores the value without calling any handler.
    explicit OVObservable(T value) : value_(std::move(value)) {}

    const T& value() const { return value_; }
    // Stores the value, then calls the handler with it on this thread — on every set, also when
    // the value is the same as before.
    void setValue(T value) {
        value_ = std::move(value);
        if (handler_) {
            handler_(value_);
        }
    }

    const Handler& valueDidChangeHandler() const { return handler_; }
    void setValueDidChangeHandler(Handler handler) { handler_ = std::move(handler); }

private:
    T value_{};
    Handler handler_;
};

}  // namespace orv
