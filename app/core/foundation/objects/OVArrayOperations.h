#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace orv {

namespace detail {

template <typename R>
struct CompactMapResult;

// A transform that may give nothing returns an optional value ...
template <typename U>
struct CompactMapResult<std::optional<U>> {
    using Element = U;
    static bool has(const std::optional<U>& r) { return r.has_value(); }
    static U take(std::optional<U>&& r) { return std::move(*r); }
};

// ... or an object pointer that may be null.
template <typename U>
struct CompactMapResult<std::shared_ptr<U>> {
    using Element = std::shared_ptr<U>;
    static bool has(const std::shared_ptr<U>& r) { return r != nullptr; }
    static std::shared_ptr<U> take(std::shared_ptr<U>&& r) { return std::move(r); }
};

}  // namespace detail

// The transform's results for the elements in order, leaving out the empty ones.
template <typename T, typename F>
auto ov_compactMap(const std::vector<T>& elements, F&& transform) {
    using R = std::remove_cvref_t<std::invoke_result_t<F&, const T&>>;
    using Traits = detail::CompactMapResult<R>;
    std::vector<typename Traits::Element> results;
    results.reserve(elements.size());
    for (const T& element : elements) {
        R result = std::invoke(transform, element);
        if (Traits::has(result)) {
            results.push_back(Traits::take(std::move(result)));
        }
    }
    return results;
}

}  // namespace orv
