#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace ui {

class BatchUpdate;

// The selected rows of a table view or items of a collection view, with the
// two switches that govern selecting from code: whether anything may be
// selected, and whether several paths may be at once. It holds index paths
// only; the view shows each change on the path's cell through the call-back
// it passes, at the moment the path changes, so a cell that asks its view
// sees the selection as it is then.
class SelectionModel {
public:
    // Hears that `path` became selected or not, once per path a call changes.
    using Shown = std::function<void(const IndexPath& path, bool selected)>;

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool allows) { allowsSelection_ = allows; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool allows) { allowsMultipleSelection_ = allows; }

    bool isSelected(const IndexPath& path) const { return selected_.count(path) != 0; }
    bool empty() const { return selected_.empty(); }
    size_t count() const { return selected_.size(); }
    // The selected path that comes first in index order; none when none is.
    std::optional<IndexPath> first() const;
    // Every selected path, in index order.
    std::vector<IndexPath> paths() const { return {selected_.begin(), selected_.end()}; }

    // Selects `path`, first deselecting every other path unless several may
    // be selected. False, with nothing changed, while selection is off.
    // `shown` hears of each deselected path, then of `path`.
    bool select(const IndexPath& path, const Shown& shown);
    // Deselects `path`; false when it was not selected.
    bool deselect(const IndexPath& path);
    // Deselects every path, telling `shown` of each in index order.
    void deselectAll(const Shown& shown);
    // Forgets every path without telling anyone: for a view that sets up
    // all its cells again straight after.
    void clear() { selected_.clear(); }
    // Forgets the paths `isValid` refuses, as after new data are loaded.
    void keepValid(const std::function<bool(const IndexPath&)>& isValid);
    // Follows a resolved batch update: a path moves to where its row went;
    // a deleted or reloaded row is no longer selected.
    void follow(const BatchUpdate& update);

    // "[0, 1] [2, 0]": the paths as a view's tree dump lists them; empty
    // when nothing is selected.
    std::string description() const;

private:
    std::set<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultipleSelection_ = false;
};

}  // namespace ui
