#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace orv {

// A list of delegates held weakly: each delegate once, gone ones dropped as
// the list changes, and the live ones handed out as strong pointers so that
// callers tell them from a copy (a delegate may remove itself meanwhile).
// Not locked: owners that share it between threads guard it themselves.
template <typename Delegate>
class WeakDelegates {
public:
    void add(const std::shared_ptr<Delegate>& delegate) {
        if (!delegate) {
            return;
        }
        std::erase_if(delegates_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : delegates_) {
            if (weak.lock() == delegate) {
                return;
            }
        }
        delegates_.push_back(delegate);
    }

    void remove(const Delegate* delegate) {
        std::erase_if(delegates_, [delegate](const auto& weak) {
            auto strong = weak.lock();
            return !strong || strong.get() == delegate;
        });
    }

    void clear() { delegates_.clear(); }

    size_t count() const {
        return static_cast<size_t>(std::count_if(delegates_.begin(), delegates_.end(),
                                                 [](const auto& weak) { return !weak.expired(); }));
    }

    std::vector<std::shared_ptr<Delegate>> live() const {
        std::vector<std::shared_ptr<Delegate>> result;
        for (const auto& weak : delegates_) {
            if (auto delegate = weak.lock()) {
                result.push_back(std::move(delegate));
            }
        }
        return result;
    }

private:
    std::vector<std::weak_ptr<Delegate>> delegates_;
};

}  // namespace orv
