#pragma once

#include <optional>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace ui {
class TableView;
}

namespace orv {

class NewSwipeTableViewCell;

// The rows of a table whose swipe panels are open: one panel open at a time, a row that
// starts swiping shuts the others, a row that stops is remembered while its panel stays open.
class OpenSwipePanels {
public:
    bool empty() const { return paths_.empty(); }
    void clear() { paths_.clear(); }
    // Shuts every remembered panel of `table` and forgets them.
    void closeAll(ui::TableView* table);
    // `cell` starts swiping: every other open panel of `table` shuts (all of them when the cell
    // is no longer a row of `table`).
    void beganSwiping(ui::TableView* table, const NewSwipeTableViewCell& cell);
    // `cell` stopped swiping: its row is remembered while its panel stays open.
    void endedSwiping(ui::TableView* table, const NewSwipeTableViewCell& cell);

private:
    std::vector<ui::IndexPath> paths_;
};

}  // namespace orv
