#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// The reusable views of a table or collection view, by reuse identifier:
// how to make one for each registered identifier, and the views waiting to
// be used again. T answers reuseIdentifier() and prepareForReuse().
template <typename T>
class ReuseQueues {
public:
    using Factory = std::function<std::shared_ptr<T>(const std::string& identifier)>;

    // Registers how to make views for `identifier` (a null factory forgets
    // the registration); waiting views of the identifier stay.
    void registerFactory(const std::string& identifier, Factory factory) {
        if (factory) {
            factories_[identifier] = std::move(factory);
        } else {
            factories_.erase(identifier);
        }
    }
    bool isRegistered(const std::string& identifier) const {
        return factories_.count(identifier) != 0;
    }

    // A waiting view (prepared for reuse) or, when none waits, a new one
    // from the registration; null when neither exists.
    std::shared_ptr<T> dequeue(const std::string& identifier) {
        auto& waiting = waiting_[identifier];
        if (!waiting.empty()) {
            auto view = std::move(waiting.back());
            waiting.pop_back();
            view->prepareForReuse();
            return view;
        }
        auto factory = factories_.find(identifier);
        if (factory == factories_.end()) {
            return nullptr;
        }
        return factory->second(identifier);
    }

    // Keeps `view` for reuse under its identifier (a view without one is
    // dropped).
    void enqueue(std::shared_ptr<T> view) {
        if (!view || view->reuseIdentifier().empty()) {
            return;
        }
        waiting_[view->reuseIdentifier()].push_back(std::move(view));
    }

    size_t waitingCount(const std::string& identifier) const {
        auto found = waiting_.find(identifier);
        return found == waiting_.end() ? 0 : found->second.size();
    }

private:
    std::map<std::string, Factory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<T>>> waiting_;
};

}  // namespace ui
