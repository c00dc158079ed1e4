/*
 * Remembers rows left open by a swipe and shuts them through the table's cells. A row is taken off
 * the list when its own swipe starts, so the bulk close that follows leaves it alone.
 */
#include "app/import/screens/OpenSwipeRows.h"

#include <algorithm>
#include <memory>

#include "app/uikit/cells/NewSwipeTableViewCell.h"
#include "platform/ui/TableView.h"

namespace orv {

void OpenSwipeRows::closeAll(ui::TableView* table) {
    if (table) {
        for (const auto& path : paths_) {
            // A path that yields no cell of this type is skipped here but still forgotten below.
            if (auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(
                    table->cellForRowAtIndexPath(path))) {
                cell->setCurrentState(0, true, nullptr);
            }
        }
    }
    paths_.clear();
}

void OpenSwipeRows::beganSwiping(ui::TableView* table, const std::optional<ui::IndexPath>& path) {
    if (path) {
        paths_.erase(std::remove(paths_.begin(), paths_.end(), *path), paths_.end());
    }
    closeAll(table);
}

// Removing the path first keeps it from being listed twice.
void OpenSwipeRows::endedSwiping(const ui::IndexPath& path, bool open) {
    paths_.erase(std::remove(paths_.begin(), paths_.end(), path), paths_.end());
    if (open) {
        paths_.push_back(path);
    }
}

}  // namespace orv
