/*
 * Carries either a value or an Error out of a call that can fail. Callers test ok() first, then
 * read the matching side; the accessors assert that order. The void form has no value to store and
 * keeps a flag beside its error.
 */
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/foundation/Error.h"

namespace fnd {

// Either a value or the error that prevented it.
template <typename T>
class [[nodiscard]] Result {
public:
    // Implicit, so a function can simply return a T or an Error. The index picks the alternative
    // by position, with no conversion between the two.
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        // Moves the value out of a temporary Result; the reference lasts no longer than that
        // Result.
        return std::get<0>(std::move(v_));
    }
    T valueOr(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        assert(!ok());
        return std::get<1>(v_);
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    // The only way to a failed status; default construction means success.
    Result(Error error) : error_(std::move(error)), ok_(false) {}
    static Result success() { return Result(); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Error& error() const {
        assert(!ok_);
        return error_;
    }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

}  // namespace fnd
