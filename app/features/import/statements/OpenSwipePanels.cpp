/*
 * Keeps a list of index paths whose cells stopped swiping in a non-zero state, and shuts those
 * cells through the table when another row begins to swipe.
 */
#include "app/features/import/statements/OpenSwipePanels.h"

#include <algorithm>
#include <memory>

#include "app/kit/uikit/cells/NewSwipeTableViewCell.h"
#include "platform/ui/TableView.h"

namespace orv {

void OpenSwipePanels::closeAll(ui::TableView* table) {
    if (table) {
        for (const auto& path : paths_) {
            if (auto cell = std::dynamic_pointer_cast<NewSwipeTableViewCell>(
                    table->cellForRowAtIndexPath(path))) {
                cell->setCurrentState(0, true, nullptr);
            }
        }
    }
    paths_.clear();
}

void OpenSwipePanels::beganSwiping(ui::TableView* table, const NewSwipeTableViewCell& cell) {
    if (auto path = table ? table->indexPathForCell(cell) : std::nullopt) {
        // The swiping row leaves the list first, so closeAll does not shut the panel being
        // dragged.
        paths_.erase(std::remove(paths_.begin(), paths_.end(), *path), paths_.end());
    }
    closeAll(table);
}

void OpenSwipePanels::endedSwiping(ui::TableView* table, const NewSwipeTableViewCell& cell) {
    auto path = table ? table->indexPathForCell(cell) : std::nullopt;
    if (!path) {
        return;
    }
    // Erasing before the push keeps a row from being listed twice.
    paths_.erase(std::remove(paths_.begin(), paths_.end(), *path), paths_.end());
    if (cell.currentState() != 0) {
        paths_.push_back(*path);
    }
}

}  // namespace orv
