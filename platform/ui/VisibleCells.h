#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/BatchUpdate.h"
#include "platform/ui/IndexPath.h"

namespace ui {

// The cells a table or collection view shows, by index path: what the
// views' visible-cell questions answer, and the cells coming and going as
// the view lays out, reloads and applies a batch update. A cell taken off
// goes to the view's `Retire`, which tells the delegate and pools it.
template <typename Cell>
class VisibleCells {
public:
    using CellPtr = std::shared_ptr<Cell>;
    using Map = std::map<IndexPath, CellPtr>;
    using Retire = std::function<void(const IndexPath& path, const CellPtr& cell)>;

    // In index order.
    typename Map::const_iterator begin() const { return cells_.begin(); }
    typename Map::const_iterator end() const { return cells_.end(); }

    // The cell shown at `path`; null when the path has none.
    CellPtr cellAt(const IndexPath& path) const {
        auto found = cells_.find(path);
        return found == cells_.end() ? nullptr : found->second;
    }
    // Where `cell` is shown; none when it is not one of these.
    std::optional<IndexPath> pathOf(const Cell& cell) const {
        for (const auto& [path, shown] : cells_) {
            if (shown.get() == &cell) {
                return path;
            }
        }
        return std::nullopt;
    }
    // Every cell, and every path that has one, in index order.
    std::vector<CellPtr> cells() const {
        std::vector<CellPtr> all;
        for (const auto& [path, cell] : cells_) {
            all.push_back(cell);
        }
        return all;
    }
    std::vector<IndexPath> paths() const {
        std::vector<IndexPath> all;
        for (const auto& [path, cell] : cells_) {
            all.push_back(path);
        }
        return all;
    }

    void show(const IndexPath& path, CellPtr cell) { cells_[path] = std::move(cell); }

    // Takes off each cell whose path `keeps` refuses, then retires it.
    void keepOnly(const std::function<bool(const IndexPath&)>& keeps, const Retire& retire) {
        for (auto it = cells_.begin(); it != cells_.end();) {
            if (keeps(it->first)) {
                ++it;
                continue;
            }
            auto [path, cell] = *it;
            it = cells_.erase(it);
            retire(path, cell);
        }
    }
    // Retires every cell while all are still shown, then forgets them.
    void retireAll(const Retire& retire) {
        for (const auto& [path, cell] : Map(cells_)) {
            retire(path, cell);
        }
        cells_.clear();
    }
    // Follows a resolved batch update: a cell moves to where its row went;
    // the cell of a deleted or reloaded row is retired.
    void follow(const BatchUpdate& update, const Retire& retire) {
        Map moved;
        for (const auto& [path, cell] : cells_) {
            auto target = update.newIndexPath(path);
            if (target && !update.isReloaded(path)) {
                moved[*target] = cell;
            } else {
                retire(path, cell);
            }
        }
        cells_ = std::move(moved);
    }

private:
    Map cells_;
};

}  // namespace ui
