#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TableView.h"

namespace orv {

// Hands out the cells of the common row kinds by number, registering each
// kind's layout with the table on first use. The reuse identifier is the
// kind's decimal text ("0" to "6").
//
// Kinds: 0 BaseTableCell, 1 SwitchCell, 2 TitleTextCell,
// 3 SubtitleDetailsCell, 4 HintCell, 5 ButtonCell, 6 the bills row, whose
// layout the planner registers at start-up with registerKind (until then
// kind 6 is unknown).
class TableViewCellsFactory {
public:
    static constexpr int64_t kBillsKind = 6;

    // A cell of `kind` from the table; null for a kind without a layout.
    static ui::TableViewCellPtr dequeueReusableCellForTableView(ui::TableView& tableView,
                                                                int64_t cellType);
    // The layout of a kind; none outside 0 to 6 or for a kind not registered.
    static std::optional<std::string> nibByCellType(int64_t cellType);
    // Gives a kind its layout (the planner's bills row, kind 6); an empty
    // name takes it away again. Tables that registered the kind keep theirs.
    static void registerKind(int64_t cellType, std::string layoutName);
};

}  // namespace orv
