#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"

namespace orv {

// Hooks a lower library offers as a struct of functions, which several higher libraries fill
// in part at start-up. Each registration adds its part under its own name; the struct the lower
// library calls is the merge of all parts, made by `Hooks::merge` when a part changes. A
// registration never sees, copies or replaces another's functions; registering again under the
// same name replaces only that name's part.
template <typename Hooks>
class HookParts {
public:
    void add(const std::string& owner, Hooks part) {
        std::lock_guard lock(mutex_);
        bool replaced = false;
        for (auto& [name, held] : parts_) {
            if (name == owner) {
                held = std::move(part);
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            parts_.emplace_back(owner, std::move(part));
        }
        remerge();
    }
    // Every part gives way to this one (a test's own hooks).
    void reset(Hooks only) {
        std::lock_guard lock(mutex_);
        parts_.clear();
        parts_.emplace_back(std::string(), std::move(only));
        remerge();
    }
    Hooks merged() const {
        std::lock_guard lock(mutex_);
        return merged_;
    }

private:
    void remerge() {
        std::vector<Hooks> parts;
        parts.reserve(parts_.size());
        for (const auto& entry : parts_) {
            parts.push_back(entry.second);
        }
        merged_ = Hooks::merge(parts);
    }

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, Hooks>> parts_;
    Hooks merged_;
};

namespace hook_parts {

// The functions the parts set for one member, in registration order.
template <typename Hooks, typename F>
std::vector<F> setIn(const std::vector<Hooks>& parts, F Hooks::*member) {
    std::vector<F> set;
    for (const Hooks& part : parts) {
        if (part.*member) {
            set.push_back(part.*member);
        }
    }
    return set;
}

// A notice every part hears, in registration order; none when no part set it.
template <typename Hooks, typename... A>
std::function<void(A...)> everyOne(const std::vector<Hooks>& parts,
                                   std::function<void(A...)> Hooks::*member) {
    auto set = setIn(parts, member);
    if (set.size() <= 1) {
        return set.empty() ? nullptr : set.front();
    }
    return [set](A... args) {
        for (const auto& hook : set) {
            hook(args...);
        }
    };
}

// A write every part does in turn, stopping at the first that fails (its failure answers).
template <typename Hooks, typename... A>
std::function<fnd::Status(A...)> everyOneUntilFailure(
    const std::vector<Hooks>& parts, std::function<fnd::Status(A...)> Hooks::*member) {
    auto set = setIn(parts, member);
    if (set.size() <= 1) {
        return set.empty() ? nullptr : set.front();
    }
    return [set](A... args) -> fnd::Status {
        for (const auto& hook : set) {
            fnd::Status status = hook(args...);
            if (!status.ok()) {
                return status;
            }
        }
        return {};
    };
}

// A question the first part that answers it answers: the first answer that is not empty (an
// empty optional, a null pointer, false), else the last part's.
template <typename Hooks, typename R, typename... A>
std::function<R(A...)> firstAnswer(const std::vector<Hooks>& parts,
                                   std::function<R(A...)> Hooks::*member) {
    auto set = setIn(parts, member);
    if (set.size() <= 1) {
        return set.empty() ? nullptr : set.front();
    }
    return [set](A... args) -> R {
        R answer{};
        for (const auto& hook : set) {
            answer = hook(args...);
            if (answer) {
                return answer;
            }
        }
        return answer;
    };
}

}  // namespace hook_parts

}  // namespace orv
