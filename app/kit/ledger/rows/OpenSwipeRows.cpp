/*
 * Tracks open swipe rows as pairs of a weak table and an index path, and looks the cell up again
 * when a row must close. A swipe passes through shouldBeginSwipe, which closes the others, and
 * then endSwiping, which updates the record; both find the row through locate. Index paths go
 * stale when the list changes, so a reload has to call clear.
 */
#include "app/kit/ledger/rows/OpenSwipeRows.h"

#include <algorithm>

#include "app/kit/ledger/rows/BillsTableViewCell.h"
#include "platform/ui/TableView.h"

namespace orv {

OpenSwipeRows::OpenSwipeRows(std::vector<std::weak_ptr<ui::TableView>> tables)
    : tables_(std::move(tables)) {}

bool OpenSwipeRows::contains(const ui::TableView& table, const ui::IndexPath& indexPath) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        // An expired table locks to null and so matches no table.
        return entry.table.lock().get() == &table && entry.indexPath == indexPath;
    });
}

std::optional<std::pair<std::shared_ptr<ui::TableView>, ui::IndexPath>> OpenSwipeRows::locate(
    const ui::TableViewCell& cell) const {
    for (const auto& weakTable : tables_) {
        auto table = weakTable.lock();
        if (!table) {
            continue;
        }
        if (auto path = table->indexPathForCell(cell)) {
            return std::make_pair(table, *path);
        }
    }
    return std::nullopt;
}

bool OpenSwipeRows::shouldBeginSwipe(NewSwipeTableViewCell& cell) {
    auto found = locate(cell);
    if (!found) {
        return false;
    }
    if (!contains(*found->first, found->second)) {
        close(nullptr, true);
    }
    return true;
}

void OpenSwipeRows::endSwiping(NewSwipeTableViewCell& cell) {
    auto found = locate(cell);
    if (!found) {
        return;
    }
    const auto& [table, path] = *found;
    // Dropping the old entry first keeps a row that comes to rest open twice from being recorded
    // twice.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) {
                                      return entry.table.lock() == table && entry.indexPath == path;
                                  }),
                   entries_.end());
    if (cell.currentState() != 0) {
        entries_.push_back(Entry{table, path});
    }
}

void OpenSwipeRows::close(const std::function<void()>& completion, bool reload) {
    // The entries are taken out before the slides start, so rows recorded during the loop go into
    // the fresh list.
    const std::vector<Entry> open = std::move(entries_);
    entries_.clear();
    for (const auto& entry : open) {
        auto table = entry.table.lock();
        auto cell = table ? std::dynamic_pointer_cast<NewSwipeTableViewCell>(
                                table->cellForRowAtIndexPath(entry.indexPath))
                          : nullptr;
        // A row scrolled off screen has no cell to slide.
        if (!cell) {
            continue;
        }
        std::weak_ptr<NewSwipeTableViewCell> weakCell = cell;
        std::weak_ptr<ui::TableView> weakTable = table;
        const ui::IndexPath path = entry.indexPath;
        const Reconfigure reconfigure = reload ? reconfigure_ : Reconfigure();
        cell->setCurrentState(0, true, [weakCell, weakTable, path, reconfigure](bool finished) {
            auto row = std::dynamic_pointer_cast<BillsTableViewCell>(weakCell.lock());
            auto shown = weakTable.lock();
            // An interrupted slide, or a cell or table gone by then, leaves the row unfilled.
            if (!finished || !reconfigure || !row || !shown || !row->transaction()) {
                return;
            }
            reconfigure(*row, *shown, path);
        });
    }
    if (completion) {
        completion();
    }
}

}  // namespace orv
