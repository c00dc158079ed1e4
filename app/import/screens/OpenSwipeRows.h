#pragma once

#include <optional>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace ui {
class TableView;
}

namespace orv {

// The rows of a table whose swipe panels are open: one panel open at a time, a row that
// starts swiping shuts the others, a row that stops is remembered while its panel stays open.
class OpenSwipeRows {
public:
    bool empty() const { return paths_.empty(); }
    void clear() { paths_.clear(); }
    // Shuts every remembered panel of `table` and forgets them.
    void closeAll(ui::TableView* table);
    // The row at `path` starts swiping: every other open panel shuts.
    void beganSwiping(ui::TableView* table, const std::optional<ui::IndexPath>& path);
    // The row at `path` stopped swiping with its panel `open` or shut.
    void endedSwiping(const ui::IndexPath& path, bool open);

private:
    std::vector<ui::IndexPath> paths_;
};

}  // namespace orv
