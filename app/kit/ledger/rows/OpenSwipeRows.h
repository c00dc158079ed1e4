#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace ui {
class TableView;
class TableViewCell;
}  // namespace ui

namespace orv {

class BillsTableViewCell;
class NewSwipeTableViewCell;

// The rows of a transaction list whose swipe panel is open, over the one or two tables the
// list shows. A row is recorded when it comes to rest open and forgotten when it comes to rest
// closed; a row that starts to slide while another is open closes that one first. Only one row
// is expected open at a time; more are recorded only between reloads. Main thread only.
class OpenSwipeRows {
public:
    // Fills a row again from the list's current item at its index path.
    using Reconfigure =
        std::function<void(BillsTableViewCell& cell, ui::TableView& table, const ui::IndexPath&)>;
    struct Entry {
        std::weak_ptr<ui::TableView> table;
        ui::IndexPath indexPath;
    };

    OpenSwipeRows() = default;
    explicit OpenSwipeRows(std::vector<std::weak_ptr<ui::TableView>> tables);

    void setTables(std::vector<std::weak_ptr<ui::TableView>> tables) {
        tables_ = std::move(tables);
    }
    // The handler that fills a closed row again when a close asks for it.
    void setReconfigure(Reconfigure reconfigure) { reconfigure_ = std::move(reconfigure); }

    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }
    bool contains(const ui::TableView& table, const ui::IndexPath& indexPath) const;

    // The table among the list's that shows the cell, and the cell's index path there.
    std::optional<std::pair<std::shared_ptr<ui::TableView>, ui::IndexPath>> locate(
        const ui::TableViewCell& cell) const;

    // A row starts to slide: refused for a cell in none of the tables; otherwise, when the row
    // is not recorded open, every open row is closed first (with reload).
    bool shouldBeginSwipe(NewSwipeTableViewCell& cell);
    // A row came to rest: recorded when open, forgotten when closed.
    void endSwiping(NewSwipeTableViewCell& cell);
    // Slides every recorded row that is on screen closed (animated). With `reload`, a row that
    // still shows a transaction is filled again once its slide has ended. The list is emptied
    // and the completion runs at once, without waiting for the slides.
    void close(const std::function<void()>& completion, bool reload);
    // Forgets every row (a reload of the list).
    void clear() { entries_.clear(); }

private:
    std::vector<std::weak_ptr<ui::TableView>> tables_;
    std::vector<Entry> entries_;
    Reconfigure reconfigure_;
};

}  // namespace orv
