/*
 * Keeps a sorted set of selected index paths and changes it so that a call-back always runs after
 * its own change is in the set. Selecting and deselecting everything report path by path, while
 * pruning and following a batch update rewrite the set silently.
 */
#include "platform/ui/SelectionModel.h"

#include <utility>

#include "platform/ui/BatchUpdate.h"

namespace ui {

std::optional<IndexPath> SelectionModel::first() const {
    if (selected_.empty()) {
        return std::nullopt;
    }
    return *selected_.begin();
}

bool SelectionModel::select(const IndexPath& path, const Shown& shown) {
    if (!allowsSelection_) {
        return false;
    }
    if (!allowsMultipleSelection_) {
        // A copy: the call-back may ask about the selection while it shrinks.
        for (const IndexPath& other : std::set(selected_)) {
            if (other == path) {
                continue;
            }
            selected_.erase(other);
            shown(other, false);
        }
    }
    // Inserting a path that is already selected changes nothing, yet `shown` still hears of it.
    selected_.insert(path);
    shown(path, true);
    return true;
}

bool SelectionModel::deselect(const IndexPath& path) {
    return selected_.erase(path) != 0;
}

void SelectionModel::deselectAll(const Shown& shown) {
    for (const IndexPath& path : std::set(selected_)) {
        selected_.erase(path);
        shown(path, false);
    }
}

void SelectionModel::keepValid(const std::function<bool(const IndexPath&)>& isValid) {
    std::erase_if(selected_, [&isValid](const IndexPath& path) { return !isValid(path); });
}

void SelectionModel::follow(const BatchUpdate& update) {
    // Built apart from the old set, because a moved path may equal an old one that has not been
    // visited yet.
    std::set<IndexPath> moved;
    for (const IndexPath& path : selected_) {
        auto target = update.newIndexPath(path);
        // A reloaded row may still have a target, so it is tested for separately.
        if (target && !update.isReloaded(path)) {
            moved.insert(*target);
        }
    }
    selected_ = std::move(moved);
}

std::string SelectionModel::description() const {
    std::string text;
    for (const IndexPath& path : selected_) {
        text += (text.empty() ? "" : " ") + path.description();
    }
    return text;
}

}  // namespace ui
