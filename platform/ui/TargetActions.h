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
//
// Each action lives in an entry of its own that stays where it is while a
// send runs: an action may add or remove actions (itself included) during a
// send, and the entries removed then are only marked, and erased when the
// outermost send ends, so the function being called is never destroyed or
// moved under it.
template <typename Sender>
class TargetActions {
public:
    using Events = uint64_t;
    using Function = std::function<void(Sender&)>;

    ActionToken add(Events events, Function function) {
        auto entry = std::make_unique<Entry>();
        entry->id = nextId();
        entry->events = events;
        entry->function = std::move(function);
        entries_.push_back(std::move(entry));
        return ActionToken(entries_.back()->id);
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
                                  [&](const auto& e) { return e->id == token.id_ && !e->removed; });
        if (found == entries_.end()) {
            return false;
        }
        if (sending_ > 0) {
            markRemoved(**found);
            return true;
        }
        // Destroyed after the list is whole again: its function's captures
        // may remove actions as they go.
        const std::unique_ptr<Entry> gone = std::move(*found);
        entries_.erase(found);
        return true;
    }

    // Removes the events `events` from the actions of `target` (of every
    // action, plain functions included, when `target` is null); an action
    // left without events goes.
    void removeTarget(const void* target, Events events) {
        for (auto& entry : entries_) {
            if (!entry->removed &&
                (target == nullptr || (entry->hasTarget && entry->address == target))) {
                entry->events &= ~events;
                if (entry->events == 0) {
                    markRemoved(*entry);
                }
            }
        }
        compact();
    }

    // Calls every action that answers any of `events`, in the order they were
    // added. Actions added meanwhile wait for the next send; actions removed
    // before their turn are not called. The actions of targets that are gone
    // are dropped on the way, called or not.
    void send(Sender& sender, Events events) {
        // The entries there now; those added during the send lie beyond.
        const size_t due = entries_.size();
        SendScope scope(*this);
        for (size_t i = 0; i < due; ++i) {
            Entry& entry = *entries_[i];
            if (entry.removed) {
                continue;
            }
            if (entry.hasTarget && entry.target.expired()) {
                markRemoved(entry);
                continue;
            }
            if ((entry.events & events) != 0 && entry.function) {
                entry.function(sender);
                // A target that went during its own action goes with this send too.
                if (!entry.removed && entry.hasTarget && entry.target.expired()) {
                    markRemoved(entry);
                }
            }
        }
    }

    // The live targets, each once, in the order first added.
    std::vector<std::shared_ptr<void>> targets() const {
        std::vector<std::shared_ptr<void>> out;
        for (const auto& entry : entries_) {
            if (entry->removed) {
                continue;
            }
            auto target = entry->target.lock();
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
            if (!entry->removed && (!entry->hasTarget || !entry->target.expired())) {
                events |= entry->events;
            }
        }
        return events;
    }
    // How many actions are registered (those of gone targets included until
    // a send passes them).
    size_t count() const { return entries_.size() - removedCount_; }
    bool empty() const { return count() == 0; }

private:
    struct Entry {
        uint64_t id = 0;
        Events events = 0;
        bool hasTarget = false;
        std::weak_ptr<void> target;
        const void* address = nullptr;
        // Removed during a send: never called again, erased when it ends.
        bool removed = false;
        Function function;
    };

    // Counts the sends running (an action may send again) and, when the
    // outermost ends, even by an exception, erases the entries removed
    // meanwhile.
    class SendScope {
    public:
        explicit SendScope(TargetActions& actions) : actions_(actions) { ++actions_.sending_; }
        ~SendScope() {
            if (--actions_.sending_ == 0 && actions_.removedCount_ != 0) {
                actions_.compact();
            }
        }
        SendScope(const SendScope&) = delete;
        SendScope& operator=(const SendScope&) = delete;

    private:
        TargetActions& actions_;
    };

    static uint64_t nextId() {
        static std::atomic<uint64_t> counter{0};
        return ++counter;
    }

    template <typename T>
    ActionToken addTargetEntry(const std::shared_ptr<T>& target, Events events, Function function) {
        auto entry = std::make_unique<Entry>();
        entry->id = nextId();
        entry->events = events;
        entry->hasTarget = true;
        entry->target = std::const_pointer_cast<std::remove_const_t<T>>(target);
        entry->address = static_cast<const void*>(target.get());
        entry->function = std::move(function);
        entries_.push_back(std::move(entry));
        return ActionToken(entries_.back()->id);
    }

    void markRemoved(Entry& entry) {
        entry.removed = true;
        ++removedCount_;
    }

    // Erases the entries marked removed, unless a send is running. They are
    // destroyed after the list is whole again: their functions' captures may
    // remove actions as they go.
    void compact() {
        if (sending_ > 0 || removedCount_ == 0) {
            return;
        }
        std::vector<std::unique_ptr<Entry>> gone;
        gone.reserve(removedCount_);
        auto kept = entries_.begin();
        for (auto& entry : entries_) {
            if (entry->removed) {
                gone.push_back(std::move(entry));
            } else {
                if (&*kept != &entry) {
                    *kept = std::move(entry);
                }
                ++kept;
            }
        }
        entries_.erase(kept, entries_.end());
        removedCount_ = 0;
    }

    std::vector<std::unique_ptr<Entry>> entries_;
    size_t removedCount_ = 0;
    int sending_ = 0;
};

}  // namespace ui
