#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace orv {

// A value a screen shows and edits without knowing where it is kept: a setting, a field of a
// record, a flag of a service. The screen reads it each time it draws the value and writes it
// at once when the user changes it.
template <typename T>
class ValueSource {
public:
    virtual ~ValueSource() = default;
    virtual T value() const = 0;
    virtual void setValue(const T& value) = 0;
};

// A value source over a pair of functions.
template <typename T>
class FunctionValueSource : public ValueSource<T> {
public:
    FunctionValueSource(std::function<T()> read, std::function<void(const T&)> write)
        : read_(std::move(read)), write_(std::move(write)) {}
    T value() const override { return read_(); }
    void setValue(const T& value) override { write_(value); }

private:
    std::function<T()> read_;
    std::function<void(const T&)> write_;
};

template <typename T>
std::shared_ptr<ValueSource<T>> makeValueSource(std::function<T()> read,
                                                std::function<void(const T&)> write) {
    return std::make_shared<FunctionValueSource<T>>(std::move(read), std::move(write));
}

}  // namespace orv
