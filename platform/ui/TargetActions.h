#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace ui {

// The handle of one registered action: pass it back to remove that action.
// A default token names nothing.
class ActionToken {
public:
    ActionToken() = default;
    bool isValid() const { return id_ != 0; }
    friend bool operator==(const ActionToken&, const ActionToken&) = default;

private:
    template <typename>
    friend class TargetActions;
    explicit ActionToken(uint64_t id) : id_(id) {}

    uint64_t id_ = 0;
};

// The actions a sender (a control, a gesture recogniser, a bar button item)
// calls when its events happen. Each action answers a set of event bits and
// is either a plain function or a method of a target. Targets are held
// weakly: the action of a target that is gone is skipped and dropped, so a
// sender never keeps its target alive.
template <typename Sender>
class TargetActions {
public:
    using Events = uint64_t;
    using Function = std::function<void(Sender&)>;

    ActionToken add(Events events, Function function) {
        Entry entry;
        entry.id = nextId();
        entry.events = events;
        entry.function = std::move(function);
        entries_.push_back(std::move(entry));
        return ActionToken(entries_.back().id);
    }

    // `method` of `target` (or of a base class of it), with or without the
    // sender as argument.
    template <typename T, typename C>
    ActionToken addTarget(const std::shared_ptr<T>& target, void (C::*method)(Sender&),
                          Events events) {
        static_assert(std::is_base_of_v<C, T>);
        std::weak_ptr<T> weak = target;
        return addTargetEntry(target, events, [weak, method](Sender& sender) {
            if (auto strong = weak.lock()) {
                (strong.get()->*method)(sender);
            }
        });
    }
    template <typename T, typename C>
    ActionToken addTarget(const std::shared_ptr<T>& target, void (C::*method)(), Events events) {
        static_assert(std::is_base_of_v<C, T>);
        std::weak_ptr<T> weak = target;
        return addTargetEntry(target, events, [weak, method](Sender&) {
            if (auto strong = weak.lock()) {
                (strong.get()->*method)();
            }
        });
    }

    // Removes the action of `token`; false when it was not registered here.
    bool remove(const ActionToken& token) {
        auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& e) { return e.id == token.id_; });
        if (found == entries_.end()) {
            return false;
        }
        entries_.erase(found);
        return true;
    }

    // Removes the events `events` from the actions of `target` (of every
    // action, plain functions included, when `target` is null); an action
    // left without events goes.
    void removeTarget(const void* target, Events events) {
        for (auto& entry : entries_) {
            if (target == nullptr || (entry.hasTarget && entry.address == target)) {
                entry.events &= ~events;
            }
        }
        std::erase_if(entries_, [](const Entry& e) { return e.events == 0; });
    }

    // Calls every action that answers any of `events`, in the order they were
    // added. Actions added meanwhile wait for the next send; actions removed
    // before their turn are not called.
    void send(Sender& sender, Events events) {
        prune();
        std::vector<std::pair<uint64_t, Function>> due;
        for (const auto& entry : entries_) {
            if ((entry.events & events) != 0) {
                due.emplace_back(entry.id, entry.function);
            }
        }
        for (auto& [id, function] : due) {
            const bool stillThere = std::any_of(entries_.begin(), entries_.end(),
                                                [id = id](const Entry& e) { return e.id == id; });
            if (stillThere && function) {
                function(sender);
            }
        }
    }

    // The live targets, each once, in the order first added.
    std::vector<std::shared_ptr<void>> targets() const {
        std::vector<std::shared_ptr<void>> out;
        for (const auto& entry : entries_) {
            auto target = entry.target.lock();
            if (target && std::find(out.begin(), out.end(), target) == out.end()) {
                out.push_back(std::move(target));
            }
        }
        return out;
    }
    // The events that some live action answers.
    Events allEvents() const {
        Events events = 0;
        for (const auto& entry : entries_) {
            if (!entry.hasTarget || !entry.target.expired()) {
                events |= entry.events;
            }
        }
        return events;
    }
    // How many actions are registered (those of gone targets included until
    // the next send).
    size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    struct Entry {
        uint64_t id = 0;
        Events events = 0;
        bool hasTarget = false;
        std::weak_ptr<void> target;
        const void* address = nullptr;
        Function function;
    };

    static uint64_t nextId() {
        static std::atomic<uint64_t> counter{0};
        return ++counter;
    }

    template <typename T>
    ActionToken addTargetEntry(const std::shared_ptr<T>& target, Events events, Function function) {
        Entry entry;
        entry.id = nextId();
        entry.events = events;
        entry.hasTarget = true;
        entry.target = std::const_pointer_cast<std::remove_const_t<T>>(target);
        entry.address = static_cast<const void*>(target.get());
        entry.function = std::move(function);
        entries_.push_back(std::move(entry));
        return ActionToken(entries_.back().id);
    }

    void prune() {
        std::erase_if(entries_, [](const Entry& e) { return e.hasTarget && e.target.expired(); });
    }

    std::vector<Entry> entries_;
};

}  // namespace ui
