/*
 * Checks VisibleCells by turning its state into text, so that one string comparison covers which
 * cells are shown, where, and in what order. One test fills a set out of order and questions it by
 * path, by cell and as lists. The other runs a table of changes on a fresh set of four cells and
 * records, at each retirement, what was still shown. That record pins down what a retire callback
 * sees: keepOnly takes a cell off before retiring it, while retireAll and follow retire first and
 * change the set afterwards.
 */
#include "platform/ui/VisibleCells.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace visible_cells_test {

struct Cell {
    std::string name;
};
using Cells = VisibleCells<Cell>;

// "a[0, 0] b[0, 1]": each shown cell's name at its path, in the order the
// cells are listed.
std::string shown(const Cells& cells) {
    std::string text;
    for (const auto& [path, cell] : cells) {
        text += (text.empty() ? "" : " ") + cell->name + path.description();
    }
    return text;
}

// Cells named "a", "b", ... shown at `paths` in that order.
Cells cellsAt(const std::vector<IndexPath>& paths) {
    Cells cells;
    char name = 'a';
    for (const IndexPath& path : paths) {
        // Names follow the order of `paths`, not index order: for {1, 0}, {0, 2}, {0, 0} the cell
        // at [1, 0] is "a" and the one at [0, 0] is "c".
        cells.show(path, std::make_shared<Cell>(Cell{std::string(1, name++)}));
    }
    return cells;
}

TEST(VisibleCellsTest, QuestionsAboutTheShownCells) {
    // Shown out of order: every answer still comes in index order.
    Cells cells = cellsAt({{1, 0}, {0, 2}, {0, 0}});
    struct Case {
        IndexPath path;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{0, 0}, "c"},    {{0, 2}, "b"},    {{1, 0}, "a"},
        {{0, 1}, "none"}, {{2, 0}, "none"}, {{-1, 0}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.description());
        const auto cell = cells.cellAt(c.path);
        EXPECT_EQ(cell ? cell->name : std::string("none"), c.name);
        if (cell) {
            EXPECT_EQ(cells.pathOf(*cell), c.path);
        }
    }
    // A cell is found by what it is, not by what it holds.
    const Cell stranger{"a"};
    // The name matches the cell shown at [1, 0], but pathOf compares addresses, so this other
    // object has no path.
    EXPECT_EQ(cells.pathOf(stranger), std::nullopt);

    std::string names;
    for (const auto& cell : cells.cells()) {
        names += cell->name;
    }
    EXPECT_EQ(names, "cba");
    std::string paths;
    for (const IndexPath& path : cells.paths()) {
        paths += path.description();
    }
    EXPECT_EQ(paths, "[0, 0][0, 2][1, 0]");
    EXPECT_EQ(shown(cells), "c[0, 0] b[0, 2] a[1, 0]");

    // Showing another cell at a shown path puts it in the old one's place.
    cells.show({0, 2}, std::make_shared<Cell>(Cell{"d"}));
    EXPECT_EQ(shown(cells), "c[0, 0] d[0, 2] a[1, 0]");
}

TEST(VisibleCellsTest, CellsTakenOffAreRetiredOnceEach) {
    struct Case {
        const char* name;
        std::function<void(Cells&, const Cells::Retire&)> change;
        std::string left;
        // Each retired cell with its path and what was shown as it was retired.
        std::vector<std::string> retired;
    };
    const std::vector<Case> cases = {
        {"keeping only some",
         [](Cells& cells, const Cells::Retire& retire) {
             // Refuses b at [0, 1] and d at [1, 1]. Each is erased just before its retire call, so
             // the record for b lacks b, and the one for d lacks both.
             cells.keepOnly([](const IndexPath& path) { return path.row != 1; }, retire);
         },
         "a[0, 0] c[1, 0]",
         {"b[0, 1] while {a[0, 0] c[1, 0] d[1, 1]}", "d[1, 1] while {a[0, 0] c[1, 0]}"}},
        {"keeping all",
         [](Cells& cells, const Cells::Retire& retire) {
             cells.keepOnly([](const IndexPath&) { return true; }, retire);
         },
         "a[0, 0] b[0, 1] c[1, 0] d[1, 1]",
         {}},
        {"retiring all: each is retired while all are still shown",
         [](Cells& cells, const Cells::Retire& retire) { cells.retireAll(retire); },
         "",
         {"a[0, 0] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}",
          "b[0, 1] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}",
          "c[1, 0] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}",
          "d[1, 1] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}"}},
        {"a batch: a deleted row's cell goes, a reloaded row's cell goes, the rest move",
         [](Cells& cells, const Cells::Retire& retire) {
             BatchUpdate update;
             update.deleteRows({{0, 0}});
             update.reloadRows({{1, 1}});
             update.insertRows({{1, 0}});
             // Section 0 goes from 2 rows to 1, and section 1 from 2 to 3. b moves up from [0, 1]
             // to [0, 0], and the insert pushes c from [1, 0] to [1, 1]. The row of d survives as
             // well, but its reload sends the cell to `retire`.
             update.resolve({2, 2}, {1, 3}, {"table view", "row"});
             cells.follow(update, retire);
         },
         "b[0, 0] c[1, 1]",
         {"a[0, 0] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}",
          "d[1, 1] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}"}},
        {"a batch that moves a row between sections retires nothing",
         [](Cells& cells, const Cells::Retire& retire) {
             BatchUpdate update;
             update.moveRow({1, 1}, {0, 0});
             // d lands at [0, 0] and pushes a and b down one row, which gives 3 rows in section 0
             // and leaves c alone in section 1.
             update.resolve({2, 2}, {3, 1}, {"table view", "row"});
             cells.follow(update, retire);
         },
         "d[0, 0] a[0, 1] b[0, 2] c[1, 0]",
         {}},
        {"a deleted section takes its cells",
         [](Cells& cells, const Cells::Retire& retire) {
             BatchUpdate update;
             update.deleteSections({0});
             // Section 1 becomes section 0, so c goes from [1, 0] to [0, 0]; a and b have no new
             // path and are retired.
             update.resolve({2, 2}, {2}, {"table view", "row"});
             cells.follow(update, retire);
         },
         "c[0, 0] d[0, 1]",
         {"a[0, 0] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}",
          "b[0, 1] while {a[0, 0] b[0, 1] c[1, 0] d[1, 1]}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cells cells = cellsAt({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
        std::vector<std::string> retired;
        // `cells` is captured by reference, so the text shows the set as it stands during the
        // call, halfway through the change.
        c.change(cells, [&](const IndexPath& path, const std::shared_ptr<Cell>& cell) {
            retired.push_back(cell->name + path.description() + " while {" + shown(cells) + "}");
        });
        EXPECT_EQ(shown(cells), c.left);
        // Comparing whole vectors also catches a cell retired twice or in another order.
        EXPECT_EQ(retired, c.retired);
    }
}

}  // namespace visible_cells_test
}  // namespace ui
